#pragma once
// The text of one file as the matcher reads it.

#include "platform/CodePage.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class QIODevice;

namespace qv {

// The text of one file: its entries ("lines"), each followed by CR LF, kept as one string. A
// handler adds entries one by one, or whole texts that are split into lines here without a
// list in between.
class TTextLines {
public:
    void clear();
    // Adds one entry as it is (it may hold line breaks of its own).
    void add(QStringView line);
    // Adds the lines of a text: split at CR LF, a lone CR and a lone LF; a NUL is kept as a
    // character, so the text after it is read too, as in a mail's parts; a final line break
    // does not open an empty line.
    void addText(QStringView text);
    // Like addText, but may take over the string's buffer.
    void addText(QString &&text);
    // Like addText, but trades buffers: text is left empty, holding a buffer of this object's
    // for the caller to fill again (a reader that fills one string block after block).
    void takeText(QString &text);

    // The lines added from now on belong to the story Name (a document's footnotes, say) until
    // the next call. The text is searched as one, a story break being a line break; only
    // `extract` shows where each story begins.
    void beginStory(const QString &Name);
    struct TStory {
        qsizetype FirstLine; // index of the story's first line (== count() while it has none)
        QString Name;
    };
    const std::vector<TStory> &stories() const { return m_stories; }
    // The lines as `extract` shows them: each story that holds lines is headed by a line
    // "==> NAME <==".
    QStringList shownLines() const;

    qsizetype count() const { return static_cast<qsizetype>(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    // The text under test.
    QStringView joined() const { return m_text; }
    QStringView line(qsizetype i) const;
    QStringList lines() const;
    // The memory the object holds on to, filled or not (a worker keeps one from file to file).
    qint64 heldBytes() const;

private:
    QString m_text;
    std::vector<qsizetype> m_ends; // where each entry ends in m_text (its CR LF follows)
    std::vector<TStory> m_stories;
};

// For the buffers a scan worker keeps (core/Scan/WorkerBuffers.h).
inline qint64 BufferBytes(const TTextLines &Text)
{
    return Text.heldBytes();
}
inline void EmptyForReuse(TTextLines &Text)
{
    Text.clear();
}

// Text read whole (by a reader that needs all of it at once) is at most this long; a longer
// stream fails. Text read in blocks (TTextBlockReader) has no such bound.
constexpr qint64 kMaxTextStreamBytes = 64 * 1024 * 1024;

// A whole stream read as text: decoded by its byte-order mark (UTF-8, UTF-16LE, UTF-16BE; the
// mark is dropped), else as the ANSI code page. Throws EDocumentError for a stream longer than
// kMaxTextStreamBytes or one that cannot be read.
QString ReadStreamAsText(QIODevice &Stream);

// The most text a reader keeps whole when nothing takes it block by block (the lines of a
// file asked for at once), in bytes of UTF-16.
constexpr qint64 kMaxHeldTextBytes = 256 * 1024 * 1024;

// A line longer than this many bytes is cut into pieces of about this length, as if it had
// line breaks there: the one bound on what a block reader holds beyond its block.
constexpr qint64 kMaxTextLineBytes = 16 * 1024 * 1024;

// A stream read as text in blocks of about BlockBytes, decoded as ReadStreamAsText decodes a
// whole stream (byte-order mark, else the ANSI code page; a NUL is kept). Each piece it gives
// ends with a line break of the stream (or at the stream's end, or where a line is cut at
// kMaxTextLineBytes): the line in progress waits for the next block, so the pieces joined are
// the stream's text, and a line never spans two pieces. What it holds is one block and the
// line in progress, whatever the stream's length.
class TTextBlockReader {
public:
    // BlockBytes <= 0: the scan limits' TextBlockBytes (core/Scan/ScanBudget.h).
    // Its byte buffer is lent by the thread's worker buffers, when it has some.
    explicit TTextBlockReader(QIODevice &Stream, qint64 BlockBytes = 0);
    ~TTextBlockReader();
    TTextBlockReader(const TTextBlockReader &) = delete;
    TTextBlockReader &operator=(const TTextBlockReader &) = delete;
    // The next piece; false at the end of the stream. Throws EDocumentError when the stream
    // cannot be read.
    // Piece's buffer is filled again where it can be, so a reader that passes the same string
    // every time allocates nothing block after block.
    bool Next(QString &Piece);

private:
    bool Fill();
    void Decode(qsizetype Length, QString &Out);

    QIODevice &m_stream;
    qint64 m_blockBytes;
    QByteArray m_bytes;  // read, not yet decoded: the line in progress and what follows it
    int m_encoding = -1; // a TextEncoding once the first bytes were seen
    bool m_end = false;
    TCodePageDecoder m_ansi; // lent by the thread's worker buffers, as the bytes are
};

} // namespace qv
