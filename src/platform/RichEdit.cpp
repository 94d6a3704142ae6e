#include "platform/RichEdit.h"

#include "platform/CodePage.h"
#include "platform/TextCodec.h"

#include <QHash>
#include <QIODevice>

#include <climits>
#include <vector>

namespace qv {

namespace {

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

// Destinations whose content a rich-edit control does not show as text, and which hold no
// story of their own. A destination marked ignorable (\*) that is not read is hidden too.
bool IsHiddenDestination(QByteArrayView w)
{
    static const QByteArrayView hidden[] = {"colortbl",
                                            "stylesheet",
                                            "pict",
                                            "object",
                                            "objdata",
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
                                            "shppict",
                                            "nonshppict",
                                            "shpinst",
                                            "shprslt",
                                            "fchars",
                                            "lchars",
                                            "docvar",
                                            "template",
                                            "bkmkstart",
                                            "bkmkend",
                                            "private",
                                            "datafield",
                                            "formfield",
                                            "mmathPr",
                                            "atndate",
                                            "atnref",
                                            "atntime",
                                            "atnparent",
                                            "atnicn",
                                            "ftnsep",
                                            "ftnsepc",
                                            "ftncn",
                                            "aftnsep",
                                            "aftnsepc",
                                            "aftncn"};
    for (QByteArrayView h : hidden)
        if (w == h)
            return true;
    return false;
}

// The story a destination word opens (in any group whose text is shown), if it opens one.
bool StoryDestination(QByteArrayView w, TRtfStory &story)
{
    if (w == "header" || w == "headerl" || w == "headerr" || w == "headerf") {
        story = TRtfStory::Headers;
    } else if (w == "footer" || w == "footerl" || w == "footerr" || w == "footerf") {
        story = TRtfStory::Footers;
    } else if (w == "footnote") {
        story = TRtfStory::Footnotes;
    } else if (w == "annotation" || w == "atnid" || w == "atnauthor") {
        story = TRtfStory::Annotations;
    } else {
        return false;
    }
    return true;
}

// The texts of the information group that a person sees in the document's properties.
bool IsInfoText(QByteArrayView w)
{
    static const QByteArrayView texts[] = {"title",   "subject",  "author",   "manager",
                                           "company", "operator", "category", "keywords",
                                           "comment", "doccomm",  "hlinkbase"};
    for (QByteArrayView t : texts)
        if (w == t)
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

// What a group's text is.
enum class Dest : uint8_t {
    Shown,     // text of the frame the group writes to
    Hidden,    // not shown
    Info,      // the information group: only its texts are read
    UserProps, // the user properties: only their names and values are read
};

// What a group carries: its own state, restored when it ends.
struct GroupState {
    Dest dest = Dest::Shown;
    bool fontTable = false; // inside the font table: fonts and their character sets are read
    bool ignorable = false; // \* was seen: the next word is a destination that may be passed over
    int uc = 1;             // fallback characters after \uN
    int font = -1;          // current font (\fN), -1 for none
    int frame = 0;          // the frame the group's text goes to
};

// The text of one destination being read: the body, or one header, footnote, property...
struct Frame {
    enum Kind : uint8_t { Story, PropertyName, PropertyValue } kind = Story;
    TRtfStory story = TRtfStory::Body;
    size_t depth = 0; // the group depth that opened it; it ends with that group
    QString text;
};

// The bytes of the content, from memory or read from a stream in blocks.
class ByteSource {
public:
    explicit ByteSource(QByteArrayView whole) : m_view(whole) {}
    ByteSource(QIODevice &device, std::function<void()> onBlock)
        : m_device(&device), m_onBlock(std::move(onBlock))
    {
    }

    // The next byte, or -1 at the end.
    int get()
    {
        if (m_pos == m_view.size() && !refill())
            return -1;
        return static_cast<unsigned char>(m_view[m_pos++]);
    }
    int peek()
    {
        if (m_pos == m_view.size() && !refill())
            return -1;
        return static_cast<unsigned char>(m_view[m_pos]);
    }
    // Passes over up to n bytes, never past the end.
    void skip(qint64 n)
    {
        while (n > 0) {
            if (m_pos == m_view.size() && !refill())
                return;
            const qsizetype take = qsizetype(qMin<qint64>(n, m_view.size() - m_pos));
            m_pos += take;
            n -= take;
        }
    }
    // The next bytes without taking them, at least n of them unless the content ends first.
    QByteArrayView lookahead(qsizetype n)
    {
        while (m_device && m_view.size() - m_pos < n) {
            QByteArray more(kBlock, Qt::Uninitialized);
            const qint64 got = m_device->read(more.data(), kBlock);
            if (got < 0)
                throw ERichEditError("read error");
            if (got == 0)
                break;
            m_buffer = m_view.sliced(m_pos).toByteArray() + more.left(qsizetype(got));
            m_view = m_buffer;
            m_pos = 0;
        }
        return m_view.sliced(m_pos);
    }
    // The rest of the current block, taken.
    QByteArrayView takeBlock()
    {
        if (m_pos == m_view.size() && !refill())
            return {};
        const QByteArrayView block = m_view.sliced(m_pos);
        m_pos = m_view.size();
        return block;
    }

private:
    static constexpr qint64 kBlock = 1 << 16;

    bool refill()
    {
        if (!m_device)
            return false;
        if (m_onBlock)
            m_onBlock();
        m_buffer.resize(kBlock);
        const qint64 got = m_device->read(m_buffer.data(), kBlock);
        if (got < 0)
            throw ERichEditError("read error");
        if (got == 0)
            return false;
        m_view = QByteArrayView(m_buffer.constData(), qsizetype(got));
        m_pos = 0;
        return true;
    }

    QByteArrayView m_view;
    qsizetype m_pos = 0;
    QIODevice *m_device = nullptr;
    std::function<void()> m_onBlock;
    QByteArray m_buffer;
};

class RtfReader {
public:
    explicit RtfReader(ByteSource &source) : m_in(source), m_docCodePage(AnsiCodePage())
    {
        m_frames.push_back(Frame{});
    }

    // Characters of text made so far.
    qint64 made() const
    {
        qint64 n = m_madeInClosedFrames;
        for (const Frame &f : m_frames)
            n += f.text.size();
        return n;
    }

    TRtfDocument run()
    {
        m_stack.reserve(64);
        for (int c; (c = m_in.get()) >= 0;) {
            if (c == '{') {
                flush();
                if (static_cast<int>(m_stack.size()) >= kMaxRtfGroupDepth)
                    throw ERichEditError("RTF groups are nested too deeply");
                GroupState inner = m_stack.empty() ? GroupState{} : m_stack.back();
                inner.ignorable = false;
                m_stack.push_back(inner);
                m_skipping = 0;
            } else if (c == '}') {
                flush();
                m_skipping = 0;
                if (m_stack.empty())
                    break; // a closing brace without its opening one ends the document
                endGroup();
                if (m_stack.empty())
                    break; // the document's own group has ended; what follows is not read
            } else if (c == '\\') {
                controlWord();
            } else if (c == '\r' || c == '\n') {
                // line ends of the file itself mean nothing
            } else {
                if (consumeSkipped())
                    continue;
                if (!hidden())
                    m_pending.append(static_cast<char>(c));
            }
        }
        flush();
        // Destinations left open by a document cut short keep what they read.
        while (m_frames.size() > 1)
            closeFrame();
        m_doc[TRtfStory::Body] = std::move(m_frames.front().text);
        return std::move(m_doc);
    }

private:
    bool hidden() const
    {
        if (m_stack.empty())
            return false;
        const GroupState &g = m_stack.back();
        return g.dest != Dest::Shown || g.fontTable;
    }

    void endGroup()
    {
        const size_t depth = m_stack.size();
        m_stack.pop_back();
        if (m_frames.size() > 1 && m_frames.back().depth == depth)
            closeFrame();
    }

    // Starts a destination of the current group: its text goes to a frame of its own.
    void openFrame(Frame::Kind kind, TRtfStory story)
    {
        flush();
        GroupState &g = m_stack.back();
        if (m_frames.back().depth == m_stack.size() && m_frames.size() > 1)
            closeFrame(); // a second destination word in the same group starts afresh
        Frame f;
        f.kind = kind;
        f.story = story;
        f.depth = m_stack.size();
        m_frames.push_back(std::move(f));
        g.frame = int(m_frames.size() - 1);
        g.dest = Dest::Shown;
    }

    void closeFrame()
    {
        Frame f = std::move(m_frames.back());
        m_frames.pop_back();
        m_madeInClosedFrames += f.text.size();
        if (f.kind == Frame::PropertyName) {
            m_propertyName = f.text.trimmed();
            return;
        }
        QString text = std::move(f.text).trimmed();
        if (f.kind == Frame::PropertyValue) {
            if (text.isEmpty()) {
                m_propertyName.clear();
                return;
            }
            if (!m_propertyName.isEmpty())
                text = m_propertyName + QLatin1String(": ") + text;
            m_propertyName.clear();
            f.story = TRtfStory::Properties;
        }
        // A destination that holds only spaces and breaks adds nothing.
        if (text.isEmpty())
            return;
        QString &out = m_doc[f.story];
        out += text;
        if (!out.endsWith(QLatin1String("\r\n")))
            out += QLatin1String("\r\n");
    }

    QString &out() { return m_frames[m_stack.empty() ? 0 : size_t(m_stack.back().frame)].text; }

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
        bool ascii = true;
        for (const char b : std::as_const(m_pending))
            if (static_cast<unsigned char>(b) >= 0x80) {
                ascii = false;
                break;
            }
        // Plain ASCII reads the same in every code page a document may name.
        if (ascii)
            out().append(QLatin1StringView(m_pending));
        else
            out().append(DecodeCodePage(m_pending, m_pendingCodePage ? m_pendingCodePage : codePage()));
        m_pending.clear();
        m_pendingCodePage = 0;
    }

    void put(QStringView s)
    {
        flush();
        if (!hidden())
            out().append(s);
    }

    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }

    void controlWord()
    {
        const int c = m_in.get();
        if (c < 0)
            return;
        if (!IsLetter(char(c))) {
            controlSymbol(char(c));
            return;
        }
        // Words are at most 32 letters; a longer run is read whole but matches no word.
        char word[33];
        int length = 0;
        word[length++] = char(c);
        bool tooLong = false;
        for (int d; (d = m_in.peek()) >= 0 && IsLetter(char(d));) {
            m_in.get();
            if (length < 32)
                word[length++] = char(d);
            else
                tooLong = true;
        }
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        if (m_in.peek() == '-') {
            // A minus sign belongs to the word only when a digit follows it.
            const QByteArrayView ahead = m_in.lookahead(2);
            if (ahead.size() >= 2 && IsDigit(ahead[1])) {
                negative = true;
                m_in.get();
            }
        }
        for (int d; (d = m_in.peek()) >= 0 && IsDigit(d);) {
            m_in.get();
            hasParam = true;
            if (param < (qint64(1) << 40))
                param = param * 10 + (d - '0');
        }
        if (negative)
            param = -param;
        if (m_in.peek() == ' ')
            m_in.get(); // the delimiting space belongs to the word
        const int p = static_cast<int>(qBound(qint64(INT_MIN), param, qint64(INT_MAX)));
        const QByteArrayView w = tooLong ? QByteArrayView("?") : QByteArrayView(word, length);

        if (w == "bin") {
            // Binary data: as many bytes as the parameter says, never past the end.
            m_in.skip(hasParam && param > 0 ? param : 0);
            consumeSkipped();
            return;
        }
        if (consumeSkipped())
            return;
        applyWord(w, hasParam, p);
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
            int value = 0, digits = 0;
            for (int d; digits < 2 && (d = m_in.peek()) >= 0 && HexValue(char(d)) >= 0; ++digits) {
                m_in.get();
                value = value * 16 + HexValue(char(d));
            }
            if (digits == 0 || consumeSkipped())
                return;
            if (!hidden()) {
                const int cp = codePage();
                if (!m_pending.isEmpty() && m_pendingCodePage != 0 && m_pendingCodePage != cp)
                    flush();
                m_pendingCodePage = cp;
                m_pending.append(static_cast<char>(value));
            }
            return;
        }
        case '*':
            // An ignorable destination: unless its word is one that is read, its group is
            // not shown.
            if (!m_stack.empty())
                m_stack.back().ignorable = true;
            return;
        case '\r':
        case '\n':
            if (!consumeSkipped())
                put(u"\r\n"); // a backslash before a line end is a paragraph mark
            return;
        default:
            break;
        }
        if (consumeSkipped())
            return;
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

    // Whether the word is a destination that decides what the group's text is; applies it.
    bool destination(QByteArrayView w)
    {
        GroupState &g = m_stack.back();
        const bool ignorable = g.ignorable;
        g.ignorable = false;
        TRtfStory story;
        if (w == "fonttbl") {
            g.fontTable = true;
            return true;
        }
        if (g.dest == Dest::Info) {
            if (w == "userprops")
                g.dest = Dest::UserProps;
            else if (IsInfoText(w))
                openFrame(Frame::Story, TRtfStory::Properties);
            else if (ignorable)
                g.dest = Dest::Hidden;
            return true; // other words of the information group show nothing
        }
        if (g.dest == Dest::UserProps) {
            if (w == "propname")
                openFrame(Frame::PropertyName, TRtfStory::Properties);
            else if (w == "staticval")
                openFrame(Frame::PropertyValue, TRtfStory::Properties);
            else if (ignorable)
                g.dest = Dest::Hidden;
            return true;
        }
        // A text box's text is read even inside the shape's hidden instructions.
        if (w == "shptxt") {
            openFrame(Frame::Story, TRtfStory::TextBoxes);
            return true;
        }
        if (g.dest == Dest::Hidden)
            return false;
        if (w == "info") {
            flush();
            g.dest = Dest::Info;
            return true;
        }
        if (w == "userprops") {
            flush();
            g.dest = Dest::UserProps;
            return true;
        }
        if (StoryDestination(w, story)) {
            openFrame(Frame::Story, story);
            return true;
        }
        if (w == "ftnalt") {
            // The footnote is an endnote.
            Frame &f = m_frames[size_t(g.frame)];
            if (f.kind == Frame::Story && f.story == TRtfStory::Footnotes)
                f.story = TRtfStory::Endnotes;
            return true;
        }
        if (IsHiddenDestination(w) || ignorable) {
            flush();
            g.dest = Dest::Hidden;
            return true;
        }
        return false;
    }

    void applyWord(QByteArrayView w, bool hasParam, int p)
    {
        if (m_stack.empty())
            return; // nothing is outside the document's group
        if (m_stack.back().fontTable) {
            if (w == "f" && hasParam) {
                m_tableFont = p;
                m_fontCodePages.insert(p, 0);
            } else if (w == "fcharset" && hasParam && m_tableFont != INT_MIN) {
                m_fontCodePages.insert(m_tableFont, CodePageOfCharset(p));
            } else if (w == "cpg" && hasParam && m_tableFont != INT_MIN && IsCodePageSupported(p)) {
                m_fontCodePages.insert(m_tableFont, p);
            }
            return;
        }
        if (destination(w))
            return;
        GroupState &g = m_stack.back();
        if (w == "ansicpg") {
            if (hasParam)
                setDocCodePage(p);
        } else if (w == "ansi") {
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

    ByteSource &m_in;
    std::vector<GroupState> m_stack;
    std::vector<Frame> m_frames; // the body first, then the destinations open inside it
    qint64 m_madeInClosedFrames = 0;
    QString m_propertyName;
    TRtfDocument m_doc;
    QHash<int, int> m_fontCodePages; // font number -> code page (0: the document's)
    int m_tableFont = INT_MIN;
    int m_defaultFont = -1;
    int m_docCodePage;
    int m_skipping = 0; // fallback characters of \uN still to pass over
    QByteArray m_pending;
    int m_pendingCodePage = 0;
};

// Content that is not RTF, decoded as plain text block by block: cut after a line feed (or,
// in UTF-16, at a whole code unit that is no lead surrogate), so no character is split.
QString PlainText(ByteSource &in, const std::function<void(qint64)> &onText)
{
    const QByteArrayView head = in.lookahead(4);
    const BomInfo bom = DetectBom(head);
    const QByteArray mark = head.first(bom.length).toByteArray();
    in.skip(bom.length);
    const bool utf16 = bom.encoding == TextEncoding::Utf16LE || bom.encoding == TextEncoding::Utf16BE;
    QString text;
    QByteArray carry;
    auto decode = [&](QByteArrayView bytes) {
        const QString part = bom.length ? DecodeText(mark + bytes.toByteArray()) : DecodeAnsi(bytes);
        text += part;
        if (onText)
            onText(part.size());
    };
    for (QByteArrayView block; !(block = in.takeBlock()).isEmpty();) {
        carry.append(block);
        qsizetype cut;
        if (utf16) {
            cut = carry.size() & ~qsizetype(1);
            if (cut >= 2) {
                const int high = bom.encoding == TextEncoding::Utf16LE ? 1 : 0;
                const unsigned char top = static_cast<unsigned char>(carry[cut - 2 + high]);
                if (top >= 0xD8 && top <= 0xDB)
                    cut -= 2;
            }
        } else {
            cut = carry.lastIndexOf('\n') + 1;
        }
        if (cut > 0) {
            decode(QByteArrayView(carry).first(cut));
            carry.remove(0, cut);
        }
    }
    if (!carry.isEmpty())
        decode(carry);
    return text;
}

TRtfDocument Convert(ByteSource &in, const std::function<void(qint64)> &onText)
{
    if (!in.lookahead(5).startsWith(QByteArrayView("{\\rtf"))) {
        TRtfDocument doc;
        doc[TRtfStory::Body] = PlainText(in, onText);
        return doc;
    }
    return RtfReader(in).run();
}

} // namespace

TRtfDocument RtfBytesToStories(QByteArrayView Bytes)
{
    ByteSource in(Bytes);
    return Convert(in, {});
}

TRtfDocument RtfToStories(QIODevice &Stream, const TRtfProgress &Progress)
{
    if (!Stream.isReadable())
        throw ERichEditError("stream is not readable");
    if (!Stream.isSequential() && !Stream.seek(0))
        throw ERichEditError("stream cannot be rewound");
    // The reader reports what it made at every block; plain text reports as it decodes.
    const RtfReader *reader = nullptr;
    qint64 reported = 0;
    ByteSource in(Stream, [&] {
        if (!Progress || !reader)
            return;
        const qint64 made = reader->made();
        if (made > reported) {
            Progress(made - reported);
            reported = made;
        }
    });
    auto onText = [&](qint64 n) {
        if (Progress && n > 0)
            Progress(n);
    };
    if (!in.lookahead(5).startsWith(QByteArrayView("{\\rtf"))) {
        TRtfDocument doc;
        doc[TRtfStory::Body] = PlainText(in, onText);
        return doc;
    }
    RtfReader rtf(in);
    reader = &rtf;
    TRtfDocument doc = rtf.run();
    reader = nullptr;
    if (Progress) {
        qint64 total = 0;
        for (const QString &s : doc.Stories)
            total += s.size();
        if (total > reported)
            Progress(total - reported);
    }
    return doc;
}

QString RtfBytesToPlainText(QByteArrayView Bytes)
{
    return std::move(RtfBytesToStories(Bytes)[TRtfStory::Body]);
}

QString RtfToPlainText(QIODevice &Stream)
{
    return std::move(RtfToStories(Stream)[TRtfStory::Body]);
}

void ReleaseRichEditConverter() {}

} // namespace qv
