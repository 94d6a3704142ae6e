#pragma once
// Turning outside bytes into text and text into lines, the same way for every reader.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace qv {

enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The encoding announced by a byte-order mark at the start of bytes, and the mark's length.
// Without a mark: Ansi and 0.
struct BomInfo {
    TextEncoding encoding = TextEncoding::Ansi;
    int length = 0;
};
BomInfo DetectBom(QByteArrayView bytes);

// Bytes to text: UTF-8, UTF-16LE or UTF-16BE when a byte-order mark says so (the mark
// itself is dropped), else the ANSI code page. An odd trailing byte of UTF-16 is dropped.
QString DecodeText(QByteArrayView bytes);

// Like DecodeText, but without a byte-order mark the bytes are taken as UTF-16LE when they
// plainly are (most odd bytes zero, as in a file written by a Windows tool without a mark).
// For our own small text files (settings, language files), never for documents.
QString DecodeTextSniffing(QByteArrayView bytes);

// Splits text into lines at CR LF, at a lone CR and at a lone LF. A NUL ends the text:
// whatever follows the first NUL is dropped. A final line break does not open an empty line;
// an empty text gives no lines.
QStringList SplitLines(QStringView text);

// Calls sink(QStringView line) for every line of text split at CR LF, a lone CR and a lone LF,
// without copying; a NUL is a character like any other. A final line break does not open an
// empty line.
template <typename Sink>
void ForEachLineKeepingNul(QStringView text, Sink &&sink)
{
    const QChar *p = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c == u'\r' || c == u'\n') {
            sink(text.sliced(start, i - start));
            if (c == u'\r' && i + 1 < n && p[i + 1].unicode() == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        sink(text.sliced(start));
}

// Calls sink(QStringView line) for every line SplitLines would produce, without copying.
template <typename Sink>
void ForEachLine(QStringView text, Sink &&sink)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text = text.first(nul);
    ForEachLineKeepingNul(text, sink);
}

// Reads at most maxBytes of a file. Returns false when the file cannot be opened or read;
// truncated is set when the file was longer than the limit.
bool ReadFileLimited(const QString &path, qint64 maxBytes, QByteArray &out, bool *truncated = nullptr);

// Writes data to path atomically: into a file beside it, flushed, then renamed over the
// old one, mode 0600. On failure the old file is untouched and false is returned.
bool WriteFileAtomic(const QString &path, QByteArrayView data, QString *error = nullptr);

} // namespace qv
