#pragma once
// Every format handler the scan has, and the table that registers them by extension.
//
// The text formats each implement only LoadText: turn the file's content into lines for the
// matcher. The archive handler (ArchiveHandler.h) hands members on to these.

#include "core/Formats/TextHandler.h"

namespace qv {

// ".txt", ".log", ".ini": the bytes decoded by their byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE; the mark is dropped), else as the ANSI code page, then split into lines. A NUL
// byte is kept as a character and the text after it is read too (a text file with a stray
// NUL is not cut short); a UTF-16 file without a mark is thus read as bytes, a NUL between
// every two characters.
class TPlainTextHandler : public TUserFileHandler {
protected:
    void LoadText(TFileInProgress &File, QIODevice &Stream) override;
};

// ".html", ".htm": read as text, then stripped of markup from "<body".
class THtmlHandler : public TUserFileHandler {
protected:
    void LoadText(TFileInProgress &File, QIODevice &Stream) override;
};

// ".xml": read as text, then stripped of markup from the first character.
class TXmlHandler : public TUserFileHandler {
protected:
    void LoadText(TFileInProgress &File, QIODevice &Stream) override;
};

// ".rtf": the document's text as a rich-edit control shows it, then each story beyond the body
// (headers, footers, footnotes, endnotes, annotations as comments, text boxes, the information
// group's texts as properties); a file that is not RTF is read as plain text. Files of any size
// are read in blocks; the text made is charged to the file's budget.
class TRtfHandler : public TUserFileHandler {
public:
    // Lets go of the converter kept for the scan.
    void Finalize() override;

protected:
    void LoadText(TFileInProgress &File, QIODevice &Stream) override;
};

// ".eml": the message is parsed. Every attachment whose name has a handler is handed to it (with
// the mail's path and the attachment's member path, so its findings are located inside the
// mail); an attached message goes to the mail handler whatever its name. Every other part with
// text is one entry of Text; HTML and XML parts are stripped of their markup from "<body". Then
// the headers a person reads (subject, addresses with their display names, comments, keywords,
// organization), decoded, one a line as "Name: text", in the story "header fields".
// Mails nested in mails and archives deeper than kMaxNestingDepth fail.
class TMailHandler : public TUserFileHandler {
protected:
    void LoadText(TFileInProgress &File, QIODevice &Stream) override;
};

// The member name of an attached message that names no file.
inline constexpr char kUnnamedMessageName[] = "message.eml";

// ".docx", ".odt", ".ods": the reader is chosen by the extension (".docx" only when the file
// begins with "PK"); only the reader's body text is scanned. ".xls", ".xlsx": the workbook's
// cells, one a line (core/Formats/WorkbookCells.h). The Word binary (".doc") reader joins the
// table and the choice here when it exists.
class TOfficeHandler : public TUserFileHandler {
protected:
    void LoadText(TFileInProgress &File, QIODevice &Stream) override;
};

// Registers every format handler's extensions with the handler table, in this order: archives,
// mail, HTML, RTF, plain text, XML, office. Called once by each program at start, before any
// scan (static initialisers would be dropped with the unused objects of a static library);
// later calls do nothing.
void RegisterFormatHandlers();

} // namespace qv
