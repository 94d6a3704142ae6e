#pragma once
// The reader of PowerPoint XML packages (".pptx").

#include "core/Documents/DocumentReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace qv {

// Reads the text of the slides of a PowerPoint XML package: the parts "ppt/slides/slideN.xml"
// in the order of their numbers (slide10 after slide9), one item per paragraph (a:p) with its
// runs and fields (a:t) joined, an empty item after every slide. Speaker notes, layouts and
// masters are not read. Every part is inflated under the scan budget and streamed through the
// XML engine, which holds only the open path of elements.
class TPresentationXDocument : public TMSWBaseDocument {
public:
    // The package lies in memory for the length of a load; larger streams are refused.
    static constexpr qint64 kMaxPackageSize = 256 * 1024 * 1024;

    // Reads the package from the stream (its offsets count from the stream's start). Throws
    // EDocumentError (EZipFileError) for what is not a readable ZIP package with members.
    void LoadFromStream(QIODevice &stream) override;

    // The slide part names of a package listing, in slide order; names that are not
    // "ppt/slides/slide<digits>.xml" are left out.
    static QStringList SlideParts(const QStringList &names);

private:
    void ReadSlide(const QByteArray &bytes);

    QString m_line; // the paragraph being built
};

} // namespace qv
