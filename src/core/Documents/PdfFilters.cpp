/*
 * Decodes the PDF stream filters Flate, LZW, run-length, hexadecimal and base-85, and undoes the
 * PNG and TIFF predictors. Each function turns a view of bytes into a new array and keeps nothing
 * between calls. The decoders charge their output to the scan budget, which may end them with an
 * exception. The predictor functions charge nothing and expect data that has already been
 * decompressed.
 */
#include "core/Documents/PdfFilters.h"

#include "core/Documents/PdfSyntax.h"

#include "core/Scan/ScanBudget.h"

#include <zlib.h>

#include <cstdlib>
#include <vector>

namespace qv::pdf {

namespace {

constexpr qint64 kChunk = 64 * 1024;

// Appends n more bytes of output after charging them; the output never grows past the part
// limit of the open budget.
void Grow(QByteArray &out, qint64 n)
{
    // Charged before the memory is taken, so an exhausted budget stops the work ahead of the
    // allocation.
    TScanBudgetScope::ChargeBytes(n);
    if (out.size() + n > TScanBudgetScope::MaxPartBytes())
        throw EBudgetExceeded(QStringLiteral("A stream of the document inflates beyond the limit"));
    out.resize(out.size() + n);
}

} // namespace

// Inflates in steps of at most kChunk and stops at maxOut bytes. cut, when given, tells whether
// the limit left part of the stream unread; damaged data is an error only if nothing came out of
// it.
QByteArray FlateDecode(QByteArrayView data, qint64 maxOut, bool *cut)
{
    if (cut)
        *cut = false;
    QByteArray out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw EPdfFilterError(QStringLiteral("zlib: inflateInit failed"));
    // Ended on every way out, the budget's exception included.
    struct TInflateEnd {
        z_stream &zs;
        ~TInflateEnd() { inflateEnd(&zs); }
    } end{zs};
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = uInt(data.size());
    int rc = Z_OK;
    while (qint64(out.size()) < maxOut) {
        const qint64 room = qMin(kChunk, maxOut - qint64(out.size()));
        const qsizetype before = out.size();
        Grow(out, room);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        zs.avail_out = uInt(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Gives back the unused room: with 65536 bytes offered and 60000 still free, 5536 stay.
        out.resize(before + qsizetype(room - zs.avail_out));
        // Z_STREAM_END leaves here as well as the errors do; rc tells them apart below.
        if (rc != Z_OK)
            break;
        // Input used up with room to spare means a truncated stream. If the room is full instead,
        // zlib may still hold output, so the loop goes round again.
        if (zs.avail_in == 0 && zs.avail_out != 0)
            break;
    }
    // A stream that ended exactly at the limit has rc at Z_STREAM_END, so it is not probed and
    // does not count as cut.
    if (cut && rc == Z_OK && qint64(out.size()) >= maxOut) {
        // At the limit: one more byte out of the stream says whether it holds more.
        Bytef probe = 0;
        zs.next_out = &probe;
        zs.avail_out = 1;
        const int more = inflate(&zs, Z_NO_FLUSH);
        *cut = (more == Z_OK || more == Z_STREAM_END) && zs.avail_out == 0;
    }
    const QString reason = QString::fromLatin1(zs.msg ? zs.msg : zError(rc));
    // Data that goes wrong after some output (a truncated or padded stream) keeps what came out.
    if ((rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR || rc == Z_NEED_DICT) &&
        out.isEmpty())
        throw EPdfFilterError(reason);
    return out;
}

// columns is the number of bytes in a row here, not of pixels, and bpp the distance in bytes to
// the same component of the pixel on the left. Each input row has one byte more, in front, naming
// its filter.
QByteArray UndoPngPredictor(QByteArrayView data, int columns, int bpp)
{
    if (columns < 1 || bpp < 1)
        return data.toByteArray();
    const qsizetype rowIn = qsizetype(columns) + 1;
    // An incomplete last row is dropped: 23 bytes with 4 columns are 4 rows of 5, and the 3 bytes
    // left over are ignored.
    const qsizetype rows = data.size() / rowIn;
    QByteArray out(rows * columns, '\0');
    // The row above the first one counts as zeros.
    std::vector<uint8_t> prev(size_t(columns), 0);
    for (qsizetype r = 0; r < rows; ++r) {
        const auto *in = reinterpret_cast<const uint8_t *>(data.data()) + r * rowIn;
        auto *cur = reinterpret_cast<uint8_t *>(out.data()) + r * columns;
        const uint8_t type = in[0];
        for (int i = 0; i < columns; ++i) {
            const int x = in[i + 1];
            // a is the byte to the left, b the one above and c the one above to the left. All
            // three come from decoded output, not from the input; left of the first pixel they are
            // 0.
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = prev[size_t(i)];
            const int c = i >= bpp ? prev[size_t(i - bpp)] : 0;
            int v = x;
            switch (type) {
            case 1:
                v = x + a;
                break;
            case 2:
                v = x + b;
                break;
            case 3:
                // The sum is taken as int before halving, so 200 and 100 give 150 instead of
                // wrapping at 256.
                v = x + (a + b) / 2;
                break;
            case 4: {
                // Takes the neighbour closest to a + b - c, with ties going to a, then b. For a =
                // 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is
                // chosen.
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                v = x + ((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
                break;
            }
            default:
                break;
            }
            // Keeps the low 8 bits, as the filters add modulo 256: 250 + 10 is stored as 4.
            cur[i] = uint8_t(v);
        }
        prev.assign(cur, cur + columns);
    }
    return out;
}

namespace {

// One component of bits bits (1, 2, 4, 8 or 16) at the index-th place of a row, high bits
// first, 16-bit components high byte first.
int ComponentAt(const uint8_t *row, qint64 index, int bits)
{
    if (bits == 8)
        return row[index];
    if (bits == 16)
        return (row[2 * index] << 8) | row[2 * index + 1];
    const qint64 bit = index * bits;
    // For 4-bit components, index 3 starts at bit 12: byte 1, shifted by 0, which is its low half.
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

void SetComponentAt(uint8_t *row, qint64 index, int bits, int value)
{
    if (bits == 8) {
        row[index] = uint8_t(value);
    } else if (bits == 16) {
        row[2 * index] = uint8_t(value >> 8);
        row[2 * index + 1] = uint8_t(value);
    } else {
        const qint64 bit = index * bits;
        const int shift = int(8 - bits - bit % 8), mask = ((1 << bits) - 1) << shift;
        // Replaces only the component's own bits; its neighbours in the same byte must survive,
        // since UndoPredictor works in place.
        row[bit / 8] = uint8_t((row[bit / 8] & ~mask) | ((value << shift) & mask));
    }
}

} // namespace

// Parameters out of range return the data unchanged, as does a predictor that is neither 2 nor at
// least 10.
QByteArray UndoPredictor(QByteArrayView data, int predictor, int colors, int bits, int columns)
{
    if (colors < 1 || colors > 32 || columns < 1 || columns >= (1 << 20) ||
        (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16))
        return data.toByteArray();
    // Rows fill whole bytes: 3 columns of 3 colors at 4 bits are 36 bits, so 5 bytes. The limits
    // above keep this below 64 MiB, so it fits the int passed on.
    const qint64 rowBytes = (qint64(columns) * colors * bits + 7) / 8;
    // From 10 upwards the exact number does not matter, because each row names its own filter. For
    // pixels smaller than a byte the distance to the left is 1 byte.
    if (predictor >= 10)
        return UndoPngPredictor(data, int(rowBytes), int(qMax<qint64>(1, (qint64(colors) * bits + 7) / 8)));
    if (predictor != 2)
        return data.toByteArray();
    QByteArray out = data.toByteArray();
    const qint64 rows = out.size() / rowBytes;
    // Used as a mask, so sums wrap at the component's size: with 4 bits, 12 + 7 gives 3.
    const int modulo = bits == 16 ? 0xFFFF : (1 << bits) - 1;
    const qint64 samples = qint64(columns) * colors;
    for (qint64 r = 0; r < rows; ++r) {
        auto *row = reinterpret_cast<uint8_t *>(out.data()) + r * rowBytes;
        // The first pixel of a row is stored as it is, so the loop starts at the second. Going
        // left to right, the component at i - colors is already the decoded one.
        for (qint64 i = colors; i < samples; ++i)
            SetComponentAt(row, i, bits,
                           (ComponentAt(row, i, bits) + ComponentAt(row, i - colors, bits)) & modulo);
    }
    return out;
}

// A length byte below 128 copies the next length + 1 bytes, one above 128 repeats the next byte
// 257 - length times (254 gives 3 copies), and 128 ends the data.
QByteArray RunLengthDecode(QByteArrayView data, qint64 maxOut)
{
    QByteArray out;
    qint64 charged = 0;
    qsizetype i = 0;
    while (i < data.size() && qint64(out.size()) < maxOut) {
        const int length = uint8_t(data[i++]);
        if (length == 128)
            break;
        const qint64 room = maxOut - qint64(out.size());
        if (length < 128) {
            const qsizetype n = qsizetype(qMin<qint64>(qMin<qint64>(length + 1, data.size() - i), room));
            out.append(data.sliced(i, n));
            // Steps by the full length even when the copy was clipped; i may pass the end, and the
            // loop condition then stops.
            i += length + 1;
        } else {
            if (i >= data.size())
                break;
            out.append(qsizetype(qMin<qint64>(257 - length, room)), data[i++]);
        }
        if (qint64(out.size()) - charged >= kChunk) {
            TScanBudgetScope::ChargeBytes(out.size() - charged);
            charged = out.size();
        }
    }
    // The remainder below one chunk, which the loop has not charged yet.
    TScanBudgetScope::ChargeBytes(out.size() - charged);
    return out;
}

QByteArray ASCIIHexDecode(QByteArrayView data, qint64 maxOut)
{
    QByteArray out;
    int high = -1;
    qint64 pair = 0;
    for (char c : data) {
        if (qint64(out.size()) >= maxOut || c == '>')
            break;
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0')
            continue;
        const int d = HexDigit(c);
        // The error text is the number, counted from 1, of the digit pair holding the bad
        // character: "4G" reports 1.
        if (d < 0)
            throw EPdfFilterError(QString::number(pair + 1));
        if (high < 0)
            high = d;
        else {
            out.append(char(high * 16 + d));
            high = -1;
            ++pair;
        }
    }
    // A last digit without a partner counts as the high half: "7>" gives the byte 0x70.
    if (high >= 0 && qint64(out.size()) < maxOut)
        out.append(char(high * 16));
    TScanBudgetScope::ChargeBytes(out.size());
    return out;
}

QByteArray ASCII85Decode(QByteArrayView data)
{
    QByteArray out;
    out.reserve(data.size() * 4 / 5 + 4);
    uint32_t group[5];
    int n = 0;
    // Five base-85 digits make 4 bytes. A short group is filled up with the highest digit, 84, and
    // gives one byte less than it has digits: 24 and 63 alone give the byte 77.
    auto flush = [&](int count) {
        uint64_t v = 0;
        for (int i = 0; i < 5; ++i)
            v = v * 85 + (i < count ? group[i] : 84);
        for (int i = 0; i < count - 1; ++i)
            out.append(char((v >> (24 - 8 * i)) & 0xFF));
    };
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '~')
            break;
        if (c == 'z' && n == 0) {
            out.append(4, '\0');
            continue;
        }
        // Characters outside the alphabet, white space among them, are skipped, and so is a "z" in
        // the middle of a group.
        if (c < '!' || c > 'u')
            continue;
        group[n++] = uint32_t(c - 33);
        if (n == 5) {
            flush(5);
            n = 0;
        }
    }
    // A single digit left over cannot make a byte and is dropped.
    if (n > 1)
        flush(n);
    TScanBudgetScope::ChargeBytes(out.size());
    return out;
}

QByteArray LZWDecode(QByteArrayView data, qint64 maxOut, bool *cut)
{
    // The table holds each code's string as (prefix code, last byte, length).
    struct TEntry {
        // -1 marks a single byte, where a walk along the prefixes ends.
        int Prefix;
        uint8_t Byte;
        int Length;
    };
    std::vector<TEntry> table;
    table.reserve(4096);
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i)
            table.push_back({-1, uint8_t(i), 1});
        // Places 256 and 257 are the clear and end codes. They are filled with length 0 so that
        // new strings start at code 258.
        table.push_back({-1, 0, 0});
        table.push_back({-1, 0, 0});
    };
    reset();
    QByteArray out;
    int width = 9;
    uint32_t buffer = 0;
    int bits = 0;
    int previous = -1;
    qint64 charged = 0;
    std::vector<uint8_t> scratch;
    qsizetype i = 0;
    bool ended = false;
    while (i < data.size() && qint64(out.size()) < maxOut) {
        // Codes are at most 12 bits, so no more than 19 bits wait here; older ones may fall off
        // the top of the 32-bit buffer.
        while (bits < width && i < data.size()) {
            buffer = (buffer << 8) | uint8_t(data[i++]);
            bits += 8;
        }
        if (bits < width)
            break;
        const int code = int((buffer >> (bits - width)) & ((1u << width) - 1));
        bits -= width;
        if (code == 256) {
            reset();
            width = 9;
            previous = -1;
            continue;
        }
        if (code == 257) {
            ended = true;
            break;
        }
        int outCode = code;
        uint8_t firstByte;
        if (code < int(table.size()) && table[size_t(code)].Length > 0) {
            int k = code;
            while (table[size_t(k)].Prefix >= 0)
                k = table[size_t(k)].Prefix;
            firstByte = table[size_t(k)].Byte;
        } else if (code == int(table.size()) && previous >= 0) {
            // The code is the very next one to be defined: its string is the previous string
            // followed by that string's own first byte. After a clear, code 97 followed by 258
            // gives "a" and then "aa".
            int k = previous;
            while (table[size_t(k)].Prefix >= 0)
                k = table[size_t(k)].Prefix;
            firstByte = table[size_t(k)].Byte;
            table.push_back({previous, firstByte, table[size_t(previous)].Length + 1});
            previous = -1; // already added
            outCode = code;
        } else {
            ended = true; // a code the table cannot hold: the data is damaged
            break;
        }
        // Each code after the first adds the previous string plus the first byte of this one,
        // until the table holds 4096 entries.
        if (previous >= 0 && table.size() < 4096)
            table.push_back({previous, firstByte, table[size_t(previous)].Length + 1});
        const int length = table[size_t(outCode)].Length;
        scratch.assign(size_t(length), 0);
        // Prefixes lead from the last byte to the first, so the string is filled from its end.
        for (int k = outCode, p = length - 1; k >= 0 && p >= 0; k = table[size_t(k)].Prefix, --p)
            scratch[size_t(p)] = table[size_t(k)].Byte;
        out.append(reinterpret_cast<const char *>(scratch.data()), length);
        if (qint64(out.size()) - charged >= kChunk) {
            TScanBudgetScope::ChargeBytes(out.size() - charged);
            charged = out.size();
        }
        previous = code;
        // The width grows one code early: with 511 entries in the table, the next code is already
        // read with 10 bits.
        const size_t next = table.size() + 1; // early change
        if (next >= 4096)
            width = 12;
        else if (next >= 2048)
            width = 12;
        else if (next >= 1024)
            width = 11;
        else if (next >= 512)
            width = 10;
    }
    // Stopped at the limit with codes left (more than an end code's bytes): the data held more.
    if (cut)
        *cut =
            !ended && (qint64(out.size()) > maxOut || (qint64(out.size()) >= maxOut && data.size() - i > 2));
    // A string is appended whole, so the last one may have run past the limit.
    if (qint64(out.size()) > maxOut)
        out.truncate(qsizetype(maxOut));
    TScanBudgetScope::ChargeBytes(out.size() - charged);
    return out;
}

} // namespace qv::pdf
