#pragma once
// The reader of PowerPoint XML packages (".pptx").

#include "core/Documents/DocumentReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace qv {

// Reads the text of a PowerPoint XML package (".pptx" and its show, template and macro-enabled
// siblings). Text receives the slides: the parts "ppt/slides/slideN.xml" in the order of their
// numbers (slide10 after slide9), one item per paragraph (a:p) with its runs and fields (a:t)
// joined and its line breaks (a:br) kept as line breaks, an empty item after every slide.
// Stories() receives the speaker notes (story::Notes, in slide order, the slide-number
// placeholder left out), the comments of the slides (story::Comments, the older and the modern
// kind, a modern comment's replies after it) and the readable document properties. Layouts and masters are
// templates and not read. Of content given twice (mc:AlternateContent) the first choice is read. Every part
// is inflated under the scan budget and streamed through the XML engine, which holds only the open path.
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

protected:
    // Slides are added in order and never looked at again.
    bool TakesTextInBlocks() const override { return true; }

private:
    enum class TPartKind { Slide, Notes, Comments };
    // The paragraphs of one part, each an item of list.
    void ReadTextPart(QByteArray bytes, TWideStrings &list, TPartKind kind);
};

} // namespace qv
