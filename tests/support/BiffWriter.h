#pragma once
// A small writer of Excel workbook streams for tests: records of the globals and of each sheet,
// the sheets' BOUNDSHEET records with their offsets filled in, and the stream put into a
// compound file as "Workbook" (BIFF8) or "Book" (BIFF5).

#include "CfbWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstring>

namespace qvtest {

inline QByteArray LE16(uint32_t v)
{
    QByteArray b;
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    return b;
}

inline QByteArray LE32(uint32_t v)
{
    return LE16(v & 0xFFFF) + LE16(v >> 16);
}

inline QByteArray LEDouble(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return LE32(uint32_t(bits)) + LE32(uint32_t(bits >> 32));
}

inline QByteArray Record(uint16_t type, const QByteArray &data)
{
    return LE16(type) + LE16(uint32_t(data.size())) + data;
}

// Row, column, cell format: the start of every cell record.
inline QByteArray CellHead(int row, int col, int xf)
{
    return LE16(uint32_t(row)) + LE16(uint32_t(col)) + LE16(uint32_t(xf));
}

// A BIFF8 string: a 16-bit (or 8-bit) count, a flags byte, the characters compressed (one
// byte each) when they all fit, else UTF-16LE.
inline QByteArray Biff8String(const QString &s, bool countIsByte = false)
{
    bool wide = false;
    for (QChar c : s)
        wide = wide || c.unicode() > 0xFF;
    QByteArray out = countIsByte ? QByteArray(1, char(s.size())) : LE16(uint32_t(s.size()));
    out.append(char(wide ? 1 : 0));
    for (QChar c : s)
        out += wide ? LE16(c.unicode()) : QByteArray(1, char(c.unicode()));
    return out;
}

inline uint32_t RkInteger(int32_t v, bool x100 = false)
{
    return (uint32_t(v) << 2) | 2u | (x100 ? 1u : 0u);
}

inline uint32_t RkDouble(double d, bool x100 = false)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return (uint32_t(bits >> 32) & 0xFFFFFFFCu) | (x100 ? 1u : 0u);
}

namespace biff {
constexpr uint16_t Formula = 0x0006, Eof = 0x000A, DateMode = 0x0022, FilePass = 0x002F, Continue = 0x003C,
                   CodePage = 0x0042, BoundSheet = 0x0085, MulRk = 0x00BD, MulBlank = 0x00BE, Xf = 0x00E0,
                   Sst = 0x00FC, LabelSst = 0x00FD, Dimensions = 0x0200, Blank = 0x0201, Number = 0x0203,
                   Label = 0x0204, BoolErr = 0x0205, String = 0x0207, Array = 0x0221, Rk = 0x027E,
                   Format = 0x041E, ShrFmla = 0x04BC, Bof = 0x0809;
}

struct BiffSheet {
    QString name;
    QByteArray records; // between the sheet's BOF and EOF
    int type = 0;       // BOUNDSHEET sheet type: 0 worksheet, 2 chart
};

class BiffBook {
public:
    explicit BiffBook(int biff = 8) : m_biff(biff) {}

    QByteArray globals; // between the globals' BOF and the BOUNDSHEET records
    QList<BiffSheet> sheets;

    // An XF record using number format fmt.
    QByteArray Xf(int fmt) const { return Record(biff::Xf, LE16(0) + LE16(uint32_t(fmt)) + QByteArray(m_biff == 8 ? 16 : 12, '\0')); }
    // A FORMAT record.
    QByteArray Format(int index, const QString &text, const char *codec8bit = nullptr) const
    {
        if (m_biff == 8)
            return Record(biff::Format, LE16(uint32_t(index)) + Biff8String(text));
        Q_UNUSED(codec8bit);
        return Record(biff::Format, LE16(uint32_t(index)) + QByteArray(1, char(text.size())) + text.toLatin1());
    }

    QByteArray Stream() const
    {
        auto bof = [&](int dt) {
            return Record(biff::Bof, LE16(m_biff == 8 ? 0x0600 : 0x0500) + LE16(uint32_t(dt)) +
                                         QByteArray(m_biff == 8 ? 12 : 4, '\0'));
        };
        auto boundSheets = [&](const QList<uint32_t> &offsets) {
            QByteArray out;
            for (int i = 0; i < sheets.size(); ++i) {
                QByteArray name = m_biff == 8 ? Biff8String(sheets[i].name, true)
                                              : QByteArray(1, char(sheetNameBytes(i).size())) + sheetNameBytes(i);
                out += Record(biff::BoundSheet,
                              LE32(offsets.value(i)) + QByteArray(1, 0) + QByteArray(1, char(sheets[i].type)) + name);
            }
            return out;
        };
        const QByteArray head = bof(5) + globals;
        const qsizetype fixed = head.size() + boundSheets(QList<uint32_t>(sheets.size(), 0)).size() + 4;
        QList<uint32_t> offsets;
        QByteArray bodies;
        for (const BiffSheet &s : sheets) {
            offsets << uint32_t(fixed + bodies.size());
            bodies += bof(s.type == 2 ? 0x20 : 0x10) + s.records + Record(biff::Eof, {});
        }
        return head + boundSheets(offsets) + Record(biff::Eof, {}) + bodies;
    }

    QByteArray File() const
    {
        return BuildCfb({{m_biff == 8 ? QStringLiteral("Workbook") : QStringLiteral("Book"), false, Stream()}})
            .bytes;
    }

    // BIFF5 sheet names as bytes, already in the workbook's code page.
    QList<QByteArray> biff5Names;

private:
    QByteArray sheetNameBytes(int i) const
    {
        return i < biff5Names.size() ? biff5Names[i] : sheets[i].name.toLatin1();
    }
    int m_biff;
};

} // namespace qvtest
