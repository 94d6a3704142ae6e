#pragma once
// The reader of Word XML packages (".docx").

#include "core/Documents/WordDocumentBase.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

class QIODevice;

namespace qv {

class TSMXMLEngine;
class TSMXMLItem;

// Reads the text of a Word XML package: one item per paragraph of the main document part into
// Text, the first header and footer parts into HeaderText and FooterText, and the package's
// core and extended properties into SummaryInformation. Each part is streamed through the XML
// engine, which is told element by element what to look into; everything else is skipped with
// its content (hyperlinks, fields, content controls, drawings, tracked insertions, and the
// single notes of the notes parts). Element text is taken as written: entities stay as they are.
class TMSWordXDocument : public TMSCustomWordDocument {
public:
    // The package lies in memory for the length of a load; larger streams are refused.
    static constexpr qint64 kMaxPackageSize = 256 * 1024 * 1024;

    void ClearDocument() override;
    // Reads the package from the stream (its offsets count from the stream's start).
    void LoadFromStream(QIODevice &stream) override;
    // The file must begin with "PK" 3 4, else "File %s is not valid MS Word document".
    void LoadFromFile(const QString &aFileName) override;
    // A package that may be kept as the stream "Package" of a compound file.
    void LoadFromContainerStream(QIODevice &stream) override;

    // Reads "2024-05-06T07:08:09Z" as the local date and time it spells (seconds and all); a
    // text that does not spell one gives a null date-time.
    static QDateTime ReadW3CDate(const QString &text);

private:
    void ReadPart(const class TZipArchive &zip, const QString &member, TWideStrings &list);
    void ScanPart(const QByteArray &bytes);
    void ReadCoreProperties(const QByteArray &bytes);
    void ReadAppProperties(const QByteArray &bytes);
    void OnTag(TSMXMLItem *parentNode, const QString &tagName, const QString &tagValue,
               const QString &attributes, bool &accept);
    void OnAfterTag(TSMXMLItem *&node);

    QString m_line;                 // the paragraph being built
    TWideStrings *m_list = nullptr; // where the part being read goes
    bool m_hidden = false;          // the current run is hidden
    QString m_paragraphStyle;       // style name of the paragraph being built (HTML)
};

} // namespace qv
