#pragma once
// RTF to plain text, as a rich-edit control shows a document: the visible text of the body,
// paragraphs and line breaks as CR LF, tabs as TAB, table cells separated by TAB and rows ended
// by CR LF. Content that is not RTF is taken as plain text.
//
// Beside the body, the texts a word processor shows outside the body's flow are kept apart, each
// in its own story: headers and footers, footnotes and endnotes, annotations (with their
// authors), the text of text boxes and the document's information (title, author, keywords,
// user properties, ...). The content is read from the stream in blocks, so memory follows the
// text made, not the size of the file.

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

class QIODevice;

namespace qv {

// Raised when a stream cannot be read or converted.
class ERichEditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Groups nested deeper than this fail the conversion.
constexpr int kMaxRtfGroupDepth = 1000;

// Where a text of the document stands.
enum class TRtfStory : uint8_t {
    Body,
    Headers,     // \header, \headerl, \headerr, \headerf
    Footers,     // \footer, \footerl, \footerr, \footerf
    Footnotes,   // \footnote
    Endnotes,    // \footnote with \ftnalt
    Annotations, // \annotation, and its author's \atnid and \atnauthor
    TextBoxes,   // \shptxt
    Properties,  // the texts of \info, and \userprops as "name: value"
};
constexpr int kRtfStoryCount = 8;

// The text of every story. Each header, footnote, annotation, text box or property ends its
// own line; a story holds nothing but line breaks only when it has no text at all (then it is
// empty).
struct TRtfDocument {
    std::array<QString, kRtfStoryCount> Stories;
    QString &operator[](TRtfStory s) { return Stories[static_cast<size_t>(s)]; }
    const QString &operator[](TRtfStory s) const { return Stories[static_cast<size_t>(s)]; }
};

// Called after every block read with the number of characters of text made since the last
// call, so a caller can bound what a conversion may produce; whatever it throws ends the
// conversion and passes through.
using TRtfProgress = std::function<void(qint64 CharactersMade)>;

// Every story of the stream's whole content (read from position 0, in blocks). Content that
// does not begin with "{\rtf" is decoded as plain text into the body instead: by its byte-order
// mark, else in the ANSI code page. Throws ERichEditError when the stream cannot be read or
// nests groups deeper than kMaxRtfGroupDepth.
TRtfDocument RtfToStories(QIODevice &Stream, const TRtfProgress &Progress = {});
// The same for content already in memory.
TRtfDocument RtfBytesToStories(QByteArrayView Bytes);

// Only the body of RtfToStories.
QString RtfToPlainText(QIODevice &Stream);
// The same for content already in memory.
QString RtfBytesToPlainText(QByteArrayView Bytes);

// Releases what the converter keeps between files of a scan. The converter keeps nothing, so
// this does nothing; it may be called any number of times.
void ReleaseRichEditConverter();

} // namespace qv
