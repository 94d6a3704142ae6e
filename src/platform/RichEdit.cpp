/*
 * Turns RTF bytes into the text a reader would see, in one forward pass. The stream function
 * gathers the whole content in memory under a size limit and hands it to the byte function, which
 * either decodes it as plain text or runs RtfReader over it. The reader keeps a stack of group
 * states, copied at "{" and dropped at "}", so fonts, hiding and fallback counts end with their
 * group. Text bytes wait in a buffer until something ends the run. Code that writes to the output
 * directly or changes the font or code page must therefore flush that buffer first.
 */
#include "platform/RichEdit.h"

#include "platform/CodePage.h"
#include "platform/TextCodec.h"

#include <QHash>
#include <QIODevice>

#include <climits>
#include <vector>

namespace qv {

namespace {

// What a group carries: its own state, restored when it ends.
struct GroupState {
    bool skip = false;      // a destination whose text is not shown
    bool fontTable = false; // inside the font table: fonts and their character sets are read
    int uc = 1;             // fallback characters after \uN
    int font = -1;          // current font (\fN), -1 for none
};

// The code page of a font character set (\fcharsetN); 0 for "the document's".
int CodePageOfCharset(int charset)
{
    // The result 0 makes codePage() fall back to the document's code page. For example,
    // \fcharset204 gives 1251, while \fcharset0 is not listed and gives 0.
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0;
    }
}

// Destinations whose content a rich-edit control does not show as text.
bool IsHiddenDestination(QByteArrayView w)
{
    static const QByteArrayView hidden[] = {"fonttbl",
                                            "colortbl",
                                            "stylesheet",
                                            "info",
                                            "pict",
                                            "object",
                                            "objdata",
                                            "header",
                                            "headerl",
                                            "headerr",
                                            "headerf",
                                            "footer",
                                            "footerl",
                                            "footerr",
                                            "footerf",
                                            "listtable",
                                            "listoverridetable",
                                            "revtbl",
                                            "rsidtbl",
                                            "fldinst",
                                            "listtext",
                                            "pntext",
                                            "pntxta",
                                            "pntxtb",
                                            "filetbl",
                                            "xmlnstbl",
                                            "themedata",
                                            "colorschememapping",
                                            "datastore",
                                            "latentstyles",
                                            "generator",
                                            "userprops",
                                            "shppict",
                                            "nonshppict",
                                            "shpinst",
                                            "fchars",
                                            "lchars",
                                            "docvar",
                                            "template",
                                            "bkmkstart",
                                            "bkmkend",
                                            "atnid",
                                            "atnauthor",
                                            "annotation",
                                            "private",
                                            "datafield",
                                            "formfield",
                                            "mmathPr"};
    // The match is on exact bytes, so case counts: "info" is hidden, "Info" is not.
    for (QByteArrayView h : hidden)
        if (w == h)
            return true;
    return false;
}

inline bool IsLetter(char c)
{
    // Plain ASCII ranges, independent of the locale, so a byte of 0x80 or above ends a control
    // word instead of joining it.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // A negative result lets controlSymbol() use this function both to test for a digit and to
    // convert it.
    return -1;
}

class RtfReader {
public:
    // The data is viewed, not copied, so the caller's bytes must outlive the reader. The ANSI code
    // page holds until the document names another.
    explicit RtfReader(QByteArrayView data) : m_data(data), m_docCodePage(AnsiCodePage()) {}

    QString run()
    {
        const qsizetype n = m_data.size();
        m_out.reserve(n / 2);
        m_stack.reserve(64);
        // Every branch moves m_pos on by at least one byte, which is what guarantees that the loop
        // ends.
        while (m_pos < n) {
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                // Flushed before the push, while the top of the stack is still the group whose
                // font applies to the waiting bytes.
                flush();
                // Tested before the push: 1000 open groups are accepted and the opening of one
                // more throws.
                if (static_cast<int>(m_stack.size()) >= kMaxRtfGroupDepth)
                    throw ERichEditError("RTF groups are nested too deeply");
                // The new group starts as a copy of its parent, so a group inside a hidden one is
                // hidden too.
                m_stack.push_back(m_stack.empty() ? GroupState{} : m_stack.back());
                m_skipping = 0;
            } else if (c == '}') {
                ++m_pos;
                // Must come before the pop, or the bytes would be decoded with the outer group's
                // font.
                flush();
                m_skipping = 0;
                if (m_stack.empty())
                    break; // a closing brace without its opening one ends the document
                m_stack.pop_back();
                if (m_stack.empty())
                    break; // the document's own group has ended; what follows is not read
            } else if (c == '\\') {
                controlWord();
            } else if (c == '\r' || c == '\n') {
                ++m_pos; // line ends of the file itself mean nothing
            } else {
                ++m_pos;
                // Asked before hidden(), so fallback characters are counted down in hidden groups
                // as well.
                if (consumeSkipped())
                    continue;
                if (!hidden())
                    m_pending.append(c);
            }
        }
        // Needed for input that stops without its closing brace: the last run of text is still
        // waiting.
        flush();
        return m_out;
    }

private:
    bool hidden() const { return !m_stack.empty() && (m_stack.back().skip || m_stack.back().fontTable); }

    // While the fallback of \uN is being passed over, one character is used up.
    bool consumeSkipped()
    {
        if (m_skipping <= 0)
            return false;
        --m_skipping;
        return true;
    }

    int codePage() const
    {
        // A font of -1, one missing from the font table and one stored with 0 all end at the
        // document's code page. With font 1 stored as 1251, text under \f1 is decoded as 1251.
        if (!m_stack.empty()) {
            const auto it = m_fontCodePages.constFind(m_stack.back().font);
            if (it != m_fontCodePages.constEnd() && *it != 0)
                return *it;
        }
        return m_docCodePage;
    }

    // Bytes of text are collected and decoded together, so a double-byte character written
    // as two \'hh escapes stays whole.
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        // A single byte of 0x80 or above sends the whole buffer through the decoder. The code page
        // noted by a \'hh escape takes precedence over that of the current font. Whether the group
        // is hidden is not asked here, because bytes are filtered when they are collected.
        bool ascii = true;
        for (const char b : std::as_const(m_pending))
            if (static_cast<unsigned char>(b) >= 0x80) {
                ascii = false;
                break;
            }
        // Plain ASCII reads the same in every code page a document may name.
        if (ascii)
            m_out.append(QLatin1StringView(m_pending));
        else
            m_out.append(DecodeCodePage(m_pending, m_pendingCodePage ? m_pendingCodePage : codePage()));
        m_pending.clear();
        // Back to "none noted", so a following run of unescaped bytes takes its code page from the
        // font then in effect.
        m_pendingCodePage = 0;
    }

    void put(QStringView s)
    {
        // The waiting bytes stand before s in the document, so they must reach the output first.
        flush();
        if (!hidden())
            m_out.append(s);
    }

    void controlWord()
    {
        const qsizetype n = m_data.size();
        ++m_pos; // the backslash
        if (m_pos >= n)
            return;
        const char c = m_data[m_pos];
        if (!IsLetter(c)) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < n && IsLetter(m_data[m_pos]))
            ++m_pos;
        const QByteArrayView word = m_data.sliced(start, m_pos - start);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        // A minus sign counts as part of the parameter when a digit follows. In "\par-x" it stays
        // unread and becomes text.
        if (m_pos < n && m_data[m_pos] == '-' && m_pos + 1 < n && m_data[m_pos + 1] >= '0' &&
            m_data[m_pos + 1] <= '9') {
            negative = true;
            ++m_pos;
        }
        while (m_pos < n && m_data[m_pos] >= '0' && m_data[m_pos] <= '9') {
            hasParam = true;
            // Growth stops once the value reaches 2^40, so a long run of digits cannot overflow;
            // the remaining digits are still consumed and do not turn into text.
            if (param < (qint64(1) << 40))
                param = param * 10 + (m_data[m_pos] - '0');
            ++m_pos;
        }
        if (negative)
            param = -param;
        // One space is taken and no more: in "\b  x" the second space is text.
        if (m_pos < n && m_data[m_pos] == ' ')
            ++m_pos; // the delimiting space belongs to the word
        const int p = static_cast<int>(qBound(qint64(INT_MIN), param, qint64(INT_MAX)));

        // Handled before the fallback check because the raw bytes must be jumped over in any case;
        // a brace among them would otherwise open or close a group. The word and its data together
        // count as one fallback character.
        if (word == "bin") {
            // Binary data: as many bytes as the parameter says, never past the end.
            const qint64 len = hasParam && param > 0 ? param : 0;
            m_pos += static_cast<qsizetype>(qMin<qint64>(len, n - m_pos));
            consumeSkipped();
            return;
        }
        if (consumeSkipped())
            return;
        applyWord(word, hasParam, p);
    }

    void controlSymbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            if (consumeSkipped())
                return;
            if (!hidden())
                m_pending.append(c);
            return;
        case '\'': {
            const qsizetype n = m_data.size();
            int value = 0, digits = 0;
            // Takes one or two hex digits: \'e9 gives 14 * 16 + 9 = 233, and in \'4g the value is
            // 4 and "g" is read as text. With no digit at all the escape shows nothing and does
            // not count as a fallback character.
            while (digits < 2 && m_pos < n && HexValue(m_data[m_pos]) >= 0) {
                value = value * 16 + HexValue(m_data[m_pos]);
                ++m_pos;
                ++digits;
            }
            if (digits == 0 || consumeSkipped())
                return;
            if (!hidden()) {
                const int cp = codePage();
                // Escapes under different code pages must not share a buffer, since flush()
                // decodes it with a single one.
                if (!m_pending.isEmpty() && m_pendingCodePage != 0 && m_pendingCodePage != cp)
                    flush();
                // Unescaped bytes that follow join the same buffer. A double-byte character with a
                // plain second byte, such as \'83A under 932, is thus decoded whole.
                m_pendingCodePage = cp;
                m_pending.append(static_cast<char>(value));
            }
            return;
        }
        case '*':
            // An ignorable destination: its group is not shown.
            if (!m_stack.empty())
                m_stack.back().skip = true;
            return;
        case '\r':
        case '\n':
            // With CR LF after the backslash, the CR gives the paragraph mark and run() drops the
            // LF, so one mark results.
            if (!consumeSkipped())
                put(u"\r\n"); // a backslash before a line end is a paragraph mark
            return;
        default:
            break;
        }
        if (consumeSkipped())
            return;
        // These go out as Unicode through put(), independent of any code page: no-break space,
        // soft hyphen, non-breaking hyphen and tab.
        switch (c) {
        case '~':
            put(u"\u00A0");
            break;
        case '-':
            put(u"\u00AD");
            break;
        case '_':
            put(u"\u2011");
            break;
        case '\t':
            put(u"\t");
            break;
        default:
            break; // \| \: and unknown symbols show nothing
        }
    }

    void applyWord(QByteArrayView w, bool hasParam, int p)
    {
        if (m_stack.empty())
            return; // nothing is outside the document's group
        // The reference points into m_stack. It stays valid because nothing called below pushes or
        // pops a group.
        GroupState &g = m_stack.back();

        // Destinations: what opens a group decides whether its text is shown.
        if (w == "fonttbl") {
            // Inherited by the nested groups that describe single fonts, so their words arrive in
            // the branch below and the font names stay hidden.
            g.fontTable = true;
            return;
        }
        if (g.fontTable) {
            if (w == "f" && hasParam) {
                // \fN here names the font being described. It starts at 0, and a later \fcharset
                // or supported \cpg replaces that: \f1\fcharset204 stores 1251 for font 1.
                m_tableFont = p;
                m_fontCodePages.insert(p, 0);
            } else if (w == "fcharset" && hasParam && m_tableFont != INT_MIN) {
                m_fontCodePages.insert(m_tableFont, CodePageOfCharset(p));
            } else if (w == "cpg" && hasParam && m_tableFont != INT_MIN && IsCodePageSupported(p)) {
                m_fontCodePages.insert(m_tableFont, p);
            }
            return;
        }
        if (IsHiddenDestination(w)) {
            // Text is suppressed from here to the end of the group, but later words in it are
            // still processed.
            g.skip = true;
            return;
        }
        if (w == "ansicpg") {
            if (hasParam)
                setDocCodePage(p);
        } else if (w == "ansi") {
            // The usual "\ansi\ansicpg1251" ends with 1251 where that page is supported, because
            // the later word wins.
            setDocCodePage(AnsiCodePage());
        } else if (w == "mac") {
            setDocCodePage(10000);
        } else if (w == "pc") {
            setDocCodePage(437);
        } else if (w == "pca") {
            setDocCodePage(850);
        } else if (w == "deff") {
            if (hasParam)
                m_defaultFont = p;
        } else if (w == "f") {
            // The waiting bytes belong to the old font, so they are decoded before it changes.
            flush();
            g.font = hasParam ? p : -1;
        } else if (w == "plain") {
            flush();
            g.font = m_defaultFont;
        } else if (w == "uc") {
            if (hasParam)
                g.uc = qBound(0, p, 255);
        } else if (w == "u") {
            if (!hasParam)
                return;
            int v = p < 0 ? p + 65536 : p;
            if (v < 0 || v > 0xFFFF)
                v = 0xFFFD;
            const char16_t ch = static_cast<char16_t>(v);
            put(QStringView(&ch, 1));
            m_skipping = g.uc;
        } else if (w == "par" || w == "line" || w == "row" || w == "nestrow" || w == "sect" || w == "page") {
            put(u"\r\n");
        } else if (w == "tab" || w == "cell" || w == "nestcell") {
            put(u"\t");
        } else if (w == "emdash") {
            put(u"\u2014");
        } else if (w == "endash") {
            put(u"\u2013");
        } else if (w == "bullet") {
            put(u"\u2022");
        } else if (w == "lquote") {
            put(u"\u2018");
        } else if (w == "rquote") {
            put(u"\u2019");
        } else if (w == "ldblquote") {
            put(u"\u201C");
        } else if (w == "rdblquote") {
            put(u"\u201D");
        } else if (w == "emspace") {
            put(u"\u2003");
        } else if (w == "enspace") {
            put(u"\u2002");
        } else if (w == "qmspace") {
            put(u"\u2005");
        }
        // Every other word is formatting and shows nothing.
    }

    void setDocCodePage(int cp)
    {
        // Bytes already collected were written under the previous code page.
        flush();
        // A code page this system cannot convert leaves the ANSI code page in effect.
        m_docCodePage = IsCodePageSupported(cp) ? cp : AnsiCodePage();
    }

    QByteArrayView m_data;
    // Index of the next unread byte.
    qsizetype m_pos = 0;
    std::vector<GroupState> m_stack;
    QHash<int, int> m_fontCodePages; // font number -> code page (0: the document's)
    // The font the font table is describing; INT_MIN until the first \fN there, so a character set
    // before it is ignored.
    int m_tableFont = INT_MIN;
    // The font \plain returns to; -1 while no \deff has been read.
    int m_defaultFont = -1;
    int m_docCodePage;
    int m_skipping = 0; // fallback characters of \uN still to pass over
    // Visible text bytes, not yet decoded.
    QByteArray m_pending;
    // Code page of the \'hh bytes in m_pending; 0 when it holds none.
    int m_pendingCodePage = 0;
    QString m_out;
};

} // namespace

QString RtfBytesToPlainText(QByteArrayView Bytes)
{
    // The signature must stand at the very first byte; a blank or a byte-order mark before it
    // makes the content plain text.
    if (!Bytes.startsWith(QByteArrayView("{\\rtf")))
        return DecodeText(Bytes);
    return RtfReader(Bytes).run();
}

QString RtfToPlainText(QIODevice &Stream)
{
    if (!Stream.isReadable())
        throw ERichEditError("stream is not readable");
    // A sequential stream has no position to return to and is read from where it stands.
    if (!Stream.isSequential() && !Stream.seek(0))
        throw ERichEditError("stream cannot be rewound");
    QByteArray data;
    constexpr qint64 chunk = 1 << 16;
    for (;;) {
        const qsizetype old = data.size();
        // Asks for up to one byte beyond the limit, so content of exactly kMaxRichEditBytes passes
        // and a single byte more is noticed without reading the rest.
        const qint64 want = qMin(chunk, kMaxRichEditBytes + 1 - old);
        if (want <= 0)
            throw ERichEditError("content is too large");
        data.resize(old + want);
        const qint64 got = Stream.read(data.data() + old, want);
        if (got < 0)
            throw ERichEditError("read error");
        // Cuts off the part of the buffer that the read did not fill; a short read simply leads to
        // another round.
        data.resize(old + got);
        if (got == 0)
            break;
    }
    if (data.size() > kMaxRichEditBytes)
        throw ERichEditError("content is too large");
    return RtfBytesToPlainText(data);
}

void ReleaseRichEditConverter() {}

} // namespace qv
