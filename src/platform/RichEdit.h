#pragma once
// RTF to plain text, as a rich-edit control shows a document: the visible text of the body,
// paragraphs and line breaks as CR LF, tabs as TAB, table cells separated by TAB and rows ended
// by CR LF. Content that is not RTF is taken as plain text.

#include <QByteArrayView>
#include <QString>

#include <stdexcept>

class QIODevice;

namespace qv {

// Raised when a stream cannot be read or converted.
class ERichEditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest content converted; longer streams fail.
constexpr qint64 kMaxRichEditBytes = 64 * 1024 * 1024;
// Groups nested deeper than this fail the conversion.
constexpr int kMaxRtfGroupDepth = 1000;

// The plain text of the stream's whole content (read from position 0). Content that does not
// begin with "{\rtf" is decoded as plain text instead: by its byte-order mark, else in the ANSI
// code page. Throws ERichEditError when the stream cannot be read, is longer than
// kMaxRichEditBytes, or nests groups deeper than kMaxRtfGroupDepth.
QString RtfToPlainText(QIODevice &Stream);

// The same for content already in memory.
QString RtfBytesToPlainText(QByteArrayView Bytes);

// Releases what the converter keeps between files of a scan. The converter keeps nothing, so
// this does nothing; it may be called any number of times.
void ReleaseRichEditConverter();

} // namespace qv
