#include "core/Documents/CompoundFile.h"

#include "core/Scan/ScanBudget.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace qv {

namespace {

// The highest number a chain link may have as a sector; larger values are markers such as the end
// of a chain.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr int kHeaderSize = 512;
constexpr int kDirEntrySize = 128;
constexpr int kMiniSectorSize = 64;
constexpr int kHeaderDifatCount = 109;

const uchar kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Being noreturn, it lets callers index or shift right after a failed check without a return of
// their own.
[[noreturn]] void Fail(const QString &what)
{
    throw ECompoundFileError(QStringLiteral("Damaged compound file: %1.").arg(what));
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The cast to
// uchar keeps a byte such as 0xFE from being sign-extended: FE FF gives 0xFFFE.
uint16_t U16(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return uint16_t(u[0] | (u[1] << 8));
}
uint32_t U32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return uint32_t(u[0]) | (uint32_t(u[1]) << 8) | (uint32_t(u[2]) << 16) | (uint32_t(u[3]) << 24);
}
uint64_t U64(const char *p)
{
    return uint64_t(U32(p)) | (uint64_t(U32(p + 4)) << 32);
}

QString Hex(uint32_t v)
{
    return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
}

} // namespace

// The length is tested first, so data shorter than 8 bytes gives false without being compared.
bool CompoundFile::HasSignature(QByteArrayView data)
{
    return data.size() >= 8 &&
           std::equal(kSignature, kSignature + 8, reinterpret_cast<const uchar *>(data.data()));
}

// The order is fixed: the header gives the sector size and count, the allocation table needs both,
// the directory is found through that table, and the tree needs all the entries. Views handed out
// later point into m_data, so it must not change after this.
CompoundFile::CompoundFile(const QByteArray &data) : m_data(data)
{
    ReadHeader();
    ReadFat();
    ReadDirectory();
    BuildTree();
}

// Fills the sizes and start sectors the later steps use. The sector count rounds up: 1100 bytes in
// 512-byte sectors give 1099 >> 9 = 2, the second of them cut short.
void CompoundFile::ReadHeader()
{
    if (!HasSignature(m_data))
        throw ECompoundFileError(QStringLiteral("Not a compound file."));
    if (m_data.size() < kHeaderSize)
        Fail(QStringLiteral("the header is cut short"));
    const char *h = m_data.constData();
    m_major = U16(h + 0x1A);
    if (U16(h + 0x1C) != 0xFFFE)
        Fail(QStringLiteral("unknown byte order mark %1").arg(Hex(U16(h + 0x1C))));
    m_sectorShift = U16(h + 0x1E);
    // Only 512 and 4096 byte sectors pass, so later shifts and per-sector counts work with one of
    // these two sizes.
    if (m_sectorShift != 9 && m_sectorShift != 12)
        Fail(QStringLiteral("sector size 2^%1 is not supported").arg(m_sectorShift));
    m_sectorSize = 1 << m_sectorShift;
    if (U16(h + 0x20) != 6)
        Fail(QStringLiteral("mini sector size 2^%1 is not supported").arg(U16(h + 0x20)));
    m_numFatSectors = U32(h + 0x2C);
    m_firstDirSector = U32(h + 0x30);
    m_miniCutoff = U32(h + 0x38);
    if (m_miniCutoff != 4096)
        Fail(QStringLiteral("mini stream cutoff %1 is not 4096").arg(m_miniCutoff));
    m_firstMiniFatSector = U32(h + 0x3C);
    m_numMiniFatSectors = U32(h + 0x40);
    m_firstDifatSector = U32(h + 0x44);
    m_numDifatSectors = U32(h + 0x48);
    // Sector n starts at (n + 1) * sector size; the first sector holds the header. A last
    // sector cut short still counts: its missing bytes read as zero.
    if (m_data.size() <= m_sectorSize)
        m_sectorCount = 0;
    else
        m_sectorCount = uint64_t(m_data.size() - m_sectorSize + m_sectorSize - 1) >> m_sectorShift;
}

// Returns a full sector as a copy, which lets the table readers index every slot without checking
// the length again.
QByteArray CompoundFile::SectorBytes(uint32_t sector) const
{
    if (sector >= m_sectorCount)
        Fail(QStringLiteral("sector %1 lies past the end of the file").arg(sector));
    // The added 1 skips the header's sector: with 512-byte sectors, sector 1 starts at 1024. In a
    // file of 1100 bytes it has 76 bytes of its own and gets 436 zeros.
    const qsizetype offset = (qsizetype(sector) + 1) << m_sectorShift;
    QByteArray out = m_data.mid(offset, m_sectorSize);
    if (out.size() < m_sectorSize)
        out.append(QByteArray(m_sectorSize - out.size(), '\0'));
    return out;
}

// Gathers the numbers of the allocation table's sectors, then joins their contents into one array
// in which m_fat[n] is the link that follows sector n.
void CompoundFile::ReadFat()
{
    // Checked before the reserve below, so a damaged count cannot ask for more memory than the
    // file's own size justifies.
    if (m_numFatSectors > m_sectorCount)
        Fail(QStringLiteral("%1 allocation table sectors declared in a file of %2 sectors")
                 .arg(m_numFatSectors)
                 .arg(m_sectorCount));
    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(m_numFatSectors);
    const char *h = m_data.constData();
    // The header has room for the first 109 numbers. With 512-byte sectors a table of 300 sectors
    // takes 109 from here, 127 from the first DIFAT sector and 64 from the second.
    for (int i = 0; i < kHeaderDifatCount && fatSectors.size() < m_numFatSectors; ++i)
        fatSectors.push_back(U32(h + 0x4C + 4 * i));

    // Further entries come from the chain of DIFAT sectors: each holds sector numbers and,
    // in its last slot, the next DIFAT sector.
    const int perSector = m_sectorSize / 4 - 1;
    std::vector<bool> seen(m_sectorCount, false);
    uint32_t difat = m_firstDifatSector;
    uint32_t difatRead = 0;
    // Skipped when the header listed them all; the DIFAT chain is then not looked at.
    while (fatSectors.size() < m_numFatSectors) {
        if (difat == kEndOfChain || difat == kFreeSect)
            Fail(QStringLiteral("the DIFAT lists %1 of %2 allocation table sectors")
                     .arg(fatSectors.size())
                     .arg(m_numFatSectors));
        if (difat >= m_sectorCount)
            Fail(QStringLiteral("DIFAT sector %1 lies past the end of the file").arg(difat));
        if (seen[difat])
            Fail(QStringLiteral("the DIFAT chain returns to sector %1").arg(difat));
        seen[difat] = true;
        // A declared count of 0 switches off this length check only; the test on seen still ends a
        // looping chain.
        if (++difatRead > m_numDifatSectors && m_numDifatSectors != 0)
            Fail(QStringLiteral("the DIFAT chain is longer than its %1 declared sectors")
                     .arg(m_numDifatSectors));
        const QByteArray bytes = SectorBytes(difat);
        for (int i = 0; i < perSector && fatSectors.size() < m_numFatSectors; ++i)
            fatSectors.push_back(U32(bytes.constData() + 4 * i));
        difat = U32(bytes.constData() + 4 * perSector);
    }

    const int entriesPerSector = m_sectorSize / 4;
    m_fat.clear();
    m_fat.reserve(size_t(fatSectors.size()) * entriesPerSector);
    // The marks start afresh because they now guard against repeated table sectors, not repeated
    // DIFAT sectors.
    std::fill(seen.begin(), seen.end(), false);
    // The listed order must be kept, since an entry's position is its sector number. With 128
    // entries per sector, the link of sector 130 is slot 2 of the second table sector.
    for (uint32_t s : fatSectors) {
        if (s >= m_sectorCount)
            Fail(QStringLiteral("allocation table sector %1 lies past the end of the file").arg(s));
        if (seen[s])
            Fail(QStringLiteral("allocation table sector %1 is listed twice").arg(s));
        seen[s] = true;
        const QByteArray bytes = SectorBytes(s);
        for (int i = 0; i < entriesPerSector; ++i)
            m_fat.push_back(U32(bytes.constData() + 4 * i));
    }
}

std::vector<uint32_t> CompoundFile::Chain(uint32_t start, const std::vector<uint32_t> &table,
                                          uint64_t unitCount, uint64_t limit, const char *what) const
{
    // Follows a chain through an allocation table: to its end, or until limit sectors were
    // collected. Every link must stay inside the file and visit a sector only once. The
    // check costs memory in the chain's length, not the file's, as a stream is read often.
    std::vector<uint32_t> out;
    const uint64_t units = std::min<uint64_t>(unitCount, table.size());
    uint32_t s = start;
    while (s != kEndOfChain && out.size() < limit) {
        TScanBudgetScope::Poll();
        if (s > kMaxRegSect)
            Fail(QStringLiteral("the %1 chain holds the marker %2").arg(QLatin1String(what), Hex(s)));
        if (s >= units)
            Fail(QStringLiteral("the %1 chain leads to sector %2, past the end")
                     .arg(QLatin1String(what))
                     .arg(s));
        if (out.size() >= units)
            Fail(QStringLiteral("the %1 chain returns to an earlier sector").arg(QLatin1String(what)));
        out.push_back(s);
        s = table[s];
    }
    std::vector<uint32_t> sorted = out;
    std::sort(sorted.begin(), sorted.end());
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice != sorted.end())
        Fail(QStringLiteral("the %1 chain returns to sector %2").arg(QLatin1String(what)).arg(*twice));
    return out;
}

// The views lie in m_data and are valid only while this object keeps that buffer.
std::vector<QByteArrayView> CompoundFile::RegularRuns(uint32_t start, uint64_t size, const char *what) const
{
    std::vector<QByteArrayView> runs;
    if (size == 0)
        return runs;
    // Rounds up to whole sectors: 5000 bytes in 512-byte sectors need 5511 >> 9 = 10.
    const uint64_t needed = (size + uint64_t(m_sectorSize) - 1) >> m_sectorShift;
    if (needed > m_sectorCount)
        Fail(QStringLiteral("the %1 (%2 bytes) is larger than the file").arg(QLatin1String(what)).arg(size));
    const std::vector<uint32_t> chain = Chain(start, m_fat, m_sectorCount, needed, what);
    if (chain.size() < needed)
        Fail(QStringLiteral("the %1 (%2 bytes) is longer than its chain of %3 sectors")
                 .arg(QLatin1String(what))
                 .arg(size)
                 .arg(chain.size()));
    qsizetype done = 0;
    // Sectors that follow each other in the file make one run.
    for (size_t i = 0; i < chain.size() && done < qsizetype(size);) {
        // For 2000 bytes in sectors 7, 8, 9 and 20 of 512 bytes, the first run has 1536 bytes from
        // offset 4096 and the second the remaining 464 from offset 10752.
        size_t run = 1;
        while (i + run < chain.size() && chain[i + run] == chain[i] + run)
            ++run;
        const qsizetype offset = (qsizetype(chain[i]) + 1) << m_sectorShift;
        const qsizetype take = std::min<qsizetype>(qsizetype(run) << m_sectorShift, qsizetype(size) - done);
        // Tests bytes, not sectors, because the last sector may be cut short. Such a sector is
        // accepted as long as the stream's own bytes are present; no zeros are supplied here.
        if (offset + take > m_data.size())
            Fail(QStringLiteral("the %1 runs past the end of the file").arg(QLatin1String(what)));
        runs.emplace_back(m_data.constData() + offset, take);
        done += take;
        i += run;
    }
    return runs;
}

QByteArray CompoundFile::ReadRegular(uint32_t start, uint64_t size, const char *what) const
{
    const std::vector<QByteArrayView> runs = RegularRuns(start, size, what);
    // toByteArray copies, so the result does not depend on this object's buffer.
    if (runs.size() == 1)
        return runs.front().toByteArray();
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    for (QByteArrayView run : runs) {
        std::memcpy(out.data() + done, run.data(), size_t(run.size()));
        done += run.size();
    }
    return out;
}

void CompoundFile::ReadDirectory()
{
    // No length is known for the directory, so its chain is followed to the end marker.
    const std::vector<uint32_t> dirChain =
        Chain(m_firstDirSector, m_fat, m_sectorCount, UINT64_MAX, "directory");
    if (dirChain.empty())
        Fail(QStringLiteral("the directory is empty"));
    const int perSector = m_sectorSize / kDirEntrySize;
    m_entries.clear();
    m_entries.reserve(dirChain.size() * size_t(perSector));
    for (uint32_t s : dirChain) {
        const QByteArray bytes = SectorBytes(s);
        for (int i = 0; i < perSector; ++i) {
            const char *e = bytes.constData() + i * kDirEntrySize;
            CfbEntry entry;
            // The stored length is in bytes and is clamped to the 64-byte name field, so a damaged
            // value cannot pull in the fields behind it. The loop also stops at a zero character,
            // which keeps the terminator out of the name.
            const int nameBytes = std::min<int>(U16(e + 0x40), 64);
            for (int c = 0; c + 1 < nameBytes; c += 2) {
                const char16_t u = U16(e + c);
                if (u == 0)
                    break;
                entry.name += QChar(u);
            }
            const uint8_t type = uint8_t(e[0x42]);
            // Unknown types become Empty, which BuildTree refuses as the target of a link.
            entry.type = (type == 1 || type == 2 || type == 5) ? CfbEntryType(type) : CfbEntryType::Empty;
            entry.left = U32(e + 0x44);
            entry.right = U32(e + 0x48);
            entry.child = U32(e + 0x4C);
            entry.clsid = QByteArray(e + 0x50, 16);
            entry.created = U64(e + 0x64);
            entry.modified = U64(e + 0x6C);
            entry.startSector = U32(e + 0x74);
            entry.size = U64(e + 0x78);
            if (m_major == 3)
                entry.size &= 0xFFFFFFFFu; // the high half is not used by version 3 files
            // Empty entries are kept too: links refer to entries by position, so dropping one
            // would shift all later ids.
            m_entries.push_back(std::move(entry));
        }
    }
    if (m_entries[0].type != CfbEntryType::Root)
        Fail(QStringLiteral("the first directory entry is not the root"));

    // The mini stream lives in the root entry's chain; the mini allocation table has a
    // chain of its own. Damage there only matters to the small streams, so it is kept
    // and raised when one of them is read.
    try {
        m_miniStream = ReadRegular(m_entries[0].startSector, m_entries[0].size, "mini stream");
        // Either sign of a table is enough to read it: a declared count, or a start sector other
        // than the end marker.
        if (m_numMiniFatSectors > 0 || m_firstMiniFatSector != kEndOfChain) {
            const std::vector<uint32_t> chain =
                Chain(m_firstMiniFatSector, m_fat, m_sectorCount, UINT64_MAX, "mini allocation table");
            m_miniFat.reserve(chain.size() * size_t(m_sectorSize / 4));
            for (uint32_t s : chain) {
                const QByteArray bytes = SectorBytes(s);
                for (int i = 0; i < m_sectorSize / 4; ++i)
                    m_miniFat.push_back(U32(bytes.constData() + 4 * i));
            }
        }
    } catch (const ECompoundFileError &e) {
        // Both are dropped together, so no small stream is read from half-loaded data. The stored
        // message doubles as the flag that ReadStream tests.
        m_miniStream.clear();
        m_miniFat.clear();
        m_miniStreamError = e.message();
    }
}

// Fills m_children, one list per entry. Entries that no link leads to raise no error; they stay
// available by id but appear in no list.
void CompoundFile::BuildTree()
{
    // Walks every storage's sibling tree without recursion. Each entry may be reached once
    // in the whole directory; a second visit means a cycle or a shared subtree.
    const uint32_t count = uint32_t(m_entries.size());
    std::vector<bool> reached(count, false);
    m_children.assign(count, {});
    reached[0] = true;
    std::vector<int> storages{RootId};
    // Must run on every link before it is used as an index. The range test comes first because the
    // type test already reads m_entries[id].
    auto reach = [&](uint32_t id, int from) {
        if (id >= count)
            Fail(QStringLiteral("entry %1 links to entry %2, past the directory's end").arg(from).arg(id));
        if (m_entries[id].type == CfbEntryType::Empty || m_entries[id].type == CfbEntryType::Root)
            Fail(QStringLiteral("entry %1 links to entry %2, which is no storage or stream")
                     .arg(from)
                     .arg(id));
        if (reached[id])
            Fail(QStringLiteral("entry %1 is reached twice in the directory tree").arg(id));
        reached[id] = true;
    };
    while (!storages.empty()) {
        const int storage = storages.back();
        storages.pop_back();
        // Only storages and the root get here, so a child link stored in a stream entry is
        // ignored.
        const uint32_t top = m_entries[size_t(storage)].child;
        if (top == kNoStream)
            continue;
        reach(top, storage);
        // In-order walk of the sibling tree.
        std::vector<uint32_t> stack;
        uint32_t node = top;
        QList<int> &children = m_children[size_t(storage)];
        while (node != kNoStream || !stack.empty()) {
            // Goes down the left links and stacks the entries passed; each is listed once its left
            // side is done. A top entry B with left A and right C gives A, B, C.
            while (node != kNoStream) {
                stack.push_back(node);
                const uint32_t left = m_entries[node].left;
                if (left != kNoStream)
                    reach(left, int(node));
                node = left;
            }
            node = stack.back();
            stack.pop_back();
            children.append(int(node));
            // A nested storage is only queued here. Its children are walked later, with a stack of
            // their own.
            if (m_entries[node].type == CfbEntryType::Storage)
                storages.push_back(int(node));
            const uint32_t right = m_entries[node].right;
            if (right != kNoStream)
                reach(right, int(node));
            node = right;
        }
    }
}

bool CompoundFile::IsStorage(int id) const
{
    return id >= 0 && id < EntryCount() &&
           (m_entries[size_t(id)].type == CfbEntryType::Storage ||
            m_entries[size_t(id)].type == CfbEntryType::Root);
}

bool CompoundFile::IsStream(int id) const
{
    return id >= 0 && id < EntryCount() && m_entries[size_t(id)].type == CfbEntryType::Stream;
}

// A stream's id is accepted and gives an empty list, as does an id out of range.
QList<int> CompoundFile::Children(int storageId) const
{
    if (storageId < 0 || storageId >= EntryCount())
        return {};
    return m_children[size_t(storageId)];
}

// Compares the children one after another instead of descending the sibling tree, so a name is
// found even when the file's siblings are not sorted. Of several matches the first in sibling
// order wins.
int CompoundFile::Find(int storageId, QStringView name) const
{
    for (int id : Children(storageId)) {
        if (QStringView(m_entries[size_t(id)].name).compare(name, Qt::CaseInsensitive) == 0)
            return id;
    }
    return -1;
}

int CompoundFile::FindPath(QStringView path) const
{
    int id = RootId;
    // Empty parts are skipped: "/A//B" finds the same entry as "A/B", and an empty path gives the
    // root.
    for (QStringView part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A stream can only be the last part; anything below it gives -1.
        if (!IsStorage(id))
            return -1;
        id = Find(id, part);
        if (id < 0)
            return -1;
    }
    return id;
}

// For a large stream holder is left untouched. Otherwise the view depends on holder, which the
// caller must keep alive and unchanged while using it.
std::vector<QByteArrayView> CompoundFile::StreamRuns(int id, QByteArray &holder) const
{
    if (id >= 0 && id < EntryCount()) {
        const CfbEntry &e = m_entries[size_t(id)];
        if (e.type == CfbEntryType::Stream && e.size >= m_miniCutoff)
            return RegularRuns(e.startSector, e.size, "stream");
    }
    // Invalid ids and storages also come this way, so that ReadStream raises the error for them.
    holder = ReadStream(id);
    std::vector<QByteArrayView> runs;
    // An empty stream gives no runs at all, not one run of length 0.
    if (!holder.isEmpty())
        runs.emplace_back(holder);
    return runs;
}

QByteArrayView CompoundFile::StreamView(int id, QByteArray &holder) const
{
    const std::vector<QByteArrayView> runs = StreamRuns(id, holder);
    if (runs.empty())
        return QByteArrayView();
    if (runs.size() == 1)
        return runs.front();
    // Replacing holder here is harmless to the runs: more than one run comes only from
    // RegularRuns, whose views lie in m_data.
    holder = QByteArray(std::accumulate(runs.begin(), runs.end(), qsizetype(0),
                                        [](qsizetype n, QByteArrayView r) { return n + r.size(); }),
                        Qt::Uninitialized);
    qsizetype done = 0;
    for (QByteArrayView run : runs) {
        std::memcpy(holder.data() + done, run.data(), size_t(run.size()));
        done += run.size();
    }
    return holder;
}

QByteArray CompoundFile::ReadStream(int id) const
{
    if (id < 0 || id >= EntryCount())
        throw ECompoundFileError(QStringLiteral("No stream %1 in the compound file.").arg(id));
    const CfbEntry &e = m_entries[size_t(id)];
    // Damage to the mini stream or its table, held back while the directory was read, is raised
    // from here on.
    if (e.type == CfbEntryType::Root) {
        if (!m_miniStreamError.isEmpty())
            throw ECompoundFileError(m_miniStreamError);
        return m_miniStream;
    }
    if (e.type != CfbEntryType::Stream)
        throw ECompoundFileError(QStringLiteral("Entry \"%1\" is not a stream.").arg(e.name));
    // Returns before the start sector is looked at, so an empty stream may carry any value there.
    if (e.size == 0)
        return QByteArray();
    // The size alone decides where the content lies: 4096 bytes are in regular sectors, 4095 in
    // the mini stream.
    if (e.size >= m_miniCutoff)
        return ReadRegular(e.startSector, e.size, "stream");

    if (!m_miniStreamError.isEmpty())
        throw ECompoundFileError(m_miniStreamError);
    // Rounds down, so a partial piece at the end of the mini stream cannot be reached. That keeps
    // each append below inside m_miniStream.
    const uint64_t miniSectors = uint64_t(m_miniStream.size()) / kMiniSectorSize;
    // A stream of 150 bytes needs 213 / 64 = 3 mini sectors, and the loop below takes 64, 64 and
    // 22 bytes from them.
    const uint64_t needed = (e.size + kMiniSectorSize - 1) / kMiniSectorSize;
    const std::vector<uint32_t> chain =
        Chain(e.startSector, m_miniFat, miniSectors, needed, "mini stream sector");
    // Chain stops quietly at an early end marker, so the shortage has to be caught here, before a
    // truncated stream is returned.
    if (chain.size() < needed)
        Fail(QStringLiteral("the small stream \"%1\" (%2 bytes) is longer than its chain of %3 mini sectors")
                 .arg(e.name)
                 .arg(e.size)
                 .arg(chain.size()));
    QByteArray out;
    out.reserve(qsizetype(e.size));
    for (uint32_t s : chain) {
        const qsizetype take = std::min<qsizetype>(kMiniSectorSize, qsizetype(e.size) - out.size());
        out.append(m_miniStream.constData() + qsizetype(s) * kMiniSectorSize, take);
    }
    return out;
}

} // namespace qv
