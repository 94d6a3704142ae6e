#include "core/Documents/PdfStories.h"

#include "core/Scan/ScanBudget.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace qv {

namespace {

constexpr qsizetype kMaxXmpBytes = 16 << 20;

QString Clean(QString s)
{
    s.remove(QChar(u'\0'));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return s.trimmed();
}

} // namespace

TPdfStoryReader::TPdfStoryReader(TPdfResolver &resolver, TDecrypt decrypt)
    : m_resolver(resolver), m_decrypt(std::move(decrypt))
{
}

TPdfValue TPdfStoryReader::Follow(const TPdfValue &v, int &owner)
{
    if (v.IsRef()) {
        owner = v.RefNumber();
        if (m_seen.contains(owner))
            return {};
        m_seen.insert(owner);
        return m_resolver.Resolve(v);
    }
    return v;
}

QString TPdfStoryReader::Text(const TPdfValue &v, int owner)
{
    TPdfValue value = v;
    if (v.IsRef()) {
        owner = v.RefNumber();
        value = m_resolver.Resolve(v);
    }
    if (!value.IsString())
        return {};
    return Clean(pdf::TextString(m_decrypt(owner, value.Bytes())));
}

QStringList TPdfStoryReader::Annotations(const TPdfValue &page, int pageNumber)
{
    QStringList out;
    int owner = pageNumber;
    const TPdfValue annots = Follow(page.Get("Annots"), owner);
    for (int i = 0; i < annots.Size() && m_items < kMaxItems; ++i) {
        int annotOwner = owner;
        const TPdfValue a = Follow(annots.At(i), annotOwner);
        if (!a.IsDict())
            continue;
        ++m_items;
        TScanBudgetScope::ChargeEntry();
        const QByteArray subtype = m_resolver.Get(a, "Subtype").Bytes();
        if (subtype == "Widget" || subtype == "Popup" || subtype == "Link")
            continue; // field appearances, the windows of other notes, links: nothing to say
        const QString contents = Text(a.Get("Contents"), annotOwner);
        QString rich;
        const TPdfValue rc = a.Get("RC");
        if (rc.IsRef()) {
            const QByteArray stream = m_resolver.Stream(rc.RefNumber());
            rich = Clean(StripMarkup(pdf::TextString(stream)));
        } else
            rich = Clean(StripMarkup(Text(rc, annotOwner)));
        if (!contents.isEmpty())
            out << contents;
        if (!rich.isEmpty() && QString(rich).simplified() != QString(contents).simplified())
            out << rich;
    }
    return out;
}

void TPdfStoryReader::Field(const TPdfValue &v, int owner, int depth, QStringList &out)
{
    if (depth > kMaxDepth || ++m_items > kMaxItems)
        return;
    const TPdfValue field = Follow(v, owner);
    if (!field.IsDict())
        return;
    TScanBudgetScope::ChargeEntry();
    const TPdfValue value = m_resolver.Get(field, "V");
    const TPdfValue options = m_resolver.Get(field, "Opt");
    // The chosen values, each shown through its option's display text where it has one.
    auto shown = [&](const QString &chosen) {
        for (int i = 0; i < options.Size(); ++i) {
            const TPdfValue option = m_resolver.Resolve(options.At(i));
            if (option.IsArray() && option.Size() >= 2 && Text(option.At(0), owner) == chosen) {
                const QString display = Text(option.At(1), owner);
                return display.isEmpty() ? chosen : display;
            }
        }
        return chosen;
    };
    if (value.IsString()) {
        const QString t = Text(value, owner);
        if (!t.isEmpty())
            out << shown(t);
    } else if (value.IsArray()) {
        for (int i = 0; i < value.Size(); ++i)
            if (const QString t = Text(value.At(i), owner); !t.isEmpty())
                out << shown(t);
    }
    const TPdfValue kids = m_resolver.Get(field, "Kids");
    for (int i = 0; i < kids.Size(); ++i)
        Field(kids.At(i), owner, depth + 1, out);
}

QStringList TPdfStoryReader::FormFields(const TPdfValue &catalog, int catalogNumber)
{
    QStringList out;
    int owner = catalogNumber;
    const TPdfValue form = Follow(catalog.Get("AcroForm"), owner);
    int fieldsOwner = owner;
    const TPdfValue fields = Follow(form.Get("Fields"), fieldsOwner);
    for (int i = 0; i < fields.Size() && m_items < kMaxItems; ++i)
        Field(fields.At(i), fieldsOwner, 0, out);
    return out;
}

QStringList TPdfStoryReader::Outline(const TPdfValue &catalog, int catalogNumber)
{
    QStringList out;
    int owner = catalogNumber;
    const TPdfValue outlines = Follow(catalog.Get("Outlines"), owner);
    // Depth first, children after their parent; the siblings of a level along /Next.
    struct TPending {
        TPdfValue Item;
        int Owner;
        int Depth;
    };
    std::vector<TPending> stack;
    stack.push_back({outlines.Get("First"), owner, 0});
    while (!stack.empty() && m_items < kMaxItems) {
        TPending p = stack.back();
        stack.pop_back();
        int itemOwner = p.Owner;
        const TPdfValue item = Follow(p.Item, itemOwner);
        if (!item.IsDict())
            continue;
        ++m_items;
        TScanBudgetScope::ChargeEntry();
        if (const QString t = Text(item.Get("Title"), itemOwner); !t.isEmpty())
            out << t;
        // The sibling waits under the children.
        if (item.Has("Next"))
            stack.push_back({item.Get("Next"), itemOwner, p.Depth});
        if (item.Has("First") && p.Depth < kMaxDepth)
            stack.push_back({item.Get("First"), itemOwner, p.Depth + 1});
    }
    return out;
}

QString StripMarkup(const QString &xml)
{
    if (!xml.contains(u'<'))
        return xml;
    QXmlStreamReader r(xml);
    QString out;
    int count = 0;
    while (!r.atEnd() && ++count < 1000000) {
        r.readNext();
        if (r.isCharacters())
            out += r.text();
        else if (r.isEndElement()) {
            const QStringView n = r.name();
            if (n == u"p" || n == u"div" || n == u"br" || n == u"li")
                out += u'\n';
        }
    }
    if (r.hasError() && out.isEmpty()) {
        // Not well-formed: the text between the tags.
        static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        return QString(xml).replace(tags, QStringLiteral(" "));
    }
    return out;
}

QStringList XmpTexts(const QByteArray &xmp)
{
    static const QSet<QString> wanted{QStringLiteral("dc:title"),     QStringLiteral("dc:description"),
                                      QStringLiteral("dc:creator"),   QStringLiteral("dc:subject"),
                                      QStringLiteral("dc:rights"),    QStringLiteral("pdf:Keywords"),
                                      QStringLiteral("pdf:Producer"), QStringLiteral("xmp:CreatorTool"),
                                      QStringLiteral("pdf:Title"),    QStringLiteral("pdf:Author"),
                                      QStringLiteral("pdf:Subject"),  QStringLiteral("photoshop:Headline")};
    QStringList out;
    if (xmp.size() > kMaxXmpBytes)
        return out;
    QXmlStreamReader r(xmp);
    int inside = 0; // depth inside a wanted element
    QString text;
    int count = 0;
    auto add = [&](QString t) {
        t = Clean(t);
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    };
    while (!r.atEnd() && ++count < 1000000) {
        r.readNext();
        if (r.isStartElement()) {
            if (inside > 0)
                ++inside;
            else if (wanted.contains(r.qualifiedName().toString())) {
                inside = 1;
                text.clear();
            }
            for (const QXmlStreamAttribute &a : r.attributes())
                if (wanted.contains(a.qualifiedName().toString()))
                    add(a.value().toString());
        } else if (r.isCharacters() && inside > 0) {
            text += r.text();
            text += u' ';
        } else if (r.isEndElement() && inside > 0) {
            if (--inside == 0)
                add(text.simplified());
        }
    }
    return out;
}

} // namespace qv
