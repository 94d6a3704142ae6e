/*
 * Builds a complete compound file in memory from a flat list of nodes linked by parent index.
 * BuildCfb packs the small streams together, counts the sectors of every part, and hands out
 * sector numbers in one fixed order. Only then does it write the tables, contents, directory and
 * header, because these refer to the final numbers. CfbLayout returns the bytes with the sector
 * lists, so its offset methods can find an entry and Set32 can overwrite it.
 */
#pragma once
// A small compound-file writer for tests: storages and streams (small ones in the mini
// stream), version 3 or 4 sectors, and as many allocation table sectors as asked for, so
// that the DIFAT chain is used. The layout is returned so tests can damage any table.

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace qvtest {

// A node may come before its parent in the list, since children are found by scanning all nodes.
// The data of a storage is ignored.
struct CfbNode {
    QString name;
    bool storage = false;
    QByteArray data;
    int parent = -1; // index of the parent node; -1: the root
};

struct CfbLayout {
    QByteArray bytes;
    int sectorSize = 512;
    QList<uint32_t> fatSectors, difatSectors, dirSectors, miniFatSectors, miniStreamSectors;
    // Storages and empty streams keep the end-of-chain mark 0xFFFFFFFE. For the others, mini tells
    // which of the two tables the number belongs to.
    QList<uint32_t> start; // per node: first sector (or mini sector) of a stream
    QList<bool> mini;      // per node: whether the stream lives in the mini stream

    // The header fills the first sector's place, so sector 0 starts at byte 512, or at 4096 in
    // version 4.
    qsizetype SectorOffset(uint32_t s) const { return (qsizetype(s) + 1) * sectorSize; }
    qsizetype FatEntryOffset(uint32_t s) const
    {
        // A 512-byte sector holds 128 entries, so the entry of sector 130 is in the second table
        // sector, 8 bytes in.
        const int per = sectorSize / 4;
        return SectorOffset(fatSectors[int(s) / per]) + (s % per) * 4;
    }
    // Directory entry of a node (the root is entry 0, node i is entry i + 1).
    qsizetype EntryOffset(int entry) const
    {
        // Four entries fit in 512 bytes, so entry 5 is in the second directory sector at byte 128.
        const int per = sectorSize / 128;
        return SectorOffset(dirSectors[entry / per]) + (entry % per) * 128;
    }
    // Here s is a mini sector number. The list is empty when no stream is small enough for the
    // mini stream, so call this only when there is one.
    qsizetype MiniFatEntryOffset(uint32_t s) const
    {
        const int per = sectorSize / 4;
        return SectorOffset(miniFatSectors[int(s) / per]) + (s % per) * 4;
    }
    void Set32(qsizetype at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (8 * i)) & 0xFF);
    }
};

// The order the format keeps siblings in: shorter names first, then upper-case comparison.
inline bool CfbLess(const QString &a, const QString &b)
{
    // Length decides before the letters do, so "Z" comes before "AA".
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

// Version 4 gives 4096-byte sectors, and any other number gives 512. A minFatSectors above 109
// forces DIFAT sectors even for tiny contents.
inline CfbLayout BuildCfb(const QList<CfbNode> &nodes, int version = 3, int minFatSectors = 0)
{
    constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
    CfbLayout L;
    const int ss = version == 4 ? 4096 : 512;
    L.sectorSize = ss;
    const int n = int(nodes.size());
    L.start = QList<uint32_t>(n, kEnd);
    L.mini = QList<bool>(n, false);

    // Mini stream and its table.
    QByteArray miniStream;
    QList<uint32_t> miniFat;
    for (int i = 0; i < n; ++i) {
        const CfbNode &node = nodes[i];
        // The limit must match the cutoff written at 0x38 of the header, by which a reader chooses
        // the table. A stream of exactly 4096 bytes goes to ordinary sectors, and an empty one
        // gets no sector.
        if (node.storage || node.data.isEmpty() || node.data.size() >= 4096)
            continue;
        L.mini[i] = true;
        const uint32_t first = uint32_t(miniStream.size() / 64);
        const int count = int((node.data.size() + 63) / 64);
        // The table grows by one entry per mini sector, so entry and sector numbers stay in step.
        // With first 3 and count 2, entry 3 holds 4 and entry 4 holds the end mark.
        for (int k = 0; k < count; ++k)
            miniFat.append(k + 1 < count ? first + k + 1 : kEnd);
        L.start[i] = first;
        QByteArray padded = node.data;
        padded.append(QByteArray(count * 64 - padded.size(), '\0'));
        miniStream += padded;
    }
    auto sectorsFor = [&](qsizetype bytes) { return int((bytes + ss - 1) / ss); };
    const int miniFatCount = sectorsFor(miniFat.size() * 4);
    const int miniStreamCount = sectorsFor(miniStream.size());
    const int dirCount = sectorsFor((n + 1) * 128);
    int regular = 0;
    for (int i = 0; i < n; ++i) {
        if (!nodes[i].storage && !L.mini[i])
            regular += sectorsFor(nodes[i].data.size());
    }
    const int other = miniFatCount + miniStreamCount + dirCount + regular;
    int fat = std::max(1, minFatSectors), difat = 0;
    // The allocation table also has to cover its own sectors and those of the DIFAT, so the sizes
    // are raised until they agree. With 512-byte sectors and 128 others, one table sector makes
    // 129 in all, which needs two, and two still cover the 130.
    for (;;) {
        const int needFat = std::max(minFatSectors, (other + fat + difat + ss / 4 - 1) / (ss / 4));
        // The header lists 109 table sectors, and a DIFAT sector lists 127 more plus a link
        // (512-byte sectors). So 110 to 236 need one DIFAT sector, and 237 needs two.
        const int needDifat = needFat > 109 ? (needFat - 109 + ss / 4 - 2) / (ss / 4 - 1) : 0;
        if (needFat == fat && needDifat == difat)
            break;
        fat = std::max(fat, needFat);
        difat = needDifat;
    }

    const int total = fat + difat + other;
    QList<uint32_t> table(fat * (ss / 4), kFree);
    uint32_t next = 0;
    // A mark of 0 links the sectors into a chain: three from sector 5 on get 6, 7 and the end
    // mark. Any other mark is written to every entry, because table and DIFAT sectors are not
    // chained here.
    auto take = [&](int count, QList<uint32_t> &into, uint32_t mark) {
        for (int k = 0; k < count; ++k) {
            into.append(next);
            table[next] = mark == 0 ? (k + 1 < count ? next + 1 : kEnd) : mark;
            ++next;
        }
    };
    take(fat, L.fatSectors, kFatSect);
    take(difat, L.difatSectors, kDifSect);
    take(dirCount, L.dirSectors, 0);
    take(miniFatCount, L.miniFatSectors, 0);
    take(miniStreamCount, L.miniStreamSectors, 0);
    QList<QList<uint32_t>> streamSectors(n);
    for (int i = 0; i < n; ++i) {
        if (!nodes[i].storage && !L.mini[i] && !nodes[i].data.isEmpty()) {
            take(sectorsFor(nodes[i].data.size()), streamSectors[i], 0);
            L.start[i] = streamSectors[i].first();
        }
    }
    // The body is sized by the count, so each part must have been counted by the same rule by
    // which it was taken.
    Q_ASSERT(int(next) == total);

    QByteArray body(qsizetype(total) * ss, '\0');
    auto put32 = [](QByteArray &b, qsizetype at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // The body does not hold the header yet, so there is no extra sector here as there is in
    // SectorOffset.
    auto at = [&](uint32_t sector) { return qsizetype(sector) * ss; };
    auto fill = [&](const QList<uint32_t> &sectors, const QByteArray &data) {
        for (int k = 0; k < sectors.size(); ++k) {
            // The last part may be shorter than a sector. It replaces just as many bytes, so the
            // body keeps its size and the rest stays zero.
            const QByteArray part = data.mid(qsizetype(k) * ss, ss);
            body.replace(at(sectors[k]), part.size(), part);
        }
    };
    for (int k = 0; k < table.size(); ++k)
        put32(body, at(L.fatSectors[k / (ss / 4)]) + (k % (ss / 4)) * 4, table[k]);
    // DIFAT sectors: the allocation table sectors after the first 109, then the next link.
    for (int d = 0; d < difat; ++d) {
        const int per = ss / 4 - 1;
        for (int k = 0; k < per; ++k) {
            const int f = 109 + d * per + k;
            put32(body, at(L.difatSectors[d]) + k * 4, f < fat ? L.fatSectors[f] : kFree);
        }
        put32(body, at(L.difatSectors[d]) + per * 4, d + 1 < difat ? L.difatSectors[d + 1] : kEnd);
    }
    QByteArray miniFatBytes;
    auto appendWord = [&](uint32_t v) {
        miniFatBytes.append(4, '\0');
        put32(miniFatBytes, miniFatBytes.size() - 4, v);
    };
    for (uint32_t v : miniFat)
        appendWord(v);
    // The rest of the sector is marked free, since a zero would read as a link to mini sector 0.
    while (miniFatBytes.size() % ss)
        appendWord(kFree);
    fill(L.miniFatSectors, miniFatBytes);
    fill(L.miniStreamSectors, miniStream);
    for (int i = 0; i < n; ++i)
        fill(streamSectors[i], nodes[i].data);

    // Directory: every storage's children as a balanced tree in sibling order.
    QByteArray dir(qsizetype(dirCount) * ss, '\0');
    QList<uint32_t> left(n + 1, kFree), right(n + 1, kFree), child(n + 1, kFree);
    std::function<uint32_t(const QList<int> &, int, int)> balance = [&](const QList<int> &ids, int lo,
                                                                        int hi) -> uint32_t {
        if (lo > hi)
            return kFree;
        // The middle name becomes the root of its range, so of four sorted names the second is on
        // top, with the first to its left and the third to its right, which has the fourth to its
        // right. Lookup by name depends on this order.
        const int mid = (lo + hi) / 2;
        const uint32_t id = uint32_t(ids[mid]);
        left[id] = balance(ids, lo, mid - 1);
        right[id] = balance(ids, mid + 1, hi);
        return id;
    };
    // Parent -1 fills the root's child link. A node without children gives an empty range, and its
    // link stays free.
    for (int parent = -1; parent < n; ++parent) {
        QList<int> ids;
        for (int i = 0; i < n; ++i) {
            if (nodes[i].parent == parent)
                ids.append(i + 1);
        }
        std::sort(ids.begin(), ids.end(),
                  [&](int a, int b) { return CfbLess(nodes[a - 1].name, nodes[b - 1].name); });
        child[parent + 1] = balance(ids, 0, int(ids.size()) - 1);
    }
    for (int e = 0; e <= n; ++e) {
        const qsizetype o = qsizetype(e) * 128;
        const QString name = e == 0 ? QStringLiteral("Root Entry") : nodes[e - 1].name;
        for (int c = 0; c < name.size() && c < 31; ++c) {
            dir[o + 2 * c] = char(name[c].unicode() & 0xFF);
            dir[o + 2 * c + 1] = char(name[c].unicode() >> 8);
        }
        // The length is in bytes and includes the closing zero, so "Book" gives 10. The cut at 31
        // characters keeps it within the 64 bytes of the name field.
        dir[o + 0x40] = char((std::min<int>(int(name.size()), 31) + 1) * 2);
        dir[o + 0x41] = 0;
        dir[o + 0x42] = char(e == 0 ? 5 : (nodes[e - 1].storage ? 1 : 2));
        dir[o + 0x43] = 1; // black
        put32(dir, o + 0x44, left[e]);
        put32(dir, o + 0x48, right[e]);
        put32(dir, o + 0x4C, child[e]);
        if (e == 0) {
            // The root's start and size describe the mini stream, through which a reader reaches
            // all small streams.
            put32(dir, o + 0x74, miniStreamCount ? L.miniStreamSectors.first() : kEnd);
            put32(dir, o + 0x78, uint32_t(miniStream.size()));
        } else if (!nodes[e - 1].storage) {
            put32(dir, o + 0x74, L.start[e - 1]);
            put32(dir, o + 0x78, uint32_t(nodes[e - 1].data.size()));
        }
    }
    // Unused entries at the end of the last sector keep type 0, but their links must be set to
    // free, because 0 would name the root entry.
    for (int e = n + 1; e < dirCount * ss / 128; ++e) {
        put32(dir, qsizetype(e) * 128 + 0x44, kFree);
        put32(dir, qsizetype(e) * 128 + 0x48, kFree);
        put32(dir, qsizetype(e) * 128 + 0x4C, kFree);
    }
    fill(L.dirSectors, dir);

    QByteArray header(ss, '\0');
    const uchar sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i)
        header[i] = char(sig[i]);
    auto put16 = [&](qsizetype o, uint32_t v) {
        header[o] = char(v & 0xFF);
        header[o + 1] = char(v >> 8);
    };
    put16(0x18, 0x3E);
    put16(0x1A, uint32_t(version));
    put16(0x1C, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 for 512, 12 for 4096, and the 6 below for the
    // 64-byte mini sectors.
    put16(0x1E, version == 4 ? 12 : 9);
    put16(0x20, 6);
    // Only version 4 states the number of directory sectors; in version 3 the field must be zero.
    put32(header, 0x28, version == 4 ? uint32_t(dirCount) : 0);
    put32(header, 0x2C, uint32_t(fat));
    put32(header, 0x30, L.dirSectors.first());
    put32(header, 0x38, 4096);
    put32(header, 0x3C, miniFatCount ? L.miniFatSectors.first() : kEnd);
    put32(header, 0x40, uint32_t(miniFatCount));
    put32(header, 0x44, difat ? L.difatSectors.first() : kEnd);
    put32(header, 0x48, uint32_t(difat));
    for (int i = 0; i < 109; ++i)
        put32(header, 0x4C + 4 * i, i < fat ? L.fatSectors[i] : kFree);
    L.bytes = header + body;
    return L;
}

} // namespace qvtest
