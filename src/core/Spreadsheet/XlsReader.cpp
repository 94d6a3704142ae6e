#include "core/Spreadsheet/XlsReader.h"

#include "core/Documents/CompoundFile.h"
#include "core/Scan/ScanBudget.h"
#include "core/Documents/PropertySet.h"
#include "core/Spreadsheet/CellValues.h"
#include "core/Spreadsheet/HeaderFooterText.h"
#include "platform/CodePage.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// Record types.
constexpr uint16_t rtFormula = 0x0006;
constexpr uint16_t rtEof = 0x000A;
constexpr uint16_t rtDateMode = 0x0022;
constexpr uint16_t rtFilePass = 0x002F;
constexpr uint16_t rtContinue = 0x003C;
constexpr uint16_t rtCodePage = 0x0042;
constexpr uint16_t rtBoundSheet = 0x0085;
constexpr uint16_t rtMulRk = 0x00BD;
constexpr uint16_t rtMulBlank = 0x00BE;
constexpr uint16_t rtRString = 0x00D6;
constexpr uint16_t rtXf = 0x00E0;
constexpr uint16_t rtSst = 0x00FC;
constexpr uint16_t rtLabelSst = 0x00FD;
constexpr uint16_t rtDimensions = 0x0200;
constexpr uint16_t rtBlank = 0x0201;
constexpr uint16_t rtNumber = 0x0203;
constexpr uint16_t rtLabel = 0x0204;
constexpr uint16_t rtBoolErr = 0x0205;
constexpr uint16_t rtString = 0x0207;
constexpr uint16_t rtArray = 0x0221;
constexpr uint16_t rtTable = 0x0236;
constexpr uint16_t rtRk = 0x027E;
constexpr uint16_t rtFormat = 0x041E;
constexpr uint16_t rtShrFmla = 0x04BC;
constexpr uint16_t rtBof = 0x0809;
constexpr uint16_t rtHeader = 0x0014;
constexpr uint16_t rtFooter = 0x0015;
constexpr uint16_t rtNote = 0x001C;
constexpr uint16_t rtObj = 0x005D;
constexpr uint16_t rtTxo = 0x01B6;
constexpr uint16_t rtHeaderFooter = 0x089C;

// Object types of OBJ records whose text object is a cell's note.
constexpr uint16_t otNote = 0x19;

// Cell formats beyond this many are not read (the format allows 4050).
constexpr size_t kMaxXfs = 65536;
// Nested substreams (a chart inside a sheet) deeper than this end the sheet.
constexpr int kMaxSubstreamDepth = 16;

uint16_t U16(QByteArrayView d, qsizetype at)
{
    if (at < 0 || at + 2 > d.size())
        return 0;
    return uint16_t(uchar(d[at]) | (uchar(d[at + 1]) << 8));
}

uint32_t U32(QByteArrayView d, qsizetype at)
{
    if (at < 0 || at + 4 > d.size())
        return 0;
    return uint32_t(U16(d, at)) | (uint32_t(U16(d, at + 2)) << 16);
}

double F64(QByteArrayView d, qsizetype at)
{
    if (at < 0 || at + 8 > d.size())
        return 0;
    const uint64_t bits = uint64_t(U32(d, at)) | (uint64_t(U32(d, at + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double RkValue(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2); // a signed 30-bit integer
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

struct TRecord {
    uint16_t type = 0;
    QByteArrayView data;
};

// The records of the stream from a position on. A record whose length runs past the end of
// the stream keeps what is there.
class TRecordReader {
public:
    TRecordReader(const TSegmentedBytes &stream, qsizetype pos) : m_stream(stream), m_pos(pos) {}

    bool Next(TRecord &r)
    {
        if (m_pos < 0 || m_pos + 4 > m_stream.size())
            return false;
        const QByteArrayView header = m_stream.Slice(m_pos, 4);
        r.type = U16(header, 0);
        const qsizetype len = qMin<qsizetype>(U16(header, 2), m_stream.size() - m_pos - 4);
        r.data = m_stream.Slice(m_pos + 4, len);
        m_pos += 4 + len;
        return true;
    }
    qsizetype Position() const { return m_pos; }
    uint16_t PeekType() const { return m_pos >= 0 && m_pos + 4 <= m_stream.size() ? U16(m_stream.Slice(m_pos, 2), 0) : 0; }

    // The record just read and the CONTINUE records after it.
    std::vector<QByteArrayView> WithContinues(const TRecord &first)
    {
        std::vector<QByteArrayView> parts{first.data};
        TRecord next;
        while (PeekType() == rtContinue && Next(next))
            parts.push_back(next.data);
        return parts;
    }

private:
    const TSegmentedBytes &m_stream;
    qsizetype m_pos;
};

// Reads across a record and its CONTINUE records. Characters of a string that go on in the
// next record start there with a new flags byte (compressed or not); everything else runs on.
class TContinuedReader {
public:
    explicit TContinuedReader(std::vector<QByteArrayView> parts, qsizetype start = 0)
        : m_parts(std::move(parts)), m_pos(start)
    {
    }

    bool AtEnd()
    {
        SkipEmpty();
        return m_part >= m_parts.size();
    }
    qsizetype BytesLeft() const
    {
        qsizetype n = 0;
        for (size_t i = m_part; i < m_parts.size(); ++i)
            n += m_parts[i].size() - (i == m_part ? m_pos : 0);
        return n;
    }
    bool Byte(uint8_t &b)
    {
        SkipEmpty();
        if (m_part >= m_parts.size())
            return false;
        b = uint8_t(m_parts[m_part][m_pos++]);
        return true;
    }
    bool U16(uint16_t &v)
    {
        uint8_t a, b;
        if (!Byte(a) || !Byte(b))
            return false;
        v = uint16_t(a | (b << 8));
        return true;
    }
    bool U32(uint32_t &v)
    {
        uint16_t a, b;
        if (!U16(a) || !U16(b))
            return false;
        v = uint32_t(a) | (uint32_t(b) << 16);
        return true;
    }
    void Skip(qsizetype n)
    {
        while (n > 0) {
            SkipEmpty();
            if (m_part >= m_parts.size())
                return;
            const qsizetype step = qMin(n, m_parts[m_part].size() - m_pos);
            m_pos += step;
            n -= step;
        }
    }
    // count characters, one byte each (Latin-1) or two (UTF-16LE) as high says; at the start
    // of each further record a flags byte says it anew. A character cut by the end of a record
    // is dropped. Stops early at the end of the data.
    QString Chars(qsizetype count, bool high)
    {
        QString out;
        out.reserve(count); // at most 65535
        while (out.size() < count && m_part < m_parts.size()) {
            const QByteArrayView part = m_parts[m_part];
            if (m_pos >= part.size()) {
                ++m_part;
                m_pos = 0;
                if (m_part < m_parts.size() && !m_parts[m_part].isEmpty()) {
                    high = m_parts[m_part][0] & 1;
                    m_pos = 1;
                }
                continue;
            }
            if (high) {
                if (m_pos + 2 > part.size()) {
                    m_pos = part.size();
                    continue;
                }
                out.append(QChar(char16_t(uchar(part[m_pos]) | (uchar(part[m_pos + 1]) << 8))));
                m_pos += 2;
            } else {
                const qsizetype n = qMin(count - out.size(), part.size() - m_pos);
                out.append(QLatin1String(part.data() + m_pos, n));
                m_pos += n;
            }
        }
        return out;
    }
    // A BIFF8 string: a character count (one or two bytes), a flags byte, the run and
    // extension sizes the flags announce, the characters, then the runs and extension, which
    // are skipped.
    bool UnicodeString(bool countIsByte, QString &out)
    {
        uint16_t count = 0;
        if (countIsByte) {
            uint8_t c;
            if (!Byte(c))
                return false;
            count = c;
        } else if (!U16(count)) {
            return false;
        }
        uint8_t flags;
        if (!Byte(flags))
            return false;
        uint16_t runs = 0;
        uint32_t ext = 0;
        if ((flags & 0x08) && !U16(runs))
            return false;
        if ((flags & 0x04) && !U32(ext))
            return false;
        out = Chars(count, flags & 1);
        Skip(qsizetype(runs) * 4);
        Skip(qsizetype(ext));
        return true;
    }

private:
    void SkipEmpty()
    {
        while (m_part < m_parts.size() && m_pos >= m_parts[m_part].size()) {
            ++m_part;
            m_pos = 0;
        }
    }

    std::vector<QByteArrayView> m_parts;
    size_t m_part = 0;
    qsizetype m_pos = 0;
};

} // namespace

TXlsWorkbook::TXlsWorkbook(const QByteArray &file) : m_file(file)
{
    const CompoundFile cf(m_file);
    int id = cf.Find(CompoundFile::RootId, u"Workbook");
    if (id < 0 || !cf.IsStream(id))
        id = cf.Find(CompoundFile::RootId, u"Book");
    if (id < 0 || !cf.IsStream(id)) {
        if (cf.Find(CompoundFile::RootId, u"EncryptedPackage") >= 0)
            throw EXlsEncryptedError(QStringLiteral("The workbook is encrypted (protected by a password)"));
        throw EWorkbookError(QStringLiteral("No workbook stream in the compound file"));
    }
    TScanBudgetScope::ChargeBytes(qint64(cf.Entry(id).size));
    // The property sets are small (a few kilobytes); they are kept for Properties().
    for (const auto &[name, holder] :
         {std::pair{u"\u0005SummaryInformation", &m_summaryInformation},
          std::pair{u"\u0005DocumentSummaryInformation", &m_documentSummaryInformation}}) {
        const int set = cf.Find(CompoundFile::RootId, QStringView(name));
        if (set < 0 || !cf.IsStream(set) || cf.Entry(set).size > kMaxPropertySetBytes)
            continue;
        TScanBudgetScope::ChargeBytes(qint64(cf.Entry(set).size));
        *holder = cf.ReadStream(set);
    }
    // A stream in very many pieces is gathered once rather than read across pieces record by
    // record (which would copy every record that crosses one).
    constexpr size_t kMaxRuns = 64;
    std::vector<QByteArrayView> runs = cf.StreamRuns(id, m_copy);
    if (runs.size() > kMaxRuns)
        runs = {cf.StreamView(id, m_copy)};
    m_stream = TSegmentedBytes(std::move(runs));
    ReadGlobals();
}

std::unique_ptr<TXlsWorkbook> TXlsWorkbook::FromWorkbookStream(const QByteArray &stream)
{
    std::unique_ptr<TXlsWorkbook> book(new TXlsWorkbook());
    TScanBudgetScope::ChargeBytes(stream.size());
    book->m_copy = stream;
    book->m_stream = TSegmentedBytes({book->m_copy});
    book->ReadGlobals();
    return book;
}

QString TXlsWorkbook::DecodeBytes(QByteArrayView bytes) const
{
    return DecodeCodePage(bytes, m_codePage);
}

void TXlsWorkbook::ReadGlobals()
{
    TRecordReader records(m_stream, 0);
    TRecord r;
    if (!records.Next(r) || r.type != rtBof || r.data.size() < 4)
        throw EWorkbookError(QStringLiteral("Not an Excel workbook stream (no BOF record)"));
    const uint16_t version = U16(r.data, 0);
    if (version == 0x0600)
        m_biff = 8;
    else if (version == 0x0500)
        m_biff = 5;
    else
        throw EWorkbookError(QStringLiteral("Unsupported Excel workbook version (BIFF record version 0x%1)")
                                 .arg(version, 4, 16, QLatin1Char('0')));
    m_codePage = m_biff == 8 ? 1200 : 1252;

    QHash<uint16_t, QString> formats;
    QHash<uint16_t, QByteArray> rawFormats; // BIFF5: decoded once the code page is known
    std::vector<uint16_t> xfFormats;
    int depth = 1;
    while (depth > 0 && records.Next(r)) {
        switch (r.type) {
        case rtBof:
            ++depth;
            break;
        case rtEof:
            --depth;
            break;
        case rtFilePass:
            throw EXlsEncryptedError(QStringLiteral("The workbook is encrypted (protected by a password)"));
        case rtCodePage: {
            const uint16_t cp = U16(r.data, 0);
            // 0x8000 is Mac Roman, 0x8001 Windows-1252, 367 plain ASCII.
            m_codePage = cp == 0x8000 ? 10000 : cp == 0x8001 || cp == 367 ? 1252 : cp;
            if (m_biff == 5 && (m_codePage == 1200 || m_codePage == 1201))
                m_codePage = 1252;
            break;
        }
        case rtDateMode:
            m_shared->Date1904 = U16(r.data, 0) == 1;
            break;
        case rtXf:
            if (depth == 1 && xfFormats.size() < kMaxXfs && r.data.size() >= 4)
                xfFormats.push_back(U16(r.data, 2));
            break;
        case rtFormat: {
            if (depth != 1 || r.data.size() < 3)
                break;
            const uint16_t index = U16(r.data, 0);
            if (m_biff == 8) {
                TContinuedReader reader(records.WithContinues(r), 2);
                QString text;
                if (reader.UnicodeString(false, text))
                    formats.insert(index, text);
            } else {
                const qsizetype n = qMin<qsizetype>(uchar(r.data[2]), r.data.size() - 3);
                rawFormats.insert(index, r.data.sliced(3, n).toByteArray());
            }
            break;
        }
        case rtBoundSheet: {
            if (depth != 1 || r.data.size() < 7)
                break;
            // Only worksheets (type 0); charts, macro sheets and modules hold no cells to scan.
            if (uchar(r.data[5]) != 0)
                break;
            TSheetEntry entry;
            entry.offset = U32(r.data, 0);
            if (m_biff == 8) {
                TContinuedReader reader({r.data}, 6);
                reader.UnicodeString(true, entry.name);
            } else {
                const qsizetype n = qMin<qsizetype>(uchar(r.data[6]), r.data.size() - 7);
                entry.rawName = r.data.sliced(7, n).toByteArray();
            }
            m_sheets.push_back(entry);
            break;
        }
        case rtSst: {
            if (depth != 1 || m_biff != 8)
                break;
            TContinuedReader reader(records.WithContinues(r));
            uint32_t total = 0, unique = 0;
            if (!reader.U32(total) || !reader.U32(unique))
                break;
            // A count that claims more strings than the bytes can hold (three at least each)
            // reserves no more than they can.
            std::vector<QString> &strings = m_shared->Strings;
            strings.reserve(size_t(qMin<qint64>(unique, reader.BytesLeft() / 3 + 1)));
            for (uint32_t i = 0; i < unique && !reader.AtEnd(); ++i) {
                QString s;
                if (!reader.UnicodeString(false, s))
                    break;
                TScanBudgetScope::ChargeMemory(qint64(s.size()) * 2 + qint64(sizeof(QString)) +
                                               (s.isEmpty() ? 0 : kStringOverheadBytes));
                strings.push_back(std::move(s));
            }
            break;
        }
        default:
            break;
        }
    }

    for (auto it = rawFormats.cbegin(); it != rawFormats.cend(); ++it)
        formats.insert(it.key(), DecodeBytes(it.value()));
    for (TSheetEntry &s : m_sheets) {
        if (m_biff == 5)
            s.name = DecodeBytes(s.rawName);
    }
    m_shared->CellFormats.reserve(xfFormats.size());
    for (uint16_t f : xfFormats) {
        QString format = formats.value(f);
        if (format.isEmpty())
            format = BuiltInNumberFormat(f);
        if (format.isEmpty())
            format = BuiltInNumberFormat(0);
        m_shared->CellFormats.push_back(format);
    }
}

std::vector<TPropertyText> TXlsWorkbook::Properties() const
{
    std::vector<TPropertyText> texts = ReadPropertyTexts(m_summaryInformation, TPropertySetKind::Summary);
    const std::vector<TPropertyText> more =
        ReadPropertyTexts(m_documentSummaryInformation, TPropertySetKind::DocumentSummary);
    texts.insert(texts.end(), more.begin(), more.end());
    return texts;
}

QStringList TXlsWorkbook::SheetNames() const
{
    QStringList names;
    for (const TSheetEntry &s : m_sheets)
        names << s.name;
    return names;
}

void TXlsWorkbook::ReadSheet(int index, TWorksheet &sheet) const
{
    if (index < 0 || size_t(index) >= m_sheets.size())
        return;
    // A sheet whose position is not a BOF record of its own is empty.
    TRecordReader records(m_stream, qsizetype(m_sheets[size_t(index)].offset));
    TRecord r;
    if (!records.Next(r) || r.type != rtBof)
        return;
    // Sheets of a sound workbook never share records, so together they read the stream at most
    // once; sheets that all point into the same records would read it once each.
    const qsizetype start = records.Position();
    struct TCount {
        const TXlsWorkbook &book;
        const TRecordReader &records;
        qsizetype start;
        ~TCount() { book.m_sheetBytesRead += records.Position() - start; }
    } count{*this, records, start};
    if (m_sheetBytesRead > 2 * m_stream.size())
        throw EWorkbookError(QStringLiteral("The workbook's sheets overlap one another (a damaged file)"));

    auto cellAt = [](QByteArrayView d, TCellKind kind) {
        TCell c;
        c.Row = U16(d, 0);
        c.Column = U16(d, 2);
        c.Format = U16(d, 4);
        c.Kind = kind;
        return c;
    };
    auto byteString = [&](QByteArrayView d, qsizetype at) {
        // BIFF5: a 16-bit length and bytes in the workbook's code page.
        const qsizetype n = qBound<qsizetype>(0, U16(d, at), qMax<qsizetype>(0, d.size() - at - 2));
        return at + 2 <= d.size() ? DecodeBytes(d.sliced(at + 2, n)) : QString();
    };

    // A formula whose result is a string: its text is in the STRING record that follows
    // (after any SHRFMLA, ARRAY or TABLE record).
    bool stringPending = false;
    uint32_t pendingText = 0;
    // The kind of the drawing object the next text object belongs to.
    uint16_t objectType = 0;
    // BIFF5 notes: the text of the note being read goes on in the next NOTE records.
    QString biff5Note;
    auto endBiff5Note = [&] {
        sheet.AddStoryText(TSheetStory::Comments, biff5Note);
        biff5Note.clear();
    };
    // A BIFF8 header or footer string at a position (its count, flags and characters).
    auto unicodeAt = [&](const TRecord &rec, qsizetype at) {
        TContinuedReader reader({rec.data}, at);
        QString text;
        reader.UnicodeString(false, text);
        return text;
    };
    auto headerFooter = [&](const TRecord &rec, TSheetStory story) {
        if (rec.data.isEmpty())
            return;
        QString codes;
        if (m_biff == 8) {
            codes = unicodeAt(rec, 0);
        } else {
            const qsizetype n = qMin<qsizetype>(uchar(rec.data[0]), rec.data.size() - 1);
            codes = DecodeBytes(rec.data.sliced(1, n));
        }
        sheet.AddStoryText(story, HeaderFooterVisibleText(codes));
    };
    int depth = 1;
    while (depth > 0 && records.Next(r)) {
        if (r.type == rtBof) {
            if (++depth > kMaxSubstreamDepth)
                break;
            continue;
        }
        if (r.type == rtEof) {
            --depth;
            continue;
        }
        if (depth != 1)
            continue;
        if (stringPending && r.type != rtString && r.type != rtShrFmla && r.type != rtArray &&
            r.type != rtTable && r.type != rtContinue)
            stringPending = false;
        const QByteArrayView d = r.data;
        switch (r.type) {
        case rtDimensions:
            if (d.size() >= 10) {
                // The used area as the writer saw it: rows (32-bit in BIFF8) and columns, each
                // as first and one past the last. Only room is made by it, no more cells than
                // the rest of the stream could hold at ten bytes each.
                const bool wide = m_biff == 8 && d.size() >= 14;
                const uint64_t rows = wide ? uint64_t(U32(d, 4)) - qMin(U32(d, 0), U32(d, 4))
                                           : uint64_t(U16(d, 2)) - qMin(U16(d, 0), U16(d, 2));
                const uint64_t cols = wide ? uint64_t(U16(d, 10)) - qMin(U16(d, 8), U16(d, 10))
                                           : uint64_t(U16(d, 6)) - qMin(U16(d, 4), U16(d, 6));
                const uint64_t room = uint64_t(m_stream.size() - records.Position()) / 10;
                sheet.ReserveCells(size_t(qMin(rows * cols, room)));
            }
            break;
        case rtNumber:
            if (d.size() >= 14) {
                TCell c = cellAt(d, TCellKind::Number);
                c.Number = F64(d, 6);
                sheet.AddCell(c);
            }
            break;
        case rtRk:
            if (d.size() >= 10) {
                TCell c = cellAt(d, TCellKind::Number);
                c.Number = RkValue(U32(d, 6));
                sheet.AddCell(c);
            }
            break;
        case rtMulRk: {
            if (d.size() < 6)
                break;
            // Row, first column, six bytes per cell, last column: the count follows from
            // the length, whatever the last column says.
            const uint16_t row = U16(d, 0);
            const uint16_t first = U16(d, 2);
            const qsizetype count = (d.size() - 6) / 6;
            for (qsizetype i = 0; i < count && first + i <= 0xFFFF; ++i) {
                TCell c;
                c.Row = row;
                c.Column = uint16_t(first + i);
                c.Kind = TCellKind::Number;
                c.Format = U16(d, 4 + 6 * i);
                c.Number = RkValue(U32(d, 6 + 6 * i));
                sheet.AddCell(c);
            }
            break;
        }
        case rtBlank:
            if (d.size() >= 6)
                sheet.AddCell(cellAt(d, TCellKind::Blank));
            break;
        case rtMulBlank: {
            if (d.size() < 6)
                break;
            const uint16_t row = U16(d, 0);
            const uint16_t first = U16(d, 2);
            const qsizetype count = (d.size() - 6) / 2;
            for (qsizetype i = 0; i < count && first + i <= 0xFFFF; ++i) {
                TCell c;
                c.Row = row;
                c.Column = uint16_t(first + i);
                c.Kind = TCellKind::Blank;
                c.Format = U16(d, 4 + 2 * i);
                sheet.AddCell(c);
            }
            break;
        }
        case rtBoolErr:
            if (d.size() >= 8) {
                const bool error = d[7] != 0;
                TCell c = cellAt(d, error ? TCellKind::Error : TCellKind::Boolean);
                c.Number = uchar(d[6]);
                sheet.AddCell(c);
            }
            break;
        case rtLabelSst:
            if (d.size() >= 10) {
                TCell c = cellAt(d, TCellKind::String);
                c.Text = U32(d, 6);
                sheet.AddCell(c);
            }
            break;
        case rtLabel:
        case rtRString: {
            if (d.size() < 8)
                break;
            TCell c = cellAt(d, TCellKind::String);
            QString text;
            if (m_biff == 8) {
                TContinuedReader reader(records.WithContinues(r), 6);
                reader.UnicodeString(false, text);
            } else {
                text = byteString(d, 6);
            }
            c.LocalText = true;
            c.Text = sheet.AddLocalString(text);
            sheet.AddCell(c);
            break;
        }
        case rtFormula: {
            if (d.size() < 20)
                break;
            TCell c = cellAt(d, TCellKind::NumberFormula);
            if (U16(d, 12) == 0xFFFF) {
                // Not a number: the first byte says what the result is.
                switch (uchar(d[6])) {
                case 0: // a string, in the STRING record that follows
                case 3: // an empty string
                    c.Kind = TCellKind::StringFormula;
                    c.LocalText = true;
                    c.Text = sheet.AddLocalString(QString());
                    stringPending = uchar(d[6]) == 0;
                    pendingText = c.Text;
                    break;
                case 1:
                    c.Kind = TCellKind::BooleanFormula;
                    c.Number = uchar(d[8]);
                    break;
                case 2:
                    c.Kind = TCellKind::ErrorFormula;
                    c.Number = uchar(d[8]);
                    break;
                default:
                    c.Number = 0;
                    break;
                }
            } else {
                c.Number = F64(d, 6);
            }
            sheet.AddCell(c);
            break;
        }
        case rtHeader:
            headerFooter(r, TSheetStory::Headers);
            break;
        case rtFooter:
            headerFooter(r, TSheetStory::Footers);
            break;
        case rtHeaderFooter: {
            // The even and first page headers and footers: four counts, then the strings that
            // are not empty, in that order.
            if (m_biff != 8 || d.size() < 38)
                break;
            TContinuedReader reader({d}, 38);
            const TSheetStory stories[] = {TSheetStory::Headers, TSheetStory::Footers, TSheetStory::Headers,
                                           TSheetStory::Footers};
            for (int k = 0; k < 4; ++k) {
                if (U16(d, 30 + 2 * k) == 0)
                    continue;
                QString codes;
                if (!reader.UnicodeString(false, codes))
                    break;
                sheet.AddStoryText(stories[k], HeaderFooterVisibleText(codes));
            }
            break;
        }
        case rtNote:
            if (m_biff == 8 || d.size() < 6)
                break; // BIFF8 keeps a note's text in its text object (TXO)
            if (U16(d, 0) != 0xFFFF)
                endBiff5Note();
            biff5Note += DecodeBytes(d.sliced(6, qMin<qsizetype>(U16(d, 4), d.size() - 6)));
            break;
        case rtObj:
            // The common part comes first: its type, then its id.
            objectType = d.size() >= 6 && U16(d, 0) == 0x15 ? U16(d, 4) : 0;
            break;
        case rtTxo: {
            if (m_biff != 8 || d.size() < 12)
                break;
            // The characters are in the CONTINUE records that follow, each starting with its
            // own flags byte; the formatting runs come after them.
            const uint16_t count = U16(d, 10);
            const uint16_t runBytes = U16(d, 12);
            std::vector<QByteArrayView> parts = records.WithContinues(r);
            parts.erase(parts.begin());
            // The last records that hold exactly the runs' bytes are no text.
            qsizetype tail = 0;
            size_t textParts = parts.size();
            while (textParts > 0 && tail < runBytes)
                tail += parts[--textParts].size();
            if (tail == runBytes)
                parts.resize(textParts);
            if (count == 0 || parts.empty() || parts.front().isEmpty())
                break;
            TContinuedReader reader(parts, 1);
            QString text = reader.Chars(count, parts.front()[0] & 1);
            // A text object holds no NUL: one means the count ran past the characters.
            const qsizetype nul = text.indexOf(QChar(0));
            if (nul >= 0)
                text.truncate(nul);
            sheet.AddStoryText(objectType == otNote ? TSheetStory::Comments : TSheetStory::TextBoxes, text);
            objectType = 0;
            break;
        }
        case rtString: {
            if (!stringPending)
                break;
            stringPending = false;
            QString text;
            if (m_biff == 8) {
                TContinuedReader reader(records.WithContinues(r));
                reader.UnicodeString(false, text);
            } else {
                text = byteString(d, 0);
            }
            sheet.SetLocalString(pendingText, text);
            break;
        }
        default:
            break;
        }
    }
    endBiff5Note();
}

} // namespace qv
