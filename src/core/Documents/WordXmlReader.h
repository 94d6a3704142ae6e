#pragma once
// The reader of Word XML packages (".docx").

#include "core/Documents/WordDocumentBase.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QIODevice;

namespace qv {

class TSMXMLEngine;
class TSMXMLItem;

// Reads the text of a Word XML package (".docx" and its template and macro-enabled siblings).
// Text receives one item per paragraph of the main document part; the notes parts, the comments
// and every header and footer part are read the same way. A paragraph's text is all of its text
// in document order, as a person reads it: runs, hyperlinks, content controls, smart tags, the
// shown results of simple and complex fields (not their instructions), tracked insertions and
// deletions, hidden text when ParseItems holds wpiHiddenText, tabs as TAB, breaks ("w:br",
// "w:cr") as line breaks inside the item, soft hyphens left out, non-breaking hyphens as "-".
// In plain text the entities are replaced; RTF and HTML keep the text as written.
//
// Beside the lists of the Word readers (the first header and footer parts in HeaderText and
// FooterText, the notes, comments and text boxes in theirs, core and extended properties in
// SummaryInformation) every story goes to Stories(): all headers, all footers, footnotes,
// endnotes, comments, the text boxes wherever they are anchored (each once: of a drawing with a
// fallback picture only the drawing is read) and the readable document properties.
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

protected:
    // Paragraphs of the body are added in order and never looked at again.
    bool TakesTextInBlocks() const override { return true; }

private:
    // One open paragraph: its text so far, where it goes and whether its current run is hidden.
    struct TOpenParagraph {
        QString Line;
        TWideStrings *List = nullptr;
        bool Hidden = false;
        QString Style; // paragraph style name (HTML)
    };

    // Reads the member of that index (none when negative) into list (text boxes into TextBoxText);
    // with framed, the prologue and epilogue of the chosen format around it (also when the part
    // fails to inflate). Returns the items of its paragraphs (without the frame).
    QStringList ReadPart(const class TZipArchive &zip, int member, TWideStrings &list, bool framed);
    void ScanPart(QByteArray bytes, TWideStrings &list);
    void ReadStories(const class TZipArchive &zip, const QString &mainPart);
    void ReadCoreProperties(const QByteArray &bytes);
    void ReadAppProperties(const QByteArray &bytes);
    void OnTag(TSMXMLItem *parentNode, const QString &tagName, const QString &tagValue,
               const QString &attributes, bool &accept);
    void OnAfterTag(TSMXMLItem *&node);
    // Whether text met now is shown: a paragraph is open, the run is not hidden (or hidden text
    // is read) and no field around it is still in its instruction.
    bool TextShown() const;
    void Append(QStringView text);
    void AppendLineBreak();

    std::vector<TOpenParagraph> m_paragraphs; // the open paragraphs, innermost last
    std::vector<TWideStrings *> m_targets;    // where paragraphs go: the part, or a text box
    std::vector<bool> m_fieldResult;          // open complex fields: past their separator?
    int m_fieldsInInstruction = 0;            // how many of them are not
    int m_fieldsOverflow = 0;                 // open fields beyond the bound (not tracked)
    std::vector<bool> m_choiceTaken;          // open mc:AlternateContent: a choice was read
};
} // namespace qv
