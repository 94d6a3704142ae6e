#include "core/Documents/PropertySet.h"

#include "platform/CodePage.h"

#include <QHash>
#include <QStringList>
#include <QTimeZone>

#include <cmath>
#include <cstring>

namespace qv {

namespace {

constexpr uint32_t kTypeInt32 = 3;
constexpr uint32_t kTypeString = 30;
constexpr uint32_t kTypeFileTime = 64;
// Property counts beyond this are damage: a set holds a few dozen.
constexpr uint32_t kMaxProperties = 4096;

class TBytes {
public:
    explicit TBytes(QByteArrayView b) : m_b(b) {}
    bool Has(uint64_t at, uint64_t size) const { return at <= uint64_t(m_b.size()) && size <= uint64_t(m_b.size()) - at; }
    uint16_t U16(uint64_t at) const
    {
        if (!Has(at, 2))
            return 0;
        const auto *p = reinterpret_cast<const uint8_t *>(m_b.data()) + at;
        return uint16_t(p[0] | (p[1] << 8));
    }
    uint32_t U32(uint64_t at) const
    {
        if (!Has(at, 4))
            return 0;
        const auto *p = reinterpret_cast<const uint8_t *>(m_b.data()) + at;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    uint64_t U64(uint64_t at) const { return uint64_t(U32(at)) | (uint64_t(U32(at + 4)) << 32); }
    QByteArrayView Slice(uint64_t at, uint64_t size) const { return m_b.sliced(qsizetype(at), qsizetype(size)); }
    qsizetype Size() const { return m_b.size(); }

private:
    QByteArrayView m_b;
};

// One decoded value: type tells which of the other members was filled, and the rest stay at their
// defaults.
struct TValue {
    uint32_t type = 0;
    int32_t number = 0;
    QString text;
    uint64_t time = 0;
};

// An id has a meaning only together with kind: 2 is the title in one set and the category in the
// other. The helpers compare the stored type before they write, and when an id occurs twice the
// later fitting entry wins.
void Assign(TSMWordSummaryInformation &info, TPropertySetKind kind, uint32_t id, const TValue &v)
{
    auto text = [&](QString &field) {
        if (v.type == kTypeString)
            field = v.text;
    };
    auto number = [&](int32_t &field) {
        if (v.type == kTypeInt32)
            field = v.number;
    };
    auto date = [&](QDateTime &field) {
        if (v.type == kTypeFileTime)
            field = FileTimeToLocal(v.time);
    };
    if (kind == TPropertySetKind::Summary) {
        switch (id) {
        case 2: text(info.Title); break;
        case 3: text(info.Subject); break;
        case 4: text(info.Author); break;
        case 5: text(info.Keywords); break;
        case 6: text(info.Comments); break;
        case 7: text(info.Template); break;
        case 8: text(info.LastAuthor); break;
        case 9: text(info.RevNumber); break;
        // A minute is 600,000,000 units, so 90 seconds (900,000,000) give 1. The cap is applied in
        // 64 bits, before the value is narrowed to int32_t.
        case 10:
            // The total editing time: a duration, in whole minutes.
            if (v.type == kTypeFileTime)
                info.EditTime = int32_t(qMin<uint64_t>(v.time / 600000000ull, INT32_MAX));
            else
                number(info.EditTime);
            break;
        case 11: date(info.LastPrinted); break;
        case 12: date(info.Created); break;
        case 13: date(info.LastSaved); break;
        case 14: number(info.PageCount); break;
        case 15: number(info.WordCount); break;
        case 16: number(info.CharCount); break;
        case 18: text(info.AppName); break;
        default: break;
        }
        return;
    }
    switch (id) {
    case 2: text(info.Category); break;
    case 3: text(info.PresentationTarget); break;
    case 4: number(info.ByteCount); break;
    case 5: number(info.LineCount); break;
    case 6: number(info.ParagraphCount); break;
    case 7: number(info.SlideCount); break;
    case 8: number(info.NoteCount); break;
    case 9: number(info.HiddenSlideCount); break;
    case 10: number(info.MMClipCount); break;
    case 14: text(info.Manager); break;
    case 15: text(info.Company); break;
    case 17: number(info.CharCount2); break;
    default: break;
    }
}

// Property types of the visible texts.
constexpr uint32_t kTypeInt16 = 2;
constexpr uint32_t kTypeDouble = 5;
constexpr uint32_t kTypeUInt32 = 19;
constexpr uint32_t kTypeWideString = 31;
constexpr uint32_t kPropertyCodePage = 1;
constexpr uint32_t kPropertyDictionary = 0;
// A text property longer than this is cut (a property set is a small stream).
constexpr uint32_t kMaxTextBytes = 1 << 20;

const char *StandardName(TPropertySetKind kind, uint32_t id)
{
    if (kind == TPropertySetKind::Summary) {
        switch (id) {
        case 2:
            return "Title";
        case 3:
            return "Subject";
        case 4:
            return "Author";
        case 5:
            return "Keywords";
        case 6:
            return "Comments";
        case 7:
            return "Template";
        case 8:
            return "Last saved by";
        default:
            return nullptr;
        }
    }
    switch (id) {
    case 2:
        return "Category";
    case 3:
        return "Presentation format";
    case 14:
        return "Manager";
    case 15:
        return "Company";
    case 26:
        return "Content type";
    case 27:
        return "Content status";
    case 28:
        return "Language";
    case 29:
        return "Document version";
    default:
        return nullptr;
    }
}

// 8-bit text of a section in its code page; 1200 marks UTF-16 (and is handled by the caller).
QString DecodeSectionText(QByteArrayView bytes, int codePage)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes = bytes.first(nul);
    if (codePage <= 0)
        return DecodeAnsi(bytes);
    if (codePage == 65001)
        return QString::fromUtf8(bytes);
    return DecodeCodePage(bytes, codePage);
}

QString DecodeWide(const TBytes &b, uint64_t at, uint32_t chars)
{
    QString out;
    for (uint32_t i = 0; i < chars && b.Has(at + 2 * uint64_t(i), 2); ++i) {
        const char16_t c = b.U16(at + 2 * uint64_t(i));
        if (c == 0)
            break;
        out.append(QChar(c));
    }
    return out;
}

// A value as text: strings, integers and reals; other types give a null string.
QString ValueText(const TBytes &b, uint64_t at, int codePage)
{
    if (!b.Has(at, 4))
        return QString();
    const uint32_t type = b.U32(at) & 0xFFFF;
    switch (type) {
    case kTypeInt16:
        return b.Has(at + 4, 2) ? QString::number(int16_t(b.U32(at + 4) & 0xFFFF)) : QString();
    case kTypeInt32:
        return b.Has(at + 4, 4) ? QString::number(int32_t(b.U32(at + 4))) : QString();
    case kTypeUInt32:
        return b.Has(at + 4, 4) ? QString::number(b.U32(at + 4)) : QString();
    case kTypeDouble: {
        if (!b.Has(at + 4, 8))
            return QString();
        const uint64_t bits = b.U64(at + 4);
        double v;
        static_assert(sizeof v == sizeof bits);
        std::memcpy(&v, &bits, sizeof v);
        return std::isfinite(v) ? QString::number(v, 'g', 15) : QString();
    }
    case kTypeString: {
        if (!b.Has(at + 4, 4))
            return QString();
        const uint32_t length = qMin(b.U32(at + 4), kMaxTextBytes);
        if (codePage == 1200)
            return DecodeWide(b, at + 8, length / 2);
        const uint64_t n = qMin<uint64_t>(length, b.Has(at + 8, 0) ? uint64_t(b.Size()) - (at + 8) : 0);
        return DecodeSectionText(b.Slice(at + 8, n), codePage);
    }
    case kTypeWideString: {
        if (!b.Has(at + 4, 4))
            return QString();
        return DecodeWide(b, at + 8, qMin(b.U32(at + 4), kMaxTextBytes / 2));
    }
    default:
        return QString();
    }
}

// The names of the user-defined properties: the dictionary (property 0) of a section.
QHash<uint32_t, QString> ReadDictionary(const TBytes &b, uint64_t at, int codePage)
{
    QHash<uint32_t, QString> names;
    if (!b.Has(at, 4))
        return names;
    const uint32_t count = qMin(b.U32(at), kMaxProperties);
    uint64_t p = at + 4;
    for (uint32_t i = 0; i < count && b.Has(p, 8); ++i) {
        const uint32_t id = b.U32(p);
        const uint32_t length = qMin(b.U32(p + 4), kMaxTextBytes);
        p += 8;
        QString name;
        if (codePage == 1200) {
            name = DecodeWide(b, p, length);
            // Unicode names are padded to a multiple of four bytes.
            p += (uint64_t(length) * 2 + 3) & ~uint64_t(3);
        } else {
            const uint64_t n = b.Has(p, length) ? length : (b.Has(p, 0) ? uint64_t(b.Size()) - p : 0);
            name = DecodeSectionText(b.Slice(p, n), codePage);
            p += length;
        }
        // Of names given to one identifier the first counts: a count that lies reads on into
        // bytes that are no names.
        if (!names.contains(id))
            names.insert(id, name);
    }
    return names;
}

void ReadSectionTexts(const TBytes &b, uint64_t section, TPropertySetKind kind, bool userDefined,
                      qsizetype &textChars, std::vector<TPropertyText> &out)
{
    if (!b.Has(section, 8))
        return;
    const uint32_t count = qMin(b.U32(section + 4), kMaxProperties);
    auto valueAt = [&](uint32_t i, uint32_t &id) -> uint64_t {
        const uint64_t entry = section + 8 + uint64_t(i) * 8;
        if (!b.Has(entry, 8))
            return UINT64_MAX;
        id = b.U32(entry);
        return section + b.U32(entry + 4);
    };
    // The code page first: the strings of the section are in it.
    int codePage = 0;
    uint64_t dictionary = UINT64_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        const uint64_t at = valueAt(i, id);
        if (at == UINT64_MAX)
            break;
        if (id == kPropertyCodePage && b.Has(at, 8) && (b.U32(at) & 0xFFFF) == kTypeInt16)
            codePage = int(b.U32(at + 4) & 0xFFFF);
        else if (id == kPropertyDictionary)
            dictionary = at;
    }
    const QHash<uint32_t, QString> names = userDefined && dictionary != UINT64_MAX
                                               ? ReadDictionary(b, dictionary, codePage)
                                               : QHash<uint32_t, QString>();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        const uint64_t at = valueAt(i, id);
        if (at == UINT64_MAX)
            break;
        if (id == kPropertyDictionary || id == kPropertyCodePage)
            continue;
        QString name;
        if (userDefined) {
            name = names.value(id);
            if (name.isEmpty())
                continue;
        } else {
            const char *standard = StandardName(kind, id);
            if (!standard || !b.Has(at, 4))
                continue;
            // Of the standard properties only the texts are shown as texts.
            const uint32_t type = b.U32(at) & 0xFFFF;
            if (type != kTypeString && type != kTypeWideString)
                continue;
            name = QString::fromLatin1(standard);
        }
        const QString value = ValueText(b, at, codePage);
        if (value.isEmpty())
            continue;
        // Values of a sound set do not overlap: texts longer together than the stream itself
        // are properties pointing at the same bytes again and again.
        textChars += value.size() + name.size();
        if (textChars > b.Size())
            return;
        out.push_back({name, value});
    }
}

} // namespace

std::vector<TPropertyText> ReadPropertyTexts(QByteArrayView stream, TPropertySetKind kind)
{
    std::vector<TPropertyText> out;
    const TBytes b(stream);
    if (!b.Has(0, 48))
        return out;
    // Up to two sections: the standard one, and in a DocumentSummaryInformation set the
    // user-defined properties. The first is read even where the count says none, as the
    // property fields are.
    qsizetype textChars = 0;
    const uint32_t sections = kind == TPropertySetKind::Summary ? 1 : qBound<uint32_t>(1, b.U32(24), 2);
    for (uint32_t s = 0; s < sections; ++s) {
        const uint64_t entry = 28 + uint64_t(s) * 20;
        if (!b.Has(entry, 20))
            break;
        const bool userDefined = kind == TPropertySetKind::DocumentSummary && s == 1;
        ReadSectionTexts(b, b.U32(entry + 16), kind, userDefined, textChars, out);
    }
    return out;
}

QStringList PropertyLines(const std::vector<TPropertyText> &properties)
{
    QStringList lines;
    for (const TPropertyText &p : properties) {
        if (!p.Value.trimmed().isEmpty())
            lines << p.Name + QStringLiteral(": ") + p.Value;
    }
    return lines;
}

QDateTime FileTimeToLocal(uint64_t fileTime)
{
    // 1980-01-01 and 2107-12-31 bound what a two-second time can hold.
    constexpr uint64_t kUnitsPerSecond = 10000000ull;
    constexpr uint64_t kUnixEpoch = 11644473600ull; // seconds from 1601 to 1970
    const uint64_t seconds = fileTime / kUnitsPerSecond;
    // Both numbers are unsigned, so an earlier time has to leave here; the subtraction below would
    // wrap to a huge value.
    if (seconds < kUnixEpoch)
        return QDateTime();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(seconds - kUnixEpoch), QTimeZone::utc()).toLocalTime();
    // The year is tested after the conversion, so near the limits the local time zone decides.
    if (local.date().year() < 1980 || local.date().year() > 2107)
        return QDateTime();
    const QTime t = local.time();
    // Clearing the lowest bit rounds an odd second down: 59 becomes 58.
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second() & ~1));
}

void ReadPropertySet(QByteArrayView stream, TPropertySetKind kind, TSMWordSummaryInformation &info)
{
    const TBytes b(stream);
    const uint64_t section = b.U32(44);
    if (!b.Has(section, 8))
        return;
    const uint32_t count = qMin(b.U32(section + 4), kMaxProperties);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = section + 8 + uint64_t(i) * 8;
        if (!b.Has(entry, 8))
            break;
        const uint32_t id = b.U32(entry);
        // Value offsets count from the start of the section, not of the stream. The sum is formed
        // in 64 bits and cannot wrap.
        const uint64_t at = section + b.U32(entry + 4);
        if (!b.Has(at, 4))
            continue;
        TValue v;
        v.type = b.U32(at);
        switch (v.type) {
        case kTypeInt32:
            if (!b.Has(at + 4, 4))
                continue;
            v.number = int32_t(b.U32(at + 4));
            break;
        case kTypeString: {
            if (!b.Has(at + 4, 4))
                continue;
            const uint32_t length = b.U32(at + 4);
            if (!b.Has(at + 8, length))
                continue;
            QByteArrayView bytes = b.Slice(at + 8, length);
            // The stored length may cover a terminator and padding; six bytes holding "Word" and
            // two NULs give "Word".
            const qsizetype nul = bytes.indexOf('\0');
            if (nul >= 0)
                bytes = bytes.first(nul);
            v.text = DecodeAnsi(bytes);
            break;
        }
        case kTypeFileTime:
            if (!b.Has(at + 4, 8))
                continue;
            v.time = b.U64(at + 4);
            break;
        default:
            // This continues the for loop, as do the failed checks above, so Assign sees only
            // fully read values of the three known types.
            continue;
        }
        Assign(info, kind, id, v);
    }
}

} // namespace qv
