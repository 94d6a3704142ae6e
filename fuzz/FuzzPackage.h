#pragma once
// Shared by the document fuzz targets: bytes that do not already look like a package are put
// into one as stored members, so that the fuzzer reaches the XML handling quickly.

#include <QByteArray>
#include <QList>
#include <QPair>

#include <zlib.h>

namespace qvfuzz {

inline void PutU16(QByteArray &b, uint32_t v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

inline void PutU32(QByteArray &b, uint32_t v)
{
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}

// A ZIP archive of stored members.
inline QByteArray StoredZip(const QList<QPair<QByteArray, QByteArray>> &members)
{
    QByteArray out, central;
    for (const auto &m : members) {
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef *>(m.second.constData()), uInt(m.second.size())));
        auto common = [&](QByteArray &b) {
            PutU16(b, 20);
            PutU16(b, 0);
            PutU16(b, 0);
            PutU32(b, 0);
            PutU32(b, crc);
            PutU32(b, uint32_t(m.second.size()));
            PutU32(b, uint32_t(m.second.size()));
            PutU16(b, uint32_t(m.first.size()));
            PutU16(b, 0);
        };
        const uint32_t offset = uint32_t(out.size());
        PutU32(out, 0x04034B50);
        common(out);
        out += m.first;
        out += m.second;
        PutU32(central, 0x02014B50);
        PutU16(central, 20);
        common(central);
        PutU16(central, 0);
        PutU16(central, 0);
        PutU16(central, 0);
        PutU32(central, 0);
        PutU32(central, offset);
        central += m.first;
    }
    const uint32_t centralOffset = uint32_t(out.size());
    out += central;
    PutU32(out, 0x06054B50);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, uint32_t(members.size()));
    PutU16(out, uint32_t(members.size()));
    PutU32(out, uint32_t(central.size()));
    PutU32(out, centralOffset);
    PutU16(out, 0);
    return out;
}

} // namespace qvfuzz
