#pragma once
// A tiny ZIP writer for tests: stored and deflated members, with every header field open to
// being overridden so that damaged archives can be made on purpose.

#include <QByteArray>
#include <QList>

#include <zlib.h>

#include <cstdint>
#include <optional>

namespace qvtest {

// Raw deflate (no zlib header), as ZIP members carry it.
inline QByteArray RawDeflate(const QByteArray &data, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

inline uint32_t Crc32Of(const QByteArray &data)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

struct ZipEntry {
    ZipEntry(QByteArray n, QByteArray d, bool compress = true)
        : name(std::move(n)), data(std::move(d)), deflate(compress)
    {
    }
    QByteArray name;
    QByteArray data;
    bool deflate = true;
    // Overrides of what the writer would put in the headers.
    std::optional<QByteArray> storedBytes; // the member's data as written
    std::optional<uint32_t> crc;           // both headers
    std::optional<uint32_t> uncompressedSize;
    std::optional<uint32_t> compressedSize;
    bool localSizesZero = false; // local header with zero CRC and sizes, as streamed archives
    // ZIP64: the header's sizes say 0xFFFFFFFF and an extended information field (0x0001) holds
    // them, in the local header, the central one or both. zip64Short cuts the field's last byte.
    bool zip64Local = false;
    bool zip64Central = false;
    bool zip64Short = false;
};

struct ZipLayout {
    QByteArray bytes;
    QList<qsizetype> localOffsets;
    qsizetype centralOffset = 0;
    qsizetype endOffset = 0;
};

inline void PutU16(QByteArray &b, uint32_t v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void PutU32(QByteArray &b, uint32_t v)
{
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}
inline void SetU32(QByteArray &b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline void SetU16(QByteArray &b, qsizetype at, uint32_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

inline ZipLayout BuildZip(const QList<ZipEntry> &entries, const QByteArray &comment = {})
{
    ZipLayout z;
    QByteArray central;
    for (const ZipEntry &e : entries) {
        const QByteArray stored = e.storedBytes ? *e.storedBytes : (e.deflate ? RawDeflate(e.data) : e.data);
        const uint32_t crc = e.crc ? *e.crc : Crc32Of(e.data);
        const uint32_t usize = e.uncompressedSize ? *e.uncompressedSize : uint32_t(e.data.size());
        const uint32_t csize = e.compressedSize ? *e.compressedSize : uint32_t(stored.size());
        const uint16_t method = e.deflate ? 8 : 0;
        auto zip64Extra = [&] {
            QByteArray x;
            PutU16(x, 0x0001);
            PutU16(x, e.zip64Short ? 15 : 16);
            PutU32(x, usize), PutU32(x, 0);
            PutU32(x, csize), PutU32(x, 0);
            if (e.zip64Short)
                x.chop(1);
            return x;
        };
        auto extraOf = [&](bool local) { return (local ? e.zip64Local : e.zip64Central) ? zip64Extra() : QByteArray(); };
        auto common = [&](QByteArray &b, bool local) {
            const bool zero = local && e.localSizesZero;
            const bool wide = local ? e.zip64Local : e.zip64Central;
            PutU16(b, wide ? 45 : 20);
            PutU16(b, zero ? 8 : 0);
            PutU16(b, method);
            PutU32(b, 0x5A210000);
            PutU32(b, zero ? 0 : crc);
            PutU32(b, zero ? 0 : wide ? 0xFFFFFFFF : csize);
            PutU32(b, zero ? 0 : wide ? 0xFFFFFFFF : usize);
            PutU16(b, uint32_t(e.name.size()));
            PutU16(b, uint32_t(extraOf(local).size()));
        };
        const qsizetype offset = z.bytes.size();
        z.localOffsets.append(offset);
        PutU32(z.bytes, 0x04034B50);
        common(z.bytes, true);
        z.bytes += e.name;
        z.bytes += extraOf(true);
        z.bytes += stored;

        PutU32(central, 0x02014B50);
        PutU16(central, 20);
        common(central, false);
        PutU16(central, 0); // comment length
        PutU16(central, 0); // disk
        PutU16(central, 0); // internal attributes
        PutU32(central, 0); // external attributes
        PutU32(central, uint32_t(offset));
        central += e.name;
        central += extraOf(false);
    }
    z.centralOffset = z.bytes.size();
    z.bytes += central;
    z.endOffset = z.bytes.size();
    PutU32(z.bytes, 0x06054B50);
    PutU16(z.bytes, 0);
    PutU16(z.bytes, 0);
    PutU16(z.bytes, uint32_t(entries.size()));
    PutU16(z.bytes, uint32_t(entries.size()));
    PutU32(z.bytes, uint32_t(central.size()));
    PutU32(z.bytes, uint32_t(z.centralOffset));
    PutU16(z.bytes, uint32_t(comment.size()));
    z.bytes += comment;
    return z;
}

} // namespace qvtest
