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
        if (v > (std::numeric_limits<int>::max() - 9) / 10)
            break;
        v = v * 10 + (ch.unicode() - u'0');
    }
    return v;
}

// "#rrggbb" as 0xRRGGBB; anything else keeps the fallback.
uint32_t ReadColor(const QString &s, uint32_t fallback)
{
    if (s.size() != 7 || s[0] != QLatin1Char('#'))
        return fallback;
    bool ok = false;
    const uint v = QStringView(s).sliced(1).toUInt(&ok, 16);
    return ok ? uint32_t(v) : fallback;
}

QString WriteColor(uint32_t c)
{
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
    const QStringView inner = QStringView(s).sliced(open + 5, close - open - 5);
    const auto parts = inner.split(QLatin1Char(','));
    int *fields[] = {&r.Left, &r.Top, &r.Width, &r.Height};
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i)
        *fields[i] = LeadingNumber(parts[i]);
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TOOStyles

TOOStyle *TOOStyles::Add(std::unique_ptr<TOOStyle> style)
{
    m_items.push_back(std::move(style));
    return m_items.back().get();
}

TOOStyle *TOOStyles::FindByStyleName(const QString &styleName) const
{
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

void TCustomOpenOfficeDocument::ClearDocument()
{
    TMSWBaseDocument::ClearDocument();
    Styles.Clear();
    SummaryInformation.Clear();
}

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
    const bool text = ParseItems.Contains(wpiText);
    if (text)
        AddText(GetTextPrologue(), Text());
    if (!stream.isSequential() && stream.size() > kMaxPackageSize)
        throw EDocumentError(QStringLiteral("The document is too large."));
    TZipArchive zip;
    zip.LoadFromStream(stream);
    if (!zip.Truncated().isEmpty())
        NoteIncomplete(zip.Truncated());
    if (text)
        ReadContent(zip.DecompressFileName(QStringLiteral("content.xml")));
    if (ParseItems.Contains(wpiSummaryInformation))
        ReadMeta(zip.DecompressFileName(QStringLiteral("meta.xml")));
    if (text)
        AddText(GetTextEpilogue(), Text());
}

void TCustomOpenOfficeDocument::ReadContent(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    TSMXMLEngine engine;
    engine.AttributesAutoProcess = true;
    engine.LoadFromBytes(bytes);

    if (TextFormating == tfRTF || TextFormating == tfHTML) {
        if (TSMXMLItem *automatic = engine.GetItemByTag(nullptr, QStringLiteral("office:automatic-styles")))
            ReadStyles(automatic);
        if (TextFormating == tfHTML)
            WriteStyles();
    }
    TSMXMLItem *root = engine.GetItemByTag(nullptr, m_rootElement);
    if (!root)
        return;
    TSMXMLItem *content = engine.GetItemByTag(root, m_contentElement);
    if (!content)
        return;
    Walk(content);
}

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
                text->Alignment = align == QLatin1String("center") ? TOOAlignment::Centre
                                  : align == QLatin1String("end")  ? TOOAlignment::Right
                                                                   : TOOAlignment::Left;
                text->TextFont.Italic = NodeValue(props, "fo:font-style") == QLatin1String("italic");
                text->TextFont.Underline = HasNode(props, "fo:text-underline-style");
                text->TextFont.Bold = NodeValue(props, "fo:font-weight") == QLatin1String("bold");
                text->TextFont.Color = ReadColor(NodeValue(props, "fo:color"), text->TextFont.Color);
                text->Color = ReadColor(NodeValue(props, "fo:background-color"), text->Color);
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

void TCustomOpenOfficeDocument::WriteStyles()
{
    const QString crlf = QStringLiteral("\r\n");
    AddText(QStringLiteral("<style type=\"text/css\">"), Text());
    for (int i = 0; i < Styles.Count(); ++i) {
        const TOOStyle *s = Styles.Item(i);
        QString rule = QLatin1Char('.') + s->StyleName + QStringLiteral(" { font-family: ") + s->StyleFamily +
                       QLatin1Char(';');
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

void TCustomOpenOfficeDocument::AddWithSysChar(const QString &text, TSMWordSysChar sysChar)
{
    QString item = text;
    if (OnConvertSysChar) {
        QString result;
        OnConvertSysChar(this, sysChar, item, result);
        item += result;
    }
    AddText(item, Text());
}

void TCustomOpenOfficeDocument::Enter(TSMXMLItem *e)
{
    const QStringView name(e->TagName);
    if (name == u"text:p" || name == u"text:a" || name == u"text:span") {
        QString text = e->GetTagValue();
        if (OnConvertSysChar) {
            QString ignored;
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
        AddText(text, Text());
    } else if (name == u"draw:image" && HasNode(e, "xlink:href")) {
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
        AddText(text, Text());
    }
    if (TextFormating == tfHTML) {
        if (name == u"table:table") {
            const TSMXMLItem *style = e->GetChild(QStringLiteral("text:style-name"));
            AddText(style ? QStringLiteral("<table border=\"1\" class=\"") + style->GetTagValue() +
                                QStringLiteral("\">")
                          : QStringLiteral("<table border=\"1\">"),
                    Text());
        } else if (name == u"table:table-row") {
            AddText(QStringLiteral("  <tr>"), Text());
        } else if (name == u"table:table-cell") {
            AddText(QStringLiteral("    <td>"), Text());
        } else if (name == u"text:list") {
            AddText(QStringLiteral("<ul>"), Text());
        } else if (name == u"text:list-item") {
            AddText(QStringLiteral("  <li>"), Text());
        }
    }
}

void TCustomOpenOfficeDocument::Leave(TSMXMLItem *e)
{
    const QStringView name(e->TagName);
    const bool html = TextFormating == tfHTML;
    if (name == u"text:list-item") {
        if (html)
            AddText(QStringLiteral("  </li>"), Text());
    } else if (name == u"text:list") {
        if (html)
            AddText(QStringLiteral("</ul>"), Text());
    } else if (name == u"table:table-cell") {
        AddWithSysChar(html ? QStringLiteral("    </td>") : QString(), scColumnEnd);
    } else if (name == u"table:table-row") {
        AddWithSysChar(html ? QStringLiteral("  </tr>") : QString(), scColumnEnd);
    } else if (name == u"table:table") {
        if (html)
            AddText(QStringLiteral("</table>"), Text());
    } else if (name == u"draw:page") {
        AddWithSysChar(QString(), scEndOfPage);
    }
}

void TCustomOpenOfficeDocument::Walk(TSMXMLItem *content)
{
    // Depth-first without recursion: each frame is an element and the next child to visit.
    struct Frame {
        TSMXMLItem *item;
        int next;
    };
    std::vector<Frame> stack;
    Enter(content);
    stack.push_back({content, 0});
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next >= top.item->Items.Count()) {
            TSMXMLItem *done = top.item;
            stack.pop_back();
            Leave(done);
            continue;
        }
        TSMXMLItem *child = top.item->Items[top.next++];
        if (child->Kind == ikAttribute)
            continue; // attributes contribute nothing
        if (!m_skippedElement.isEmpty() && child->TagName == m_skippedElement)
            continue;
        Enter(child);
        stack.push_back({child, 0});
    }
}

void TCustomOpenOfficeDocument::ReadMeta(const QByteArray &bytes)
{
    using S = TSMWordSummaryInformation;
    // The template sits between these two groups: splitting its attributes into nodes may
    // give the later look-ups something to find, so the order is kept.
    static const TPropertyField kBeforeTemplate[] = {
        {"meta:generator", &S::AppName}, {"dc:title", &S::Title},
        {"dc:subject", &S::Subject},     {"meta:initial-creator", &S::Author},
        {"meta:keyword", &S::Keywords},  {"dc:description", &S::Comments},
        {"dc:creator", &S::LastAuthor},
    };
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
    const TPropertiesPart part(bytes, QStringLiteral("office:meta"));
    TSMXMLItem *meta = part.Root();
    if (!meta)
        return;
    meta->ProcessAttributes();
    TSMWordSummaryInformation &s = SummaryInformation;
    part.Fill(kBeforeTemplate, s);
    if (TSMXMLItem *t = part.Find(QStringLiteral("meta:template"))) {
        t->ProcessAttributes();
        s.Template = NodeValue(t, "xlink:title") + QLatin1Char(' ') + NodeValue(t, "xlink:href");
    }
    part.Fill(kAfterTemplate, s);
    if (TSMXMLItem *st = part.Find(QStringLiteral("meta:document-statistic"))) {
        st->ProcessAttributes();
        FillProperties(
            kStatistics, [st](const QString &tag) { return st->GetChild(tag); }, s);
    }
}

} // namespace qv
