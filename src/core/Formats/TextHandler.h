#pragma once
// The base of every format whose content turns into lines of text: it reads the file, asks the
// format for its text, runs the matcher over it and turns every failure into one report.

#include "core/Formats/TextLines.h"
#include "core/Scan/ScanTypes.h"

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace qv {

// The file a text-based handler is reading, for the length of one CheckFile call: what the
// call was given, and the text the format extracts from it. A format that hands parts of the
// file on to other handlers (a mail's attachments) reaches the same handler again with a
// file of its own, so nothing of one file is ever kept in the handler.
struct TFileInProgress {
    const TPrivacyScanCallback &Callback; // the reports of this file go here
    TTextLines Text;                      // the extracted text
    QString Path;                         // the file on disk
    QString ArchiveName;                  // the member chain inside it; empty for a plain file
    QString Extension;                    // lower-case extension with its dot
    const TSearchItems &SearchItems;      // the criteria of the scan
    // Whether parts of the file (a mail's attachments) go on to their handlers; not when only
    // the file's own text is wanted.
    bool HandOnParts = true;
    // Why only part of the file could be read (a package cut short, a stream over its limit):
    // after what was read is scanned, the file is reported as failed with this reason.
    QString Incomplete{};
    // Why the format passed the file over without reading it (content that is not of the kind
    // its extension names, a ".docx" that is no package): reported as drSkipped with this
    // reason after whatever was read is scanned.
    QString PassedOver{};
    // Takes the lines read so far when a format that reads in blocks ends one (EndOfBlock);
    // unset, the lines stay in Text until the whole file is read.
    std::function<void(const TTextLines &)> OnBlock{};

    // Called by a format that reads its stream in blocks after each block's lines are in
    // Text: they go to OnBlock and Text starts empty again, so that a file of any length
    // holds one block at a time. Without OnBlock the lines stay, up to kMaxHeldTextBytes
    // (beyond it, EDocumentError). Text that has stories is never handed on in parts.
    void EndOfBlock();
    // Whether Text was recognised in a picture rather than read: its findings are marked, and
    // letters and digits that recognition confuses are accepted (core/Scan/Matcher.h).
    bool Recognised = false;

    // Path, or Path + "/" + ArchiveName for a member or attachment.
    QString Location() const { return MemberLocation(Path, ArchiveName); }
    // The member chain of a part of this file named Name (an attachment).
    QString MemberPath(const QString &Name) const { return ArchiveName.isEmpty() ? Name : ArchiveName + QLatin1Char('/') + Name; }
};

// A format implements LoadText (fill the file's Text from the stream) and the three Allow
// answers; the base does the rest: the skip rules, the reports, opening the file, the matcher
// and turning failures into reports. One instance serves all files of its format in turn.
class TTextBasedFormatHandler : public IExtensionHandler {
public:
    // Skips two kinds of system log ("Applications/Windows/edb.log" anywhere in Path, and a
    // ".log" below "/Microsoft/Windows/"; case-sensitive) without any report. Otherwise reports
    // drScanning with the location (Path, or Path + "/" + ArchiveName), reads the file at Path
    // when no stream is given, fills Text and scans it. A file that cannot be opened, and any
    // failure while reading or scanning it, ends in one drFailed with the same location and
    // the failure's message as reason. The file shares the budget of the file on disk it is
    // part of (core/Scan/ScanBudget.h), or opens that budget when it is the file on disk; a
    // budget that runs out fails the file on disk once, at Path.
    void CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                   QIODevice *Stream, const TSearchItems &SearchItems,
                   const TPrivacyScanCallback &Callback) override;

    // Nothing is shared between files of a text format here; formats that keep something for
    // a whole scan release it in their own Finalize. Called once per registered extension.
    void Finalize() override {}

    // The lines this handler would scan for a file (or for the stream's content when a stream
    // is given): its own text, under a budget of its own; parts that other handlers would read
    // (attachments) are left alone. Throws EDocumentError when the file cannot be opened or
    // read.
    QStringList ExtractLines(const QString &Extension, const QString &Path, QIODevice *Stream);
    // The same lines as `extract` shows them: each story beyond the body (footnotes, notes,
    // properties, ...) under a heading line "==> NAME <==" (TTextLines::shownLines).
    QStringList ExtractShownLines(const QString &Extension, const QString &Path, QIODevice *Stream);
    // The same lines handed to OnLine as they are read: a text of any length goes through a
    // block at a time.
    void ExtractShownLines(const QString &Extension, const QString &Path, QIODevice *Stream,
                           const std::function<void(const QString &Line)> &OnLine);

protected:
    // Fills File.Text from the stream's content (positioned at its start). Throws
    // EDocumentError (or any std::exception) on content it cannot read.
    virtual void LoadText(TFileInProgress &File, QIODevice &Stream) = 0;

private:
    void Load(TFileInProgress &File, QIODevice &Stream);
    TTextLines ExtractText(const QString &Extension, const QString &Path, QIODevice *Stream,
                           const std::function<void(const TTextLines &)> &OnBlock = {});
};

// While one lives, every text-based handler on its thread hands the lines it extracted, when
// there are any (with the location of the file, member or attachment they come from, and the
// stories headed as TTextLines::shownLines heads them) to it before they are scanned: the text
// of a container's members as a scan sees them. Sinks nest; the newest gets the lines.
class TExtractedTextSink {
public:
    // Lines of a text read in blocks come in several calls for the same file, Continued set on
    // all but the first.
    using TLinesEvent =
        std::function<void(const QString &Location, const QStringList &Lines, bool Continued)>;
    explicit TExtractedTextSink(TLinesEvent OnLines);
    ~TExtractedTextSink();
    TExtractedTextSink(const TExtractedTextSink &) = delete;
    TExtractedTextSink &operator=(const TExtractedTextSink &) = delete;

    // Hands the text to the newest sink of this thread; nothing when there is none.
    static void Deliver(const QString &Location, const TTextLines &Text, bool Continued = false);

private:
    static TExtractedTextSink *&Current();
    TLinesEvent m_onLines;
    TExtractedTextSink *m_before;
};

// The base of the handlers of files a user keeps and may open, vault and shred: every text
// format answers yes to all three.
class TUserFileHandler : public TTextBasedFormatHandler {
public:
    bool AllowVault() override { return true; }
    bool AllowShred() override { return true; }
    bool AllowOpen() override { return true; }
};

} // namespace qv
