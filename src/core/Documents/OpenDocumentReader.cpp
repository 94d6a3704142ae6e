/*
 * Turns an OpenDocument file, a ZIP package or one flat XML file, into the paragraphs of the main
 * text and of separate stories such as notes, comments, text boxes and headers. LoadFromStream
 * resets the state and picks ReadPackage or ReadFlat. When text is wanted, ParseReadingBody walks
 * and frees the children of the content element while the parse still runs, and ReadContent
 * finishes what was left open; master pages and metadata follow from their trees. Walk drives
 * Enter and Leave in pairs, and m_story tells Emit where the text goes.
 */
#include "core/Documents/OpenDocumentReader.h"

#include "core/Documents/DocumentProperties.h"
#include "core/Documents/XmlEngine.h"
#include "core/Documents/ZipContainer.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <limits>

namespace qv {

namespace {

// The value of the first node named name at most two levels below item (attributes are
// nodes of their own once split), quotes removed and entities replaced; empty if none.
QString NodeValue(const TSMXMLItem *item, const char *name)
{
    const TSMXMLItem *node = item ? item->GetChild(QString::fromLatin1(name)) : nullptr;
    return node ? node->GetTagValue() : QString();
}

// Tells a node that is there with an empty value from one that is missing, which NodeValue cannot
// do.
bool HasNode(const TSMXMLItem *item, const char *name)
{
    return item && item->GetChild(QString::fromLatin1(name)) != nullptr;
}

// The leading decimal digits of s (after blanks) as a number, 0 when there are none.
int LeadingNumber(QStringView s)
{
    s = s.trimmed();
    int v = 0;
    for (QChar ch : s) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            break;
        // Another digit is taken only while v is at most 214748363, so v * 10 + 9 stays at or
        // below 2147483639 and fits an int. Of a longer number the digits read so far are kept.
        if (v > (std::numeric_limits<int>::max() - 9) / 10)
            break;
        v = v * 10 + (ch.unicode() - u'0');
    }
    return v;
}

// "#rrggbb" as 0xRRGGBB; anything else keeps the fallback.
uint32_t ReadColor(const QString &s, uint32_t fallback)
{
    // A colour given as a word, such as "transparent", fails this test and leaves the caller's
    // default in place.
    if (s.size() != 7 || s[0] != QLatin1Char('#'))
        return fallback;
    bool ok = false;
    const uint v = QStringView(s).sliced(1).toUInt(&ok, 16);
    return ok ? uint32_t(v) : fallback;
}

QString WriteColor(uint32_t c)
{
    // The mask drops the top byte and the padding keeps six digits: 0xFF is written as "#0000ff".
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// "rect(1cm, 2cm, 3cm, 4cm)": the leading numbers of the four parts.
TOOClipRect ReadClip(const QString &s)
{
    TOOClipRect r;
    const qsizetype open = s.indexOf(QLatin1String("rect("));
    if (open < 0)
        return r;
    qsizetype close = s.indexOf(QLatin1Char(')'), open);
    if (close < 0)
        close = s.size();
    // The 5 is the length of "rect(". When the ")" is missing, the rest of the string is taken.
    const QStringView inner = QStringView(s).sliced(open + 5, close - open - 5);
    const auto parts = inner.split(QLatin1Char(','));
    // Filled purely by position. With fewer than four parts the other fields keep their initial
    // values, and further parts are ignored. LeadingNumber stops at the point, so "1.5cm" counts
    // as 1.
    int *fields[] = {&r.Left, &r.Top, &r.Width, &r.Height};
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i)
        *fields[i] = LeadingNumber(parts[i]);
    return r;
}

const QString kTooManyElements = QStringLiteral("The document holds more elements than are read.");

// Whether the bytes begin like an XML document (a flat OpenDocument file) rather than a
// package: a byte-order mark or blanks, then "<".
bool LooksLikeXml(const QByteArray &head)
{
    // A UTF-16 mark settles it alone, as the single-byte test for "<" below does not fit two-byte
    // characters. A ZIP package begins with "PK" and ends up as false.
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return true;
    qsizetype i = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    return i < head.size() && head[i] == '<';
}

// The tree of one XML part as the walk reads it: attributes as nodes, the text after every
// element kept.
void ParseTree(TSMXMLEngine &engine, QByteArray bytes)
{
    // Both switches steer the parse and have to be set before the load. The rest of the code
    // depends on them: NodeValue finds attributes as child nodes, and ParagraphText reads the text
    // after an element from TailValue.
    engine.AttributesAutoProcess = true;
    engine.KeepTailText = true;
    engine.LoadFromBytes(std::move(bytes));
}

// Character data as XML defines it: the five named entities and numeric character references
// replaced, anything else left as written.
QString DecodeXmlText(const QString &raw)
{
    // Local to this file and separate from the DecodeXmlText of OfficePackage.cpp, which takes a
    // QStringView; a change to one does not reach the other.
    if (!raw.contains(QLatin1Char('&')))
        return raw;
    QString out;
    out.reserve(raw.size());
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = raw[i];
        if (c != QLatin1Char('&')) {
            out += c;
            continue;
        }
        // A reference is short: its ";" is looked for among the next few characters only.
        const qsizetype semi =
            QStringView(raw).sliced(i + 1, std::min<qsizetype>(n - i - 1, 10)).indexOf(u';');
        if (semi < 0) {
            out += c;
            continue;
        }
        // semi counts from the character after the "&", so it is also the length of the name. For
        // "&;" the name is empty, code stays 0 and the "&" is written as it stands.
        const QStringView name = QStringView(raw).sliced(i + 1, semi);
        char32_t code = 0;
        if (name == u"amp")
            code = '&';
        else if (name == u"lt")
            code = '<';
        else if (name == u"gt")
            code = '>';
        else if (name == u"quot")
            code = '"';
        else if (name == u"apos")
            code = '\'';
        else if (name.startsWith(u'#') && name.size() > 1) {
            bool ok = false;
            const uint v = (name[1] == u'x' || name[1] == u'X') ? name.sliced(2).toUInt(&ok, 16)
                                                                : name.sliced(1).toUInt(&ok, 10);
            // Zero, surrogate halves and values past U+10FFFF name no XML character; such a
            // reference stays as written.
            if (ok && v > 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF))
                code = char32_t(v);
        }
        if (code == 0) {
            out += c;
            continue;
        }
        // Goes through UCS-4 because a character above U+FFFF needs two UTF-16 units.
        out += QString::fromUcs4(&code, 1);
        // Stops on the ";", and the loop's own step passes it: for "&lt;" semi is 2, so i moves on
        // by 3 and then by 1.
        i += semi + 1;
    }
    return out;
}

bool IsParagraph(QStringView name)
{
    return name == u"text:p" || name == u"text:h";
}

// Elements inside a paragraph whose content is not the paragraph's text: notes, comments,
// drawings (frames, text boxes, shapes, their links and groups) and anything that holds
// paragraphs of its own.
bool IsInlineElement(QStringView name)
{
    if (name.startsWith(u"draw:") || name.startsWith(u"dr3d:") || name.startsWith(u"table:") ||
        name.startsWith(u"presentation:") || name.startsWith(u"office:") || name.startsWith(u"officeooo:") ||
        name.startsWith(u"form:"))
        return false;
    // Whatever is not listed counts as inline, so the text of text:span, text:a or an element
    // unknown here still becomes part of the paragraph. What is listed is left to Walk, which
    // visits the paragraph's children after its text was written.
    return !(IsParagraph(name) || name == u"text:note" || name == u"text:list" || name == u"text:section" ||
             name == u"text:tracked-changes");
}

// Elements the walk leaves out with everything in them: tracked changes (their deletions are
// read where they were made), who made a change, a note's citation mark, and the templates of
// generated indexes (their bodies are read).
bool IsSkippedElement(QStringView name)
{
    return name == u"text:tracked-changes" || name == u"office:change-info" ||
           name == u"text:note-citation" || name == u"text:table-of-content-source" ||
           name == u"text:alphabetical-index-source" || name == u"text:illustration-index-source" ||
           name == u"text:table-index-source" || name == u"text:object-index-source" ||
           name == u"text:user-index-source" || name == u"text:bibliography-source";
}

// Drawing elements that hold text of their own.
bool IsShapeWithText(QStringView name)
{
    // draw:frame is not in the list: entering a frame leaves the story as it is, and the text box
    // inside it makes the switch.
    static const char16_t *const kShapes[] = {
        u"draw:text-box",        u"draw:custom-shape", u"draw:rect",      u"draw:ellipse",
        u"draw:circle",          u"draw:polygon",      u"draw:polyline",  u"draw:path",
        u"draw:caption",         u"draw:line",         u"draw:connector", u"draw:measure",
        u"draw:regular-polygon",
    };
    for (const char16_t *shape : kShapes) {
        if (name == QStringView(shape))
            return true;
    }
    return false;
}

// Depth-first from root (itself first), the first item named tag without regard to case.
TSMXMLItem *FindItem(TSMXMLItem *root, const QString &tag)
{
    std::vector<TSMXMLItem *> stack{root};
    while (!stack.empty()) {
        TSMXMLItem *item = stack.back();
        stack.pop_back();
        if (item->TagName.compare(tag, Qt::CaseInsensitive) == 0)
            return item;
        // Children are pushed last to first, so the first child is popped first and the search
        // follows document order.
        for (int i = item->Items.Count() - 1; i >= 0; --i)
            stack.push_back(item->Items[i]);
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TOOStyles

TOOStyle *TOOStyles::Add(std::unique_ptr<TOOStyle> style)
{
    m_items.push_back(std::move(style));
    // The list keeps ownership. The style lives on the heap, so the pointer stays good when the
    // list grows and ends when the list drops the style.
    return m_items.back().get();
}

TOOStyle *TOOStyles::FindByStyleName(const QString &styleName) const
{
    // Names are compared with regard to case, and of equal names the first added is found.
    for (const auto &s : m_items) {
        if (s->StyleName == styleName)
            return s.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// TCustomOpenOfficeDocument

TCustomOpenOfficeDocument::TCustomOpenOfficeDocument(const QString &contentElement)
    : m_contentElement(contentElement)
{
}

// The walk's own state, such as m_story and the recorded deletions, is not reset here but in
// LoadFromStream.
void TCustomOpenOfficeDocument::ClearDocument()
{
    TMSWBaseDocument::ClearDocument();
    Styles.Clear();
    SummaryInformation.Clear();
}

// Whole minutes, with the seconds left over dropped: "PT1H30M45S" is 3600 + 1800 + 45 = 5445
// seconds, which gives 90. A duration that does not begin with "PT" gives 0.
int32_t TCustomOpenOfficeDocument::EditingMinutes(const QString &duration)
{
    if (!duration.startsWith(QLatin1String("PT")))
        return 0;
    // Each part is kept below a bound that no real duration reaches, so the sum cannot overflow.
    constexpr qint64 kCap = qint64(1) << 40;
    qint64 hours = 0, minutes = 0, seconds = 0, digits = 0;
    for (qsizetype i = 2; i < duration.size(); ++i) {
        const char16_t c = duration[i].unicode();
        if (c >= u'0' && c <= u'9') {
            // The cap is applied at each digit, so digits * 10 works on at most 2^40 and cannot
            // overflow 64 bits.
            digits = std::min(kCap, digits * 10 + (c - u'0'));
        } else if (c == u'H') {
            hours = digits;
            digits = 0;
        } else if (c == u'M') {
            minutes = digits;
            digits = 0;
        } else if (c == u'S') {
            seconds = digits;
            digits = 0;
        }
    }
    const qint64 total = hours * 3600 + minutes * 60 + seconds;
    return int32_t(std::min<qint64>(total / 60, std::numeric_limits<int32_t>::max()));
}

void TCustomOpenOfficeDocument::LoadFromFile(const QString &aFileName)
{
    TMSWBaseDocument::LoadFromFile(aFileName);
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDocumentError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    LoadFromStream(file);
}

void TCustomOpenOfficeDocument::LoadFromStream(QIODevice &stream)
{
    TMSWBaseDocument::LoadFromStream(stream); // ClearDocument
    // An earlier load that ended in an exception may have left these half used; a stale story or
    // paragraph depth would send the new text to the wrong place.
    m_story.clear();
    m_paragraphDepth = 0;
    m_deletions.clear();
    m_deletionOrder.clear();
    // When text is wanted, the prologue has to be the first text added and the epilogue the last,
    // since they enclose all that the readers write.
    const bool text = ParseItems.Contains(wpiText);
    if (text)
        AddText(GetTextPrologue(), Text());
    // A sequential stream cannot tell its size beforehand, so the flat branch tests the limit
    // again with every block.
    if (!stream.isSequential() && stream.size() > kMaxPackageSize)
        throw EDocumentError(QStringLiteral("The document is too large."));
    // peek leaves the position where it was, so whichever reader is chosen starts at the first
    // byte.
    if (LooksLikeXml(stream.peek(256))) {
        // Read in blocks: a stream of unknown length must not cost the largest size up front.
        QByteArray bytes;
        while (!stream.atEnd()) {
            const QByteArray block = stream.read(1024 * 1024);
            // Ends the loop when a read gives nothing although atEnd is still false, which would
            // otherwise repeat without end.
            if (block.isEmpty())
                break;
            if (bytes.size() + block.size() > kMaxPackageSize)
                throw EDocumentError(QStringLiteral("The document is too large."));
            bytes += block;
        }
        ReadFlat(std::move(bytes), text);
    } else {
        ReadPackage(stream, text);
    }
    if (text)
        AddText(GetTextEpilogue(), Text());
}

// The main text comes first, then headers and footers from styles.xml, then the properties from
// meta.xml. A part that comes back empty is passed over, and the others are still read.
void TCustomOpenOfficeDocument::ReadPackage(QIODevice &stream, bool text)
{
    TZipArchive zip;
    zip.LoadFromStream(stream);
    // A container cut short is noted, not refused: whatever members it still gives are read.
    if (!zip.Truncated().isEmpty())
        NoteIncomplete(zip.Truncated());
    if (text) {
        QByteArray content = zip.DecompressFileName(QStringLiteral("content.xml"));
        if (!content.isEmpty()) {
            // The engine lives in this block only, so the tree of content.xml is gone before
            // styles.xml is parsed.
            TSMXMLEngine engine;
            ParseReadingBody(engine, std::move(content), false);
            if (engine.IsTruncated())
                NoteIncomplete(kTooManyElements);
            ReadContent(engine);
        }
        if (m_readMasterPages) {
            QByteArray styles = zip.DecompressFileName(QStringLiteral("styles.xml"));
            if (!styles.isEmpty()) {
                TSMXMLEngine engine;
                ParseTree(engine, std::move(styles));
                if (engine.IsTruncated())
                    NoteIncomplete(kTooManyElements);
                ReadMasterPages(engine);
            }
        }
    }
    const bool summary = ParseItems.Contains(wpiSummaryInformation);
    // meta.xml serves two ends: the summary fields, and the Properties story that belongs to the
    // text. It is therefore read when either is wanted.
    if (summary || text) {
        const TPropertiesPart part(zip.DecompressFileName(QStringLiteral("meta.xml")),
                                   QStringLiteral("office:meta"));
        ReadMeta(part.Root(), summary, text);
    }
}

void TCustomOpenOfficeDocument::ReadFlat(QByteArray bytes, bool text)
{
    // One tree holds everything in a flat file. ReadMasterPages and ReadMeta search this same tree
    // after the body was read, which is why ParseReadingBody is told to keep the children they
    // need. Without text there is nothing to walk and a plain parse does.
    TSMXMLEngine engine;
    if (text)
        ParseReadingBody(engine, std::move(bytes), true);
    else
        ParseTree(engine, std::move(bytes));
    if (engine.IsTruncated())
        NoteIncomplete(kTooManyElements);
    if (text) {
        ReadContent(engine);
        ReadMasterPages(engine);
    }
    const bool summary = ParseItems.Contains(wpiSummaryInformation);
    if (summary || text)
        ReadMeta(engine.GetItemByTag(nullptr, QStringLiteral("office:meta")), summary, text);
}

// Walks the body during the parse. OnTag notices the body and the content element as they open;
// OnAfterTag receives each finished child of the content element, walks it and frees it. The
// engine stays usable afterwards for look-ups and for ReadContent, which has to follow to close
// the content element and place the remaining deletions.
void TCustomOpenOfficeDocument::ParseReadingBody(TSMXMLEngine &engine, QByteArray bytes, bool flat)
{
    m_bodyContent = nullptr;
    m_bodyBegun = false;
    m_bodyEntered = false;
    m_bodyWalked.clear();
    // Whether a walked child holds what is read from the tree once the parse is done (a flat
    // file's properties and master pages, wherever a damaged file put them): it stays.
    const auto holdsLaterParts = [](const TSMXMLItem *child) {
        std::vector<const TSMXMLItem *> stack{child};
        while (!stack.empty()) {
            const TSMXMLItem *item = stack.back();
            stack.pop_back();
            if (item->TagName.compare(QLatin1String("office:meta"), Qt::CaseInsensitive) == 0 ||
                item->TagName.compare(QLatin1String("office:master-styles"), Qt::CaseInsensitive) == 0)
                return true;
            for (int i = 0; i < item->Items.Count(); ++i)
                stack.push_back(item->Items[i]);
        }
        return false;
    };
    // The body is the first element of its name; the content element the first of its name
    // inside it. Each is met as it opens and known once it was made: the next event finds it
    // as the last child of the element it opened in.
    TSMXMLItem *body = nullptr;
    // The parents in which an element was just announced; they are set only until the next event
    // has looked the new node up.
    TSMXMLItem *bodyIn = nullptr, *contentIn = nullptr;
    bool bodyMet = false, contentMet = false;
    const auto lastChildNamed = [](TSMXMLItem *parent, const QString &name) -> TSMXMLItem * {
        // The name is checked again, so if the announced element did not become a node, some older
        // sibling is not mistaken for it.
        if (parent->Items.Count() == 0)
            return nullptr;
        TSMXMLItem *last = parent->Items[parent->Items.Count() - 1];
        return last->TagName.compare(name, Qt::CaseInsensitive) == 0 ? last : nullptr;
    };
    // Has to run first in both callbacks: only the next event can count on the new node being the
    // last child, as later ones may follow further siblings.
    const auto resolve = [&] {
        if (bodyIn)
            body = lastChildNamed(bodyIn, m_rootElement);
        if (contentIn)
            m_bodyContent = lastChildNamed(contentIn, m_contentElement);
        bodyIn = contentIn = nullptr;
    };
    // An item counts as inside itself, so a content element directly below the body qualifies.
    const auto inside = [](const TSMXMLItem *item, const TSMXMLItem *ancestor) {
        for (; item; item = item->ParentItem)
            if (item == ancestor)
                return true;
        return false;
    };
    engine.OnTag = [&](TSMXMLEngine *, TSMXMLItem *parent, const QString &name, const QString &,
                       const QString &, bool &) {
        resolve();
        if (!bodyMet && name.compare(m_rootElement, Qt::CaseInsensitive) == 0) {
            bodyMet = true;
            bodyIn = parent;
        } else if (!contentMet && body && name.compare(m_contentElement, Qt::CaseInsensitive) == 0 &&
                   inside(parent, body)) {
            contentMet = true;
            contentIn = parent;
        }
    };
    engine.OnAfterTag = [&](TSMXMLEngine *, TSMXMLItem *&node, bool &) {
        resolve();
        // Only direct children of the content element are handled. Deeper nodes stay in the tree
        // until their ancestor at that level closes, so a table or list is walked whole.
        if (!m_bodyContent || node->ParentItem != m_bodyContent)
            return;
        // Left until the first child closes, because styles and the opening of the content element
        // must be written ahead of any text, and the automatic styles stand before the body in the
        // file.
        if (!m_bodyBegun)
            BeginBody(engine);
        // Comes before the walk, so that deletions are on record when a later paragraph refers to
        // them by id. For any other element the call does nothing.
        ReadTrackedChanges(node);
        if (m_bodyEntered)
            WalkBodyChild(node);
        if (flat && holdsLaterParts(node)) {
            // A kept child is remembered as walked; otherwise ReadContent would find it in the
            // tree and write its text a second time.
            m_bodyWalked.insert(node);
            return;
        }
        // Freed right after the walk, so the tree grows with the largest child and not with the
        // whole body. The pointer is the engine's own and is cleared so that it does not go on
        // with a dead node.
        delete node;
        node = nullptr;
    };
    ParseTree(engine, std::move(bytes));
    // Needed when the content element was the last thing to open before the input ended, as no
    // further event came to look it up.
    resolve();
    // The callbacks hold references to local variables of this function, so they must be gone
    // before it returns.
    engine.OnTag = nullptr;
    engine.OnAfterTag = nullptr;
}

void TCustomOpenOfficeDocument::BeginBody(TSMXMLEngine &engine)
{
    m_bodyBegun = true;
    // Plain text makes no use of styles, so they are collected for RTF and HTML only, and written
    // out for HTML only.
    if (TextFormating == tfRTF || TextFormating == tfHTML) {
        if (TSMXMLItem *automatic = engine.GetItemByTag(nullptr, QStringLiteral("office:automatic-styles")))
            ReadStyles(automatic);
        if (TextFormating == tfHTML)
            WriteStyles();
    }
    m_story.clear();
    // Enter may refuse the element, and there may be none at all. Then m_bodyEntered stays false:
    // no child is walked and ReadContent does not call Leave.
    m_bodyEntered = m_bodyContent && Enter(m_bodyContent);
}

// Does for a direct child of the content element what Walk does for deeper ones: it picks the
// child's story first, and keeps the current one if the child has none of its own.
void TCustomOpenOfficeDocument::WalkBodyChild(TSMXMLItem *child)
{
    if (child->Kind != ikProperty)
        return; // attributes and comments contribute nothing
    const char16_t *own = StoryOf(child->TagName, child);
    Walk(child, own ? QString::fromUtf16(own) : m_story);
}

void TCustomOpenOfficeDocument::ReadContent(TSMXMLEngine &engine)
{
    // The children of the content element closed during the parse were walked then; what the
    // part left open is walked now.
    if (!m_bodyBegun)
        BeginBody(engine);
    TSMXMLItem *content = m_bodyContent;
    // The pointer is taken over and cleared, since the node belongs to the engine and the member
    // must not outlive it.
    m_bodyContent = nullptr;
    if (!content)
        return;
    // Two passes: all deletions still left in the tree are recorded before any paragraph that
    // might refer to them is walked.
    if (m_bodyEntered) {
        for (int i = 0; i < content->Items.Count(); ++i)
            if (!m_bodyWalked.count(content->Items[i]))
                ReadTrackedChanges(content->Items[i]);
        for (int i = 0; i < content->Items.Count(); ++i)
            if (!m_bodyWalked.count(content->Items[i]))
                WalkBodyChild(content->Items[i]);
        // Closes the element that BeginBody entered, after the last of its children.
        Leave(content);
    }
    m_bodyWalked.clear();
    // Deletions whose place the walk did not meet are still text of the document.
    for (const QString &id : std::as_const(m_deletionOrder)) {
        // The walk erases each deletion it places, so whatever is still found was not written yet.
        // Going through m_deletionOrder gives them in the order of the file, and with m_story
        // empty again they land in the main text.
        const auto it = m_deletions.constFind(id);
        if (it != m_deletions.constEnd())
            Emit(*it);
    }
    m_deletions.clear();
    m_deletionOrder.clear();
}

void TCustomOpenOfficeDocument::ReadMasterPages(TSMXMLEngine &engine)
{
    // ReadFlat calls this without testing the switch, so it is tested here; ReadPackage tests it
    // beforehand to save inflating styles.xml.
    if (!m_readMasterPages)
        return;
    TSMXMLItem *masters = engine.GetItemByTag(nullptr, QStringLiteral("office:master-styles"));
    if (!masters)
        return;
    for (int i = 0; i < masters->Items.Count(); ++i) {
        TSMXMLItem *page = masters->Items[i];
        if (page->Kind != ikProperty || page->TagName != QLatin1String("style:master-page"))
            continue;
        for (int j = 0; j < page->Items.Count(); ++j) {
            TSMXMLItem *part = page->Items[j];
            if (part->Kind != ikProperty)
                continue;
            const QStringView name(part->TagName);
            // Every master page is read, so a header that two pages share is written twice. Other
            // children of a page are not visited.
            if (name == u"style:header" || name == u"style:header-left" || name == u"style:header-first")
                Walk(part, QString::fromUtf16(story::Headers));
            else if (name == u"style:footer" || name == u"style:footer-left" || name == u"style:footer-first")
                Walk(part, QString::fromUtf16(story::Footers));
        }
    }
}

void TCustomOpenOfficeDocument::ReadTrackedChanges(TSMXMLItem *changes)
{
    if (changes->Kind != ikProperty || changes->TagName != QLatin1String("text:tracked-changes"))
        return;
    {
        for (int j = 0; j < changes->Items.Count(); ++j) {
            TSMXMLItem *region = changes->Items[j];
            if (region->Kind != ikProperty || region->TagName != QLatin1String("text:changed-region"))
                continue;
            // The id is what a text:change mark in the body refers to; xml:id stands in when
            // text:id is missing or empty.
            QString id = NodeValue(region, "text:id");
            if (id.isEmpty())
                id = NodeValue(region, "xml:id");
            const TSMXMLItem *deletion = nullptr;
            for (int k = 0; k < region->Items.Count() && !deletion; ++k) {
                if (region->Items[k]->TagName == QLatin1String("text:deletion"))
                    deletion = region->Items[k];
            }
            // Without an id no mark could find the text, and a region without a deletion, such as
            // an insertion, already has its text in the body. Of equal ids the first is kept.
            if (id.isEmpty() || !deletion || m_deletions.contains(id))
                continue;
            // The paragraphs of the deletion, one line each; who deleted it and when is left out.
            QStringList lines;
            std::vector<std::pair<const TSMXMLItem *, int>> stack{{deletion, 0}};
            while (!stack.empty()) {
                // These are references into the stack, which push_back may move. That is why next
                // is advanced before the push, and neither is used after it.
                auto &[item, next] = stack.back();
                if (next >= item->Items.Count()) {
                    stack.pop_back();
                    continue;
                }
                const TSMXMLItem *child = item->Items[next++];
                if (child->Kind != ikProperty || child->TagName == QLatin1String("office:change-info"))
                    continue;
                // With false, a mark inside deleted text does not pull in another deletion, which
                // stays on record for its place in the body. Anything that is not a paragraph, a
                // list for instance, is searched for paragraphs.
                if (IsParagraph(child->TagName))
                    lines.append(ParagraphText(child, false));
                else
                    stack.push_back({child, 0});
            }
            m_deletions.insert(id, lines.join(QLatin1String("\r\n")));
            m_deletionOrder.append(id);
        }
    }
}

// Makes one entry per element, its class chosen by the style family. Name, family and parent are
// set for every kind at the end, and properties that are missing leave the defaults of the new
// object alone.
void TCustomOpenOfficeDocument::ReadStyles(TSMXMLItem *automaticStyles)
{
    for (int i = 0; i < automaticStyles->Items.Count(); ++i) {
        TSMXMLItem *e = automaticStyles->Items[i];
        if (e->Kind != ikProperty)
            continue;
        const QString family = NodeValue(e, "style:family");
        std::unique_ptr<TOOStyle> style;
        if (family == QLatin1String("text") || family == QLatin1String("paragraph")) {
            auto text = std::make_unique<TOOStyleText>();
            const TSMXMLItem *props = e->GetChild(QStringLiteral("style:text-properties"));
            if (props) {
                const QString align = NodeValue(props, "fo:text-align");
                // Only "center" and "end" are told apart; all other values, "start" and "justify"
                // among them, count as left.
                text->Alignment = align == QLatin1String("center") ? TOOAlignment::Centre
                                  : align == QLatin1String("end")  ? TOOAlignment::Right
                                                                   : TOOAlignment::Left;
                text->TextFont.Italic = NodeValue(props, "fo:font-style") == QLatin1String("italic");
                text->TextFont.Underline = HasNode(props, "fo:text-underline-style");
                text->TextFont.Bold = NodeValue(props, "fo:font-weight") == QLatin1String("bold");
                text->TextFont.Color = ReadColor(NodeValue(props, "fo:color"), text->TextFont.Color);
                text->Color = ReadColor(NodeValue(props, "fo:background-color"), text->Color);
                // Tested first because a missing size would read as 0 and overwrite the default.
                // "12pt" gives 12, and "10.5pt" gives 10.
                if (HasNode(props, "fo:font-size"))
                    text->TextFont.Size = LeadingNumber(NodeValue(props, "fo:font-size"));
            }
            style = std::move(text);
        } else if (family == QLatin1String("graphic")) {
            auto graphic = std::make_unique<TOOStyleGraphic>();
            if (const TSMXMLItem *props = e->GetChild(QStringLiteral("style:graphic-properties")))
                graphic->ClipRect = ReadClip(NodeValue(props, "fo:clip"));
            style = std::move(graphic);
        } else if (family.isEmpty() && e->TagName == QLatin1String("text:list-style")) {
            // A list style has no family and is known by its tag alone.
            style = std::make_unique<TOOStyleNumList>();
        } else {
            style = std::make_unique<TOOStyle>();
        }
        style->StyleName = NodeValue(e, "style:name");
        style->StyleFamily = family;
        style->StyleParent = NodeValue(e, "style:parent-style-name");
        Styles.Add(std::move(style));
    }
}

// The selectors are the style names that Enter puts into the class attributes of paragraphs and
// tables, so the two have to stay in step.
void TCustomOpenOfficeDocument::WriteStyles()
{
    const QString crlf = QStringLiteral("\r\n");
    AddText(QStringLiteral("<style type=\"text/css\">"), Text());
    for (int i = 0; i < Styles.Count(); ++i) {
        const TOOStyle *s = Styles.Item(i);
        QString rule = QLatin1Char('.') + s->StyleName + QStringLiteral(" { font-family: ") + s->StyleFamily +
                       QLatin1Char(';');
        // Only text and paragraph styles carry these properties; the rule of any other style
        // closes straight away.
        if (const auto *t = dynamic_cast<const TOOStyleText *>(s)) {
            const char *align = t->Alignment == TOOAlignment::Right    ? "right"
                                : t->Alignment == TOOAlignment::Centre ? "center"
                                                                       : "left";
            rule += crlf + QStringLiteral("font-size: ") + QString::number(t->TextFont.Size) +
                    QStringLiteral("pt;") + QStringLiteral("color: ") + WriteColor(t->TextFont.Color) +
                    QLatin1Char(';') + crlf + QStringLiteral("background: ") + WriteColor(t->Color) +
                    QLatin1Char(';') + crlf + QStringLiteral("text-align: ") + QLatin1String(align) +
                    QLatin1Char(';');
            if (t->TextFont.Bold)
                rule += crlf + QStringLiteral("font-weight: bold;");
            if (t->TextFont.Italic)
                rule += crlf + QStringLiteral("font-style: italic;");
            if (t->TextFont.Underline)
                rule += crlf + QStringLiteral("text-decoration: underline;");
        }
        rule += QLatin1Char('}');
        AddText(rule, Text());
    }
    AddText(QStringLiteral("</style>"), Text());
}

void TCustomOpenOfficeDocument::Emit(const QString &text)
{
    // An empty story name means the main text. Empty strings are passed on there, so a blank
    // paragraph keeps its place.
    if (m_story.isEmpty())
        AddText(text, Text());
    else if (!text.isEmpty()) // a story holds only what has text
        AddStoryText(m_story, text);
}

// Whatever the handler returns is appended to the text. Without a handler the text goes out alone,
// even when it is empty.
void TCustomOpenOfficeDocument::AddWithSysChar(const QString &text, TSMWordSysChar sysChar)
{
    QString item = text;
    if (OnConvertSysChar) {
        QString result;
        OnConvertSysChar(this, sysChar, item, result);
        item += result;
    }
    Emit(item);
}

// Collects the text of one paragraph and of its inline elements. With expandChanges each deletion
// is put in at its mark and taken off the record, so it is written once. Notes, comments and
// drawings contribute only the text that follows them.
QString TCustomOpenOfficeDocument::ParagraphText(const TSMXMLItem *paragraph, bool expandChanges)
{
    QString out;
    // Runs of white space in the markup are one space, none at the paragraph's start; spaces,
    // tabs and breaks written as elements stand as they are.
    bool collapsed = false;
    auto addText = [&](const QString &raw) {
        if (raw.isEmpty())
            return;
        // Decoding comes first, so a blank written as a reference, such as "&#10;", collapses like
        // any other.
        const QString text = DecodeXmlText(raw);
        for (QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
                // out and collapsed carry over from one piece to the next, so blanks collapse
                // across element borders: "a " followed by " b" from a span gives "a b".
                if (!out.isEmpty() && !collapsed) {
                    out += QLatin1Char(' ');
                    collapsed = true;
                }
            } else if (c != 0x00AD) { // a soft hyphen shows only where the line breaks
                out += ch;
                collapsed = false;
            }
        }
    };
    // Clears collapsed, so a blank in the markup right after a tab or a run of spaces still counts
    // as one space.
    auto addLiteral = [&](QStringView text) {
        out += text;
        collapsed = false;
    };
    const QString lineBreak = TextFormating == tfHTML  ? QStringLiteral("<br>")
                              : TextFormating == tfRTF ? QStringLiteral("\\line ")
                                                       : QStringLiteral("\r\n");

    // Value is the text up to the first child; what follows a child is that child's tail. In
    // "a<text:span>b</text:span>c" the paragraph's value is "a", the span's value "b" and its tail
    // "c".
    addText(paragraph->Value.toString());
    // Depth-first over the inline elements; an element's tail follows its own content.
    std::vector<std::pair<const TSMXMLItem *, int>> stack{{paragraph, 0}};
    while (!stack.empty()) {
        auto &[item, next] = stack.back();
        if (next >= item->Items.Count()) {
            // Copied before the pop, which ends the life of item. The paragraph's own tail lies
            // outside it and is left out.
            const TSMXMLItem *done = item;
            stack.pop_back();
            if (done != paragraph)
                addText(done->TailValue);
            continue;
        }
        const TSMXMLItem *child = item->Items[next++];
        if (child->Kind == ikAttribute)
            continue;
        // Of the remaining kinds only CDATA gives content, taken literally with no decoding or
        // collapsing. The tail after any of them is still text of the paragraph.
        if (child->Kind != ikProperty) {
            if (child->Kind == ikCDATA)
                addLiteral(child->Value.toString());
            addText(child->TailValue);
            continue;
        }
        const QStringView name(child->TagName);
        if (name == u"text:s") {
            // A missing count means one space. The clamp turns 0 into 1 and keeps a huge count
            // from building a huge string.
            int count = 1;
            if (HasNode(child, "text:c"))
                count = std::clamp(LeadingNumber(NodeValue(child, "text:c")), 1, kMaxSpaceRun);
            addLiteral(QString(count, QLatin1Char(' ')));
        } else if (name == u"text:tab") {
            addLiteral(u"\t");
        } else if (name == u"text:line-break") {
            addLiteral(lineBreak);
        } else if (name == u"text:change") {
            if (expandChanges) {
                const QString id = NodeValue(child, "text:change-id");
                const auto it = m_deletions.find(id);
                // An id that is not on record, as with an insertion or a deletion already placed,
                // adds nothing.
                if (it != m_deletions.end()) {
                    addLiteral(*it);
                    m_deletions.erase(it);
                }
            }
        } else if (!IsInlineElement(name)) {
            // Notes, comments and drawings are read by the walk, each in its own story.
        } else {
            addText(child->Value.toString());
            // The tail has to come after the element's content, so it is added when the element is
            // popped; hence the continue past the line below.
            stack.push_back({child, 0});
            continue;
        }
        addText(child->TailValue);
    }
    return out;
}

// Writes what stands at the start of an element. True means its children are to be visited and
// Leave called later; after false neither may happen, or the paragraph depth and the HTML tags
// would no longer match.
bool TCustomOpenOfficeDocument::Enter(TSMXMLItem *e)
{
    const QStringView name(e->TagName);
    if (IsSkippedElement(name))
        return false;
    if (IsParagraph(name)) {
        // Raised only on the path that returns true, so the decrement in Leave balances it.
        ++m_paragraphDepth;
        QString text = ParagraphText(e, true);
        if (OnConvertSysChar) {
            QString ignored;
            // The handler is called for every paragraph, but its result is dropped here, unlike in
            // AddWithSysChar.
            OnConvertSysChar(this, scUnknown, text, ignored);
        }
        if (TextFormating == tfRTF) {
            text += QLatin1String("\\par ");
        } else if (TextFormating == tfHTML) {
            const TSMXMLItem *style = e->GetChild(QStringLiteral("text:style-name"));
            const QString open =
                style ? QStringLiteral("<p class=\"") + style->GetTagValue() + QStringLiteral("\">")
                      : QStringLiteral("<p>");
            text = open + text + QStringLiteral("</p>");
        }
        Emit(text);
        return true; // its notes, comments and frames are walked
    }
    if (name == u"text:change") {
        // A deletion between paragraphs; inside one its paragraph has taken it.
        if (m_paragraphDepth == 0) {
            const auto it = m_deletions.find(NodeValue(e, "text:change-id"));
            if (it != m_deletions.end()) {
                Emit(*it);
                m_deletions.erase(it);
            }
        }
        return false;
    }
    // Goes directly to its own story, whatever m_story is at this point.
    if (name == u"presentation:header-decl" || name == u"presentation:footer-decl") {
        // The header or footer text the slides show.
        const QString text = DecodeXmlText(e->Value.toString()).trimmed();
        if (!text.isEmpty())
            AddStoryText(
                QString::fromUtf16(name == u"presentation:header-decl" ? story::Headers : story::Footers),
                text);
        return false;
    }
    if (name == u"draw:image" && HasNode(e, "xlink:href")) {
        // An image is represented by its reference. The function goes on to return true, so
        // anything inside the image element is still visited.
        QString text = NodeValue(e, "xlink:href");
        if (OnConvertSysChar) {
            QString result;
            OnConvertSysChar(this, scIncludePicture, text, result);
            text += result;
        }
        if (TextFormating == tfRTF)
            text += QLatin1String("\\par ");
        else if (TextFormating == tfHTML)
            text = QStringLiteral("<img src=\"") + text + QStringLiteral("\"><br>");
        Emit(text);
    }
    // Each tag opened here has its closing counterpart in Leave and must be changed together with
    // it.
    if (TextFormating == tfHTML) {
        if (name == u"table:table") {
            const TSMXMLItem *style = e->GetChild(QStringLiteral("text:style-name"));
            Emit(style ? QStringLiteral("<table border=\"1\" class=\"") + style->GetTagValue() +
                             QStringLiteral("\">")
                       : QStringLiteral("<table border=\"1\">"));
        } else if (name == u"table:table-row") {
            Emit(QStringLiteral("  <tr>"));
        } else if (name == u"table:table-cell") {
            Emit(QStringLiteral("    <td>"));
        } else if (name == u"text:list") {
            Emit(QStringLiteral("<ul>"));
        } else if (name == u"text:list-item") {
            Emit(QStringLiteral("  <li>"));
        }
    }
    return true;
}

// Called after all children of an element that Enter accepted, while m_story is still that
// element's story.
void TCustomOpenOfficeDocument::Leave(TSMXMLItem *e)
{
    const QStringView name(e->TagName);
    const bool html = TextFormating == tfHTML;
    if (IsParagraph(name)) {
        --m_paragraphDepth;
    } else if (name == u"text:list-item") {
        if (html)
            Emit(QStringLiteral("  </li>"));
    } else if (name == u"text:list") {
        if (html)
            Emit(QStringLiteral("</ul>"));
    } else if (name == u"table:table-cell") {
        AddWithSysChar(html ? QStringLiteral("    </td>") : QString(), scColumnEnd);
    } else if (name == u"table:table-row") {
        AddWithSysChar(html ? QStringLiteral("  </tr>") : QString(), scColumnEnd);
    } else if (name == u"table:table") {
        if (html)
            Emit(QStringLiteral("</table>"));
    } else if (name == u"draw:page") {
        // The page mark follows all text of the page, notes included, since the children have been
        // walked by now.
        AddWithSysChar(QString(), scEndOfPage);
    }
}

void TCustomOpenOfficeDocument::Walk(TSMXMLItem *content, const QString &story)
{
    // Depth-first without recursion: each frame is an element, the next child to visit and
    // the story the walk wrote to before it.
    struct Frame {
        TSMXMLItem *item;
        int next;
        QString story;
    };
    const QString outer = m_story;
    m_story = story;
    std::vector<Frame> stack;
    // If the element itself is refused, the stack stays empty and only the outer story is
    // restored.
    if (Enter(content))
        stack.push_back({content, 0, m_story});
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next >= top.item->Items.Count()) {
            TSMXMLItem *done = top.item;
            // Leave runs before the story is put back, so a closing tag goes to the same story as
            // its opening one. The name is moved out first because the pop destroys the frame.
            const QString before = std::move(top.story);
            stack.pop_back();
            Leave(done);
            m_story = before;
            continue;
        }
        // next is advanced now because the push below may move the frames and leave top dangling.
        TSMXMLItem *child = top.item->Items[top.next++];
        if (child->Kind != ikProperty)
            continue; // attributes and comments contribute nothing
        QString before = m_story;
        if (const char16_t *own = StoryOf(child->TagName, child))
            m_story = QString::fromUtf16(own);
        if (!Enter(child)) {
            // A refused child may already have switched the story, so it is put back here too; no
            // frame exists that would do it later.
            m_story = std::move(before);
            continue;
        }
        stack.push_back({child, 0, std::move(before)});
    }
    m_story = outer;
}

// A null result means the element stays in the current story. The answer for shapes depends on
// m_story, so it has to be asked before the story is switched.
const char16_t *TCustomOpenOfficeDocument::StoryOf(QStringView name, const TSMXMLItem *e) const
{
    // Only the class "endnote" leads to the endnotes; a note with another class or none is a
    // footnote.
    if (name == u"text:note")
        return NodeValue(e, "text:note-class") == QLatin1String("endnote") ? story::Endnotes
                                                                           : story::Footnotes;
    if (name == u"office:annotation" || name == u"officeooo:annotation")
        return story::Comments;
    if (name == u"presentation:notes")
        return story::Notes;
    // Shapes switch only away from the main text: one inside a header or comment stays there. With
    // m_drawingsAreBody their text is the main text itself.
    if (!m_drawingsAreBody && m_story.isEmpty() && IsShapeWithText(name))
        return story::TextBoxes;
    return nullptr;
}

void TCustomOpenOfficeDocument::ReadMeta(TSMXMLItem *meta, bool summary, bool story)
{
    if (!meta)
        return;
    // Splits the attributes into nodes; NodeValue and GetChild see an attribute only after that,
    // which is why the elements below are treated the same way before they are read.
    meta->ProcessAttributes();
    const auto find = [meta](const QString &tag) -> TSMXMLItem * { return FindItem(meta, tag); };
    if (summary) {
        using S = TSMWordSummaryInformation;
        // The template sits between these two groups: splitting its attributes into nodes may
        // give the later look-ups something to find, so the order is kept.
        static const TPropertyField kBeforeTemplate[] = {
            {"meta:generator", &S::AppName}, {"dc:title", &S::Title},
            {"dc:subject", &S::Subject},     {"meta:initial-creator", &S::Author},
            {"meta:keyword", &S::Keywords},  {"dc:description", &S::Comments},
            {"dc:creator", &S::LastAuthor},
        };
        // The third value of an entry names the function that converts the text, so a duration of
        // "PT1H30M" is stored as 90.
        static const TPropertyField kAfterTemplate[] = {
            {"meta:creation-date", &S::Created},
            {"dc:date", &S::LastSaved},
            {"meta:editing-duration", &S::EditTime, EditingMinutes},
        };
        // Attributes of meta:document-statistic.
        static const TPropertyField kStatistics[] = {
            {"meta:page-count", &S::PageCount},
            {"meta:word-count", &S::WordCount},
            {"meta:character-count", &S::CharCount},
            {"meta:paragraph-count", &S::ParagraphCount},
            {"meta:non-whitespace-character-count", &S::CharCount2},
        };
        TSMWordSummaryInformation &s = SummaryInformation;
        FillProperties(kBeforeTemplate, find, s);
        if (TSMXMLItem *t = find(QStringLiteral("meta:template"))) {
            t->ProcessAttributes();
            s.Template = NodeValue(t, "xlink:title") + QLatin1Char(' ') + NodeValue(t, "xlink:href");
        }
        FillProperties(kAfterTemplate, find, s);
        if (TSMXMLItem *st = find(QStringLiteral("meta:document-statistic"))) {
            st->ProcessAttributes();
            // The counts are attributes, so they are looked up among the children of this one
            // element and not in the whole metadata.
            FillProperties(
                kStatistics, [st](const QString &tag) { return st->GetChild(tag); }, s);
        }
    }
    // The parameter does not get in the way of story::Properties below, as a name before "::" is
    // looked up among namespaces and types only.
    if (!story)
        return;
    // The properties a person reads in the document's properties window, one line each.
    const QString properties = QString::fromUtf16(story::Properties);
    // Goes through the elements in file order, so a property that occurs several times, such as a
    // keyword, gives a line each time.
    for (int i = 0; i < meta->Items.Count(); ++i) {
        TSMXMLItem *e = meta->Items[i];
        if (e->Kind != ikProperty)
            continue;
        const QStringView name(e->TagName);
        QString line;
        if (name == u"dc:title" || name == u"dc:subject" || name == u"dc:description" ||
            name == u"meta:keyword" || name == u"meta:initial-creator" || name == u"dc:creator") {
            line = DecodeXmlText(e->Value.toString()).trimmed();
        } else if (name == u"meta:user-defined") {
            e->ProcessAttributes();
            const QString value = DecodeXmlText(e->Value.toString()).trimmed();
            // A user-defined property is written as "name: value", for example "Status: Final";
            // one without a value gives no line.
            if (!value.isEmpty())
                line = NodeValue(e, "meta:name") + QStringLiteral(": ") + value;
        }
        if (!line.isEmpty())
            AddStoryText(properties, line);
    }
}

} // namespace qv
