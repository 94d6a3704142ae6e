/*
 * Turns the bytes of a property-set stream into fields of a summary record. ReadPropertySet walks
 * the section's table of id and offset pairs, decodes the value a pair points at into a TValue and
 * hands it to Assign, which picks the field from the set's kind and the id. TBytes does the
 * little-endian reads, and FileTimeToLocal converts the times. Nothing is reported to the caller:
 * an entry that cannot be read, or whose type does not fit, is passed over and its field keeps
 * what it held before the call.
 */
#include "core/Documents/PropertySet.h"

#include "platform/CodePage.h"

#include <QTimeZone>

namespace qv {

namespace {

constexpr uint32_t kTypeInt32 = 3;
constexpr uint32_t kTypeString = 30;
constexpr uint32_t kTypeFileTime = 64;
// Property counts beyond this are damage: a set holds a few dozen.
constexpr uint32_t kMaxProperties = 4096;

// A view of bytes it does not own, so the stream's memory must outlive it. An integer read outside
// the view gives 0, the same as a stored 0; code that must tell the two apart asks Has first.
class TBytes {
public:
    explicit TBytes(QByteArrayView b) : m_b(b) {}
    // The subtraction runs only once at is known to lie within the view, so it cannot wrap, and at
    // + size is never formed. In 10 bytes, a read of 4 at 8 fails because 2 are left.
    bool Has(uint64_t at, uint64_t size) const { return at <= uint64_t(m_b.size()) && size <= uint64_t(m_b.size()) - at; }
    uint32_t U32(uint64_t at) const
    {
        if (!Has(at, 4))
            return 0;
        const auto *p = reinterpret_cast<const uint8_t *>(m_b.data()) + at;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    uint64_t U64(uint64_t at) const { return uint64_t(U32(at)) | (uint64_t(U32(at + 4)) << 32); }
    // Does no check of its own: sliced needs a range inside the view, so Has must have accepted
    // the same range before.
    QByteArrayView Slice(uint64_t at, uint64_t size) const { return m_b.sliced(qsizetype(at), qsizetype(size)); }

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

} // namespace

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
