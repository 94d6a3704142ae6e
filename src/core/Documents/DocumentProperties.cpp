#include "core/Documents/DocumentProperties.h"

#include "core/Documents/OfficePackage.h"
#include "core/Documents/XmlEngine.h"

#include <QList>

#include <iterator>

namespace qv {

namespace {

// The number spelt by the count decimal digits of s from the 0-based position at, or -1.
int Digits(const QString &s, qsizetype at, qsizetype count)
{
    // A text that ends too soon fails here: "2024-05-06" has 10 characters, the hour needs 11 + 2
    // = 13, so a date alone gives a null date-time.
    if (at + count > s.size())
        return -1;
    int v = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

int32_t ReadPropertyNumber(const QString &s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QDateTime ReadW3CDateTime(const QString &text)
{
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return QDateTime();
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits lets through any digits, such as month 13; the calendar and clock ranges are checked
    // here.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

void TPropertyField::Store(const QString &value, Info &info) const
{
    // Each constructor sets just one of the three pointers, so one branch applies.
    if (m_text)
        info.*m_text = value;
    else if (m_date)
        info.*m_date = ReadW3CDateTime(value);
    else if (m_number)
        info.*m_number = m_read(value);
}

void FillProperties(std::span<const TPropertyField> fields,
                    const std::function<const TSMXMLItem *(const QString &tag)> &find,
                    TSMWordSummaryInformation &info)
{
    for (const TPropertyField &field : fields) {
        const TSMXMLItem *item = find(QString::fromLatin1(field.Tag()));
        field.Store(item ? item->GetTagValue() : QString(), info);
    }
}

TPropertiesPart::TPropertiesPart(const QByteArray &bytes, const QString &rootTag)
{
    if (bytes.isEmpty())
        return;
    m_engine = std::make_unique<TSMXMLEngine>();
    m_engine->MaxItems = kMaxItems;
    m_engine->LoadFromBytes(bytes);
    m_root = m_engine->GetItemByTag(nullptr, rootTag);
}

// Defined here because unique_ptr needs the complete TSMXMLEngine to delete it, and the header
// only declares that class.
TPropertiesPart::~TPropertiesPart() = default;

TSMXMLItem *TPropertiesPart::Find(const QString &tag) const
{
    return m_root ? m_engine->GetItemByTag(m_root, tag) : nullptr;
}

void TPropertiesPart::Fill(std::span<const TPropertyField> fields, TSMWordSummaryInformation &info) const
{
    FillProperties(
        fields, [this](const QString &tag) { return Find(tag); }, info);
}

namespace {

QStringView LocalName(const QString &tag)
{
    return QStringView(tag).sliced(tag.indexOf(QLatin1Char(':')) + 1);
}

// Each child element of the part's element whose local name is rootName; the part is parsed
// whole by engine (which keeps the items) within the bound of a properties part.
template <typename Visit>
void ForEachProperty(TSMXMLEngine &engine, const QByteArray &bytes, QStringView rootName, Visit &&visit)
{
    if (bytes.isEmpty())
        return;
    engine.MaxItems = TPropertiesPart::kMaxItems;
    engine.LoadFromBytes(AsUnicodePart(bytes));
    // The root is the declaration or the part's element; the properties element is one of them.
    TSMXMLItem *root = engine.RootItem();
    if (LocalName(root->TagName) != rootName) {
        TSMXMLItem *found = nullptr;
        for (int i = 0; i < root->Items.Count() && !found; ++i) {
            if (LocalName(root->Items[i]->TagName) == rootName)
                found = root->Items[i];
        }
        root = found;
    }
    if (!root)
        return;
    for (int i = 0; i < root->Items.Count(); ++i) {
        if (root->Items[i]->Kind == ikProperty)
            visit(*root->Items[i]);
    }
}

void AddValue(const TSMXMLItem &item, QStringList &out)
{
    const QString text = DecodeXmlText(item.Value.toString()).trimmed();
    if (!text.isEmpty())
        out.append(text);
}

} // namespace

QStringList PackagePropertyTexts(const QByteArray &core, const QByteArray &app, const QByteArray &custom)
{
    static const char16_t *const kCore[] = {u"title",       u"subject",        u"creator",  u"keywords",
                                            u"description", u"lastModifiedBy", u"category", u"contentStatus",
                                            u"identifier",  u"version"};
    static const char16_t *const kApp[] = {u"Company", u"Manager", u"HyperlinkBase"};
    QStringList out;
    // Each kind in the order of the table, whatever the order of the part; the first element
    // of a name counts.
    auto collect = [&out](const QByteArray &bytes, QStringView root, auto &table) {
        QList<const TSMXMLItem *> found(std::size(table), nullptr);
        TSMXMLEngine engine;
        ForEachProperty(engine, bytes, root, [&](const TSMXMLItem &item) {
            for (size_t i = 0; i < std::size(table); ++i) {
                if (!found[i] && LocalName(item.TagName) == QStringView(table[i]))
                    found[i] = &item;
            }
        });
        for (const TSMXMLItem *item : found) {
            if (item)
                AddValue(*item, out);
        }
    };
    collect(core, u"coreProperties", kCore);
    collect(app, u"Properties", kApp);
    // Custom properties: <property name="..."><vt:lpwstr>value</vt:lpwstr></property>.
    TSMXMLEngine engine;
    ForEachProperty(engine, custom, u"Properties", [&](const TSMXMLItem &property) {
        if (LocalName(property.TagName) != u"property")
            return;
        for (int i = 0; i < property.Items.Count(); ++i) {
            if (property.Items[i]->Kind == ikProperty)
                AddValue(*property.Items[i], out);
        }
    });
    return out;
}

} // namespace qv
