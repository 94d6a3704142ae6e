/*
 * Reads a ZIP archive held whole in memory and hands out the contents of its members. Loading ends
 * in LoadFromBuffer, which clears the object and lets ReadDirectory follow the central directory
 * to each member's local header; when no end record is found, ReadLocalHeaders walks the local
 * headers from the start instead. Either way a member is recorded as a range of the archive's
 * bytes with its sizes and checksums, and nothing is inflated until GetUncompressed is called.
 * Header fields are read through Cursor, which checks bounds, and the scan budget is charged
 * before a member's contents are produced.
 */
#include "core/Documents/ZipContainer.h"

#include "core/Scan/ScanBudget.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace qv {

namespace {

// The fixed part of the end record, signature included and archive comment excluded.
constexpr qsizetype kEndRecordSize = 22;
constexpr qsizetype kCentralRecordSize = 46; // with its signature

[[noreturn]] void ThrowReadError()
{
    throw EZipFileReadError(QStringLiteral("Stream read error"));
}

// A little-endian reader over the archive's bytes; every read is checked against the end.
class Cursor {
public:
    // Keeps a reference to the array, not a copy, so the array must outlive the cursor. A position
    // outside the data is accepted here; reads from it then fail.
    Cursor(const QByteArray &data, qsizetype pos) : m_data(data), m_pos(pos) {}

    qsizetype pos() const { return m_pos; }
    // Compares against the bytes left instead of adding n to the position, so a huge n cannot
    // overflow. A position past the end leaves a negative remainder, which refuses even n = 0.
    bool canRead(qsizetype n) const { return m_pos >= 0 && n >= 0 && n <= m_data.size() - m_pos; }
    void need(qsizetype n) const
    {
        if (!canRead(n))
            ThrowReadError();
    }
    uint16_t u16()
    {
        need(2);
        const auto *p = reinterpret_cast<const uchar *>(m_data.constData() + m_pos);
        m_pos += 2;
        return uint16_t(p[0] | (p[1] << 8));
    }
    // The low half is read in its own statement because the operands of | have no fixed evaluation
    // order, and two reads in one expression could swap the halves.
    uint64_t u64()
    {
        const uint64_t low = u32();
        return low | (uint64_t(u32()) << 32);
    }
    // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
    uint32_t u32()
    {
        need(4);
        const auto *p = reinterpret_cast<const uchar *>(m_data.constData() + m_pos);
        m_pos += 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    // The check comes first because mid() would quietly return fewer bytes at the end of the data.
    QByteArray bytes(qsizetype n)
    {
        need(n);
        QByteArray out = m_data.mid(m_pos, n);
        m_pos += n;
        return out;
    }
    void skip(qsizetype n)
    {
        need(n);
        m_pos += n;
    }

private:
    const QByteArray &m_data;
    qsizetype m_pos;
};

// Reads the 26 bytes that local and central headers have in common, starting just after the fields
// that precede them. The order of the statements is the order on disk, so they cannot be
// rearranged.
TCommonFileHeader ReadCommonHeader(Cursor &c)
{
    TCommonFileHeader h;
    h.VersionNeededToExtract = c.u16();
    h.GeneralPurposeBitFlag = c.u16();
    h.CompressionMethod = c.u16();
    h.LastModFileTimeDate = c.u32();
    h.Crc32 = c.u32();
    h.CompressedSize = c.u32();
    h.UncompressedSize = c.u32();
    h.FilenameLength = c.u16();
    h.ExtraFieldLength = c.u16();
    return h;
}

constexpr uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr uint16_t kZip64ExtraId = 0x0001;

// Applies the ZIP64 extended information of an extra field: it holds, in this order, the
// 64-bit value of each of the uncompressed size, the compressed size and the local header
// offset whose 32-bit field is 0xFFFFFFFF. A value it does not hold keeps the 32-bit field.
void ApplyZip64(const QByteArray &extra, uint64_t &uncompressed, uint64_t &compressed, uint64_t *offset)
{
    Cursor c(extra, 0);
    // An extra field is a run of blocks, each a 2-byte id and a 2-byte length followed by that
    // many bytes; fewer than 4 bytes left ends the walk.
    while (c.canRead(4)) {
        const uint16_t id = c.u16();
        const uint16_t length = c.u16();
        if (!c.canRead(length))
            return; // a damaged extra field: nothing more is taken from it
        if (id != kZip64ExtraId) {
            c.skip(length);
            continue;
        }
        // Values are taken only up to the end of this block, so a short one does not borrow bytes
        // from the block after it.
        const qsizetype end = c.pos() + length;
        for (uint64_t *field : {&uncompressed, &compressed, offset}) {
            // Unmarked fields take up no room in the block. With only the compressed size marked,
            // the block's first 8 bytes are the compressed size. Local headers have no offset
            // field, so their callers pass null.
            if (!field || *field != kZip64Marker)
                continue;
            if (end - c.pos() < 8)
                return;
            *field = c.u64();
        }
        return;
    }
}

// The position of the end record within the final 64 KiB + 22 bytes (an archive comment may
// follow the record), or -1. The last record whose comment reaches exactly to the end of the
// data wins; failing that, the last signature found.
qsizetype FindEndRecord(const QByteArray &data)
{
    // The last position where a whole record fits. Starting here also keeps the reads at i + 20
    // and i + 21 inside the data.
    const qsizetype last = data.size() - kEndRecordSize;
    if (last < 0)
        return -1;
    // The comment length is a 16-bit field, so a record can start at most 65535 bytes before that
    // position.
    const qsizetype first = std::max<qsizetype>(0, last - 0xFFFF);
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    qsizetype found = -1;
    for (qsizetype i = last; i >= first; --i) {
        if (p[i] == 0x50 && p[i + 1] == 0x4B && p[i + 2] == 0x05 && p[i + 3] == 0x06) {
            // For an archive without a comment, i is size - 22 and the length is 0, so i + 22 + 0
            // equals the size and the first step of the search matches.
            const qsizetype commentLength = p[i + 20] | (p[i + 21] << 8);
            if (i + kEndRecordSize + commentLength == data.size())
                return i;
            // The scan runs backwards, so the first candidate kept is the one nearest the end.
            if (found < 0)
                found = i;
        }
    }
    return found;
}

} // namespace

// Returns a view without copying; it must not be used after the bytes it points into are gone. The
// range was checked against the archive when the local header was read.
QByteArrayView TLocalFile::CompressedData() const
{
    return QByteArrayView(m_archive).sliced(m_dataOffset, m_dataSize);
}

// Decodes the name from the local header; CentralFileName is not consulted. Lookup, listing and
// error messages go through this name.
QString TLocalFile::Name() const
{
    return DecodeAnsi(FileName);
}

void TZipArchive::Clear()
{
    m_files.clear();
    m_end = TEndOfCentralDir();
    m_comment.clear();
    m_data.clear();
    m_truncated.clear();
}

// A file that cannot be opened throws before anything is cleared, so the previously loaded archive
// stays in place.
void TZipArchive::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EZipFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

void TZipArchive::LoadFromStream(QIODevice &zipFileStream)
{
    // A seekable stream is read from its beginning wherever it stands, and its position is put
    // back afterwards. A sequential stream can only give what follows its current position.
    const qint64 pos = zipFileStream.pos();
    QByteArray data;
    if (!zipFileStream.isSequential()) {
        if (!zipFileStream.seek(0))
            ThrowReadError();
        data = zipFileStream.readAll();
        zipFileStream.seek(pos);
    } else {
        data = zipFileStream.readAll();
    }
    LoadFromBuffer(data);
}

void TZipArchive::LoadFromBuffer(const QByteArray &data)
{
    Clear();
    try {
        ReadDirectory(data);
    } catch (...) {
        Clear(); // a damaged directory leaves no half-read member list behind
        throw;
    }
}

void TZipArchive::ReadDirectory(const QByteArray &data)
{
    // Set before anything is parsed, because the cursors below and ReadLocalHeaders work on
    // m_data.
    m_data = data;

    const qsizetype endPos = FindEndRecord(m_data);
    if (endPos < 0) {
        // No end record: the archive was cut short (or is no archive); what its local headers
        // reach is read.
        ReadLocalHeaders();
        return;
    }
    Cursor e(m_data, endPos);
    m_end.EndOfCentralDirSignature = e.u32();
    m_end.NumberOfThisDisk = e.u16();
    m_end.NumberOfTheDiskWithTheStart = e.u16();
    m_end.TotalNumberOfEntriesOnThisDisk = e.u16();
    m_end.TotalNumberOfEntries = e.u16();
    m_end.SizeOfTheCentralDirectory = e.u32();
    m_end.OffsetOfStartOfCentralDirectory = e.u32();
    m_end.ZipfileCommentLength = e.u16();
    // The length is cut to the bytes present, since FindEndRecord may fall back to a record whose
    // comment claims more: 100 claimed with 40 left gives 40.
    m_comment = m_data.mid(e.pos(), std::min<qsizetype>(m_end.ZipfileCommentLength, m_data.size() - e.pos()));

    // An offset past the data throws at the first read; with zero entries nothing is read and the
    // archive is simply empty.
    Cursor c(m_data, qsizetype(m_end.OffsetOfStartOfCentralDirectory));
    for (int n = 0; n < m_end.TotalNumberOfEntries; ++n) {
        if (c.u32() != kZipCentralHeaderSignature)
            continue;
        // The signature's 4 bytes are already consumed, so 42 remain: 2 for the version, 26 for
        // the common header and 14 for the fields up to the local header offset.
        c.need(kCentralRecordSize - 4);
        auto f = std::make_unique<TLocalFile>();
        f->m_archive = m_data;
        f->CentralFileHeaderSignature = kZipCentralHeaderSignature;
        f->CentralVersionMadeBy = c.u16();
        f->CentralCommonFileHeader = ReadCommonHeader(c);
        f->CentralFileCommentLength = c.u16();
        f->CentralDiskNumberStart = c.u16();
        f->CentralInternalFileAttributes = c.u16();
        f->CentralExternalFileAttributes = c.u32();
        f->CentralRelativeOffsetOfLocalHeader = c.u32();
        // The three variable parts follow the fixed record in this order, and all must be consumed
        // for the cursor to reach the next entry.
        f->CentralFileName = c.bytes(f->CentralCommonFileHeader.FilenameLength);
        f->CentralExtraField = c.bytes(f->CentralCommonFileHeader.ExtraFieldLength);
        f->CentralFileComment = c.bytes(f->CentralFileCommentLength);

        // Widened copies, so that ZIP64 values can replace them while the header fields keep what
        // was on disk.
        uint64_t centralUncompressed = f->CentralCommonFileHeader.UncompressedSize;
        uint64_t centralCompressed = f->CentralCommonFileHeader.CompressedSize;
        uint64_t offset = f->CentralRelativeOffsetOfLocalHeader;
        ApplyZip64(f->CentralExtraField, centralUncompressed, centralCompressed, &offset);
        f->m_uncompressedSize = centralUncompressed;

        // An offset beyond the data reads nothing (the cursor's position is then negative).
        Cursor l(m_data, offset <= uint64_t(m_data.size()) ? qsizetype(offset) : -1);
        // Without a matching local header the member is still listed, but LocalHeaderRead and its
        // data range are not set here.
        if (l.canRead(4) && l.u32() == kZipLocalHeaderSignature) {
            f->LocalFileHeaderSignature = kZipLocalHeaderSignature;
            f->CommonFileHeader = ReadCommonHeader(l);
            f->FileName = l.bytes(f->CommonFileHeader.FilenameLength);
            f->ExtraField = l.bytes(f->CommonFileHeader.ExtraFieldLength);
            uint64_t localUncompressed = f->CommonFileHeader.UncompressedSize;
            uint64_t localCompressed = f->CommonFileHeader.CompressedSize;
            ApplyZip64(f->ExtraField, localUncompressed, localCompressed, nullptr);
            // A zero local size gives way to the central one: local 0 and central 500 means 500
            // bytes of data.
            const uint64_t size = localCompressed != 0 ? localCompressed : centralCompressed;
            // Compared while still unsigned 64-bit; a ZIP64 size near the top of that range would
            // turn negative once cast to qsizetype.
            if (size > uint64_t(m_data.size()))
                ThrowReadError();
            l.need(qsizetype(size));
            f->m_dataOffset = l.pos();
            f->m_dataSize = qsizetype(size);
            f->m_localCompressedSize = localCompressed;
            // A nonzero local size overrides the central one stored above.
            if (localUncompressed != 0)
                f->m_uncompressedSize = localUncompressed;
            f->LocalHeaderRead = true;
        }
        m_files.push_back(std::move(f));
    }
}

// Rebuilds the member list by stepping from one local header to the next, beginning at offset 0.
// Running out of data returns instead of throwing, so members already found are kept.
void TZipArchive::ReadLocalHeaders()
{
    if (!m_data.startsWith("PK\x03\x04"))
        return; // no ZIP data at all: no members, and nothing cut short
    // Set up front so that the plain returns below leave this message; a member found to be cut
    // short replaces it with one naming that member.
    m_truncated = QStringLiteral("The package has no central directory (it is cut short); read as far as its "
                                 "members reach");
    qsizetype next = 0;
    for (;;) {
        Cursor c(m_data, next);
        // 30 bytes are the 4-byte signature and the 26-byte common header.
        if (!c.canRead(30))
            return;
        const qsizetype start = next;
        // Any other signature, such as that of a central directory record, ends the walk.
        if (c.u32() != kZipLocalHeaderSignature)
            return;
        auto f = std::make_unique<TLocalFile>();
        f->m_archive = m_data;
        f->LocalFileHeaderSignature = kZipLocalHeaderSignature;
        f->CommonFileHeader = ReadCommonHeader(c);
        if (!c.canRead(qsizetype(f->CommonFileHeader.FilenameLength) + f->CommonFileHeader.ExtraFieldLength))
            return;
        f->FileName = c.bytes(f->CommonFileHeader.FilenameLength);
        f->ExtraField = c.bytes(f->CommonFileHeader.ExtraFieldLength);
        uint64_t uncompressed = f->CommonFileHeader.UncompressedSize;
        uint64_t compressed = f->CommonFileHeader.CompressedSize;
        ApplyZip64(f->ExtraField, uncompressed, compressed, nullptr);
        const qsizetype dataStart = c.pos();
        if (f->CommonFileHeader.GeneralPurposeBitFlag & 0x08) {
            // Sizes and checksum follow the data in a descriptor: the data ends at the next
            // descriptor signature (what a writer of such members puts there).
            const qsizetype descriptor = m_data.indexOf("PK\x07\x08", dataStart);
            // The descriptor takes 16 bytes: signature, checksum, compressed size and uncompressed
            // size, 4 each.
            if (descriptor < 0 || descriptor + 16 > m_data.size()) {
                m_truncated = QStringLiteral("Member \"%1\" is cut short; the package was read up to it").arg(f->Name());
                return;
            }
            Cursor d(m_data, descriptor + 4);
            f->CommonFileHeader.Crc32 = d.u32();
            // The compressed size is measured, not read: data at 40 and a descriptor at 140 give
            // 100 bytes, and the next header is looked for at 156. The size stated in the
            // descriptor is read past and dropped.
            compressed = uint64_t(descriptor - dataStart);
            d.u32();
            uncompressed = d.u32();
            next = descriptor + 16;
        } else {
            if (compressed > uint64_t(m_data.size() - dataStart)) {
                m_truncated = QStringLiteral("Member \"%1\" is cut short; the package was read up to it").arg(f->Name());
                return;
            }
            // Even a member with no data moves the walk on, since dataStart lies at least 30 bytes
            // after start.
            next = dataStart + qsizetype(compressed);
        }
        // The central fields are filled from the local header so that code reading them, such as
        // the checksum test in GetUncompressed, works for members found this way too.
        f->CentralCommonFileHeader = f->CommonFileHeader;
        f->CentralFileName = f->FileName;
        f->CentralRelativeOffsetOfLocalHeader = uint32_t(start);
        f->m_dataOffset = dataStart;
        f->m_dataSize = qsizetype(compressed);
        f->m_localCompressedSize = compressed;
        f->m_uncompressedSize = uncompressed;
        f->LocalHeaderRead = true;
        // Added only once complete, so an early return leaves no half-filled member in the list.
        m_files.push_back(std::move(f));
    }
}

// Appends in index order without clearing the list first; duplicate names are kept.
void TZipArchive::GetFileNames(QStringList &lstFiles) const
{
    for (const auto &f : m_files)
        lstFiles.append(f->Name());
}

// Ignores case, and the first of several equal names wins. Names are decoded again on each call,
// so the cost grows with the number of members.
int TZipArchive::GetIndexByFileName(const QString &aFileName) const
{
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i]->Name().compare(aFileName, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// A missing name gives an empty array, not an exception, so a caller cannot tell it from an empty
// member by the result alone.
QByteArray TZipArchive::DecompressFileName(const QString &aFileName) const
{
    const int index = GetIndexByFileName(aFileName);
    if (index < 0)
        return QByteArray();
    return GetUncompressed(index);
}

QByteArray TZipArchive::GetUncompressed(int index) const
{
    if (index < 0 || index >= Count())
        throw EZipFileError(QStringLiteral("Index out of range."));
    const TLocalFile &f = *m_files[size_t(index)];
    const uint64_t size = f.m_uncompressedSize;
    const QByteArrayView data = f.CompressedData();
    // Equal sizes select a plain copy of the data, with no inflating.
    if (size == f.m_localCompressedSize) {
        if (data.size() > TScanBudgetScope::MaxPartBytes())
            throw EZipFileSizeError(QStringLiteral("Member \"%1\" is too large.").arg(f.Name()));
        TScanBudgetScope::ChargeBytes(data.size());
        return data.toByteArray();
    }

    if (size > kMaxMemberSize || qint64(size) > TScanBudgetScope::MaxPartBytes())
        throw EZipFileSizeError(QStringLiteral("Member \"%1\" is too large.").arg(f.Name()));
    // Charged from the declared size, before the buffer of that size is allocated.
    TScanBudgetScope::ChargeBytes(qint64(size));

    // The stored data is a raw deflate stream; it is inflated until the declared size is
    // reached, and never beyond it.
    QByteArray result(qsizetype(size), Qt::Uninitialized);
    z_stream zs{};
    // Negative window bits tell zlib to expect raw deflate data without a zlib header or trailer,
    // which is how ZIP stores it.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        throw EZipFileInflateError(QStringLiteral("Inflate error in \"%1\": %2").arg(f.Name(), "init"));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(result.data());
    zs.avail_out = uInt(size);
    int rc = Z_OK;
    // Stops when the buffer is full or on any code but Z_OK, which covers the end of the stream as
    // well as errors and exhausted input.
    while (zs.avail_out > 0) {
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK)
            break;
    }
    const uLong produced = zs.total_out;
    QString reason;
    // Z_STREAM_END and Z_BUF_ERROR are left out on purpose of the test: they give no reason text,
    // so a short result from them is handled by the clearing below.
    if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR || rc == Z_NEED_DICT)
        reason = QString::fromLatin1(zs.msg ? zs.msg : zError(rc));
    inflateEnd(&zs);
    if (!reason.isEmpty() && produced < size)
        throw EZipFileInflateError(QStringLiteral("Inflate error in \"%1\": %2").arg(f.Name(), reason));
    // Partial output is not returned. With 600 of 1000 bytes produced the array becomes empty, its
    // checksum is 0, and the test below throws unless one of the headers also holds 0.
    if (produced < size)
        result.clear(); // the stream ended early or its data ran out

    const uint32_t crc = uint32_t(crc32_z(
        crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef *>(result.constData()), size_t(result.size())));
    // A match with either header is enough; the local checksum can be 0 when the real one follows
    // the data in a descriptor.
    if (crc != f.CommonFileHeader.Crc32 && crc != f.CentralCommonFileHeader.Crc32)
        throw EZipFileCRCError(QStringLiteral("CRC Error in \"%1\".").arg(f.Name()));
    return result;
}

} // namespace qv
