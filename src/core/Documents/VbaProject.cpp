/*
 * Decodes two parts of a macro project: compressed module source and the binary stream that lists
 * entries and modules. DecompressVbaContainer expands chunk by chunk, and its copy tokens refer
 * back to output of the same chunk. ReadVbaProjectStream moves a TCursor strictly forward, except
 * for one step back where the entries end, because a field's position depends on the lengths read
 * before it. Neither function reports an error; what was decoded before a stop stays in the
 * result.
 */
#include "core/Documents/VbaProject.h"

#include <QString>
#include <QtEndian>

#include <bit>

namespace qv {

namespace {

constexpr qsizetype kChunkBytes = 4096;
// More entries or modules than this are damage, not a project.
constexpr int kMaxItems = 65536;

// A forward reader over bytes it does not own. A read or skip that does not fit returns false and
// leaves the position where it was.
class TCursor {
public:
    explicit TCursor(QByteArrayView b) : m_b(b) {}
    qsizetype Pos() const { return m_pos; }
    qsizetype Left() const { return m_b.size() - m_pos; }
    bool Skip(qsizetype n)
    {
        if (n < 0 || n > Left())
            return false;
        m_pos += n;
        return true;
    }
    // Unchecked: n must not exceed what has already been read.
    void Back(qsizetype n) { m_pos -= n; }
    bool U8(uint8_t &v)
    {
        if (Left() < 1)
            return false;
        v = uint8_t(m_b[m_pos++]);
        return true;
    }
    bool U16(uint16_t &v)
    {
        if (Left() < 2)
            return false;
        v = uint16_t(uint8_t(m_b[m_pos]) | (uint8_t(m_b[m_pos + 1]) << 8));
        m_pos += 2;
        return true;
    }
    bool U32(uint32_t &v)
    {
        uint16_t lo = 0, hi = 0;
        // All four bytes are checked first, so a failure cannot consume just the low half.
        if (Left() < 4 || !U16(lo) || !U16(hi))
            return false;
        v = uint32_t(lo) | (uint32_t(hi) << 16);
        return true;
    }
    // The size is in bytes, not characters. With an odd size the last byte is passed over without
    // giving a character.
    bool Utf16(qsizetype bytes, QString &out)
    {
        if (bytes < 0 || bytes > Left())
            return false;
        out.resize(bytes / 2);
        qFromLittleEndian<char16_t>(m_b.data() + m_pos, bytes / 2, out.data());
        m_pos += bytes;
        return true;
    }

private:
    QByteArrayView m_b;
    qsizetype m_pos = 0;
};

// A copy token splits into offset and length by how far the chunk has been decompressed.
int OffsetBits(qsizetype decompressedInChunk)
{
    // The offset part never has fewer than 4 bits. It grows with the output: 17 bytes give 5 bits
    // and 4096 give 12, which still leaves 4 bits for the length.
    if (decompressedInChunk <= 16)
        return 4;
    return std::bit_width(uint64_t(decompressedInChunk - 1)); // ceil(log2(n)), at most 12
}

} // namespace

QByteArray DecompressVbaContainer(QByteArrayView data, qsizetype maxBytes)
{
    QByteArray out;
    if (data.isEmpty() || uint8_t(data[0]) != 1)
        return out;
    const auto *p = reinterpret_cast<const uint8_t *>(data.data());
    const qsizetype end = data.size();
    qsizetype pos = 1;
    while (pos + 2 <= end) {
        const uint16_t header = uint16_t(p[pos] | (p[pos + 1] << 8));
        // The low 12 bits hold the size of the whole chunk, header included, less 3. Header 0xB003
        // means 6 bytes: the header's 2 and 4 of data. The end is therefore taken before pos moves
        // past the header.
        const qsizetype chunkEnd = qMin(end, pos + (header & 0x0FFF) + 3);
        if (((header >> 12) & 0x7) != 0x3)
            break; // not a chunk header
        pos += 2;
        const qsizetype chunkStart = out.size();
        // Room for a full chunk is required up front, so the loops below need not watch maxBytes.
        // A limit of 10000 thus yields at most two chunks, 8192 bytes.
        if (out.size() + kChunkBytes > maxBytes)
            break;
        if (!(header & 0x8000)) {
            // Stored: 4096 bytes as they are.
            const qsizetype n = qMin(kChunkBytes, end - pos);
            out.append(reinterpret_cast<const char *>(p + pos), n);
            pos += n;
            continue;
        }
        bool damaged = false;
        while (pos < chunkEnd && !damaged) {
            // One flag byte describes up to eight items, lowest bit first: 0 is a literal byte, 1
            // a two-byte copy token. The last group may be shorter, so the chunk's end is tested
            // for each item.
            const uint8_t flags = p[pos++];
            for (int bit = 0; bit < 8 && pos < chunkEnd; ++bit) {
                if (!(flags & (1u << bit))) {
                    if (out.size() - chunkStart >= kChunkBytes) {
                        damaged = true;
                        break;
                    }
                    out.append(char(p[pos++]));
                    continue;
                }
                if (pos + 2 > chunkEnd) {
                    damaged = true;
                    break;
                }
                const uint16_t token = uint16_t(p[pos] | (p[pos + 1] << 8));
                pos += 2;
                const qsizetype done = out.size() - chunkStart;
                const int bits = OffsetBits(done);
                // The high bits hold the offset less 1, the rest the length less 3. After 20 bytes
                // the split is 5 and 11 bits, so token 0x1802 means offset 4 and length 5.
                const uint16_t lengthMask = uint16_t(0xFFFF >> bits);
                const qsizetype length = (token & lengthMask) + 3;
                const qsizetype offset = (token >> (16 - bits)) + 1;
                // A copy may not reach back before its own chunk or grow it past 4096 bytes. This
                // also rejects a token at the very start of a chunk, where done is 0.
                if (offset > done || done + length > kChunkBytes) {
                    damaged = true;
                    break;
                }
                const qsizetype from = out.size() - offset;
                out.resize(out.size() + length);
                // The pointer is taken after the resize, which may move the buffer. Going byte by
                // byte in ascending order matters: offset 4 and length 5 after "abcd" append
                // "abcda", the last byte being one just written.
                char *o = out.data();
                for (qsizetype k = 0; k < length; ++k) // overlapping copies repeat bytes
                    o[chunkStart + done + k] = o[from + k];
            }
        }
        if (damaged)
            break;
        pos = chunkEnd;
    }
    return out;
}

void ReadVbaProjectStream(QByteArrayView stream, QList<TVBAProjectItem> &items)
{
    TCursor c(stream);
    if (!c.Skip(34))
        return;
    int references = 0; // entries naming another project or library
    while (items.size() < kMaxItems) {
        uint16_t length = 0;
        if (!c.U16(length))
            return;
        if (length < 6) {
            // A length below 6 ends the entries. Its two bytes belong to the part that follows, so
            // they are given back and count towards the 132 skipped next.
            c.Back(2);
            break;
        }
        TVBAProjectItem item;
        if (!c.Utf16(length, item.Entry))
            return;
        items.append(item);
        if (item.Entry.startsWith(QLatin1String("*\\G")) || item.Entry.startsWith(QLatin1String("*\\H"))) {
            if (!c.Skip(12))
                return;
        } else if (item.Entry.startsWith(QLatin1String("*\\C")) || item.Entry.startsWith(QLatin1String("*\\D"))) {
            // Such entries come in pairs; the second of each pair is followed by 12 bytes.
            if (++references % 2 == 0 && !c.Skip(12))
                return;
        }
    }
    uint16_t modules = 0;
    if (!c.Skip(132) || !c.U16(modules))
        return;
    for (int k = 0; k < modules && k < kMaxItems; ++k) {
        // Modules are matched to items by position alone, so module k lands in the item that may
        // already hold entry k. Appending comes before the reference is taken, since it may move
        // the list's storage.
        if (k >= items.size())
            items.append(TVBAProjectItem());
        TVBAProjectItem &item = items[k];
        uint16_t length = 0, value = 0;
        uint8_t m = 0;
        uint32_t offset = 0;
        if (!c.U16(length) || !c.Utf16(length, item.ModuleName))
            return;
        if (!c.U16(length) || !c.Utf16(length, item.ModuleID))
            return;
        if (!c.U16(value))
            return;
        // The value 0xFFFF is a marker: the real length follows 2 bytes later. Any other value is
        // itself a length, with 2 more bytes behind it, so 4 skips 6.
        if (value == 0xFFFF) {
            if (!c.Skip(2) || !c.U16(length) || !c.Skip(length))
                return;
        } else if (!c.Skip(qsizetype(value) + 2)) {
            return;
        }
        // The byte m counts records of 8 bytes, so 2 records skip 16 + 6 = 22 bytes before the
        // offset is read.
        if (!c.Skip(8) || !c.U8(m) || !c.Skip(8 * qsizetype(m) + 6) || !c.U32(offset) || !c.Skip(2))
            return;
        // Stored last, so a module cut short keeps its earlier offset even when its name and
        // identifier were already filled in.
        item.Offset = offset;
    }
}

} // namespace qv
