#pragma once
// A read-only ZIP reader for document packages: it keeps the archive in memory, lists the
// members from the central directory and inflates one member on request.

#include "core/Common/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace qv {

// Every failure of the ZIP reader.
class EZipFileError : public EDocumentError {
public:
    using EDocumentError::EDocumentError;
};
// A member whose CRC-32 matches neither of its recorded values: "CRC Error in "%s".".
class EZipFileCRCError : public EZipFileError {
public:
    using EZipFileError::EZipFileError;
};
// A record that runs past the end of the archive: "Stream read error".
class EZipFileReadError : public EZipFileError {
public:
    using EZipFileError::EZipFileError;
};
// A member whose declared size exceeds kMaxMemberSize: "Member "%s" is too large.".
class EZipFileSizeError : public EZipFileError {
public:
    using EZipFileError::EZipFileError;
};
// The inflater rejected a member's data: "Inflate error in "%s": <zlib's reason>".
class EZipFileInflateError : public EZipFileError {
public:
    using EZipFileError::EZipFileError;
};

inline constexpr uint32_t kZipLocalHeaderSignature = 0x04034B50;
inline constexpr uint32_t kZipCentralHeaderSignature = 0x02014B50;
inline constexpr uint32_t kZipEndOfCentralDirSignature = 0x06054B50;
// The largest member that is inflated; larger claims are refused before any allocation. Within
// a scan the budget's MaxPartBytes may narrow it.
inline constexpr uint32_t kMaxMemberSize = 256u * 1024 * 1024;

// The fields of a local header after its signature (26 bytes, little-endian).
struct TCommonFileHeader {
    uint16_t VersionNeededToExtract = 0;
    uint16_t GeneralPurposeBitFlag = 0;
    uint16_t CompressionMethod = 0;
    uint32_t LastModFileTimeDate = 0;
    uint32_t Crc32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint16_t FilenameLength = 0;
    uint16_t ExtraFieldLength = 0;
};

struct TEndOfCentralDir {
    uint32_t EndOfCentralDirSignature = 0;
    uint16_t NumberOfThisDisk = 0;
    uint16_t NumberOfTheDiskWithTheStart = 0;
    uint16_t TotalNumberOfEntriesOnThisDisk = 0;
    uint16_t TotalNumberOfEntries = 0;
    uint32_t SizeOfTheCentralDirectory = 0;
    uint32_t OffsetOfStartOfCentralDirectory = 0;
    uint16_t ZipfileCommentLength = 0;
};

// One member: its local header and its central directory record as read from the file.
class TLocalFile {
public:
    uint32_t LocalFileHeaderSignature = 0;
    TCommonFileHeader CommonFileHeader;
    QByteArray FileName;
    QByteArray ExtraField;
    // The member's stored (possibly compressed) bytes. They refer to the archive's buffer,
    // which the member shares, so members that overlap cost no extra memory.
    QByteArrayView CompressedData() const;

    uint32_t CentralFileHeaderSignature = 0;
    uint16_t CentralVersionMadeBy = 0;
    TCommonFileHeader CentralCommonFileHeader;
    uint16_t CentralFileCommentLength = 0;
    uint16_t CentralDiskNumberStart = 0;
    uint16_t CentralInternalFileAttributes = 0;
    uint32_t CentralExternalFileAttributes = 0;
    uint32_t CentralRelativeOffsetOfLocalHeader = 0;
    QByteArray CentralFileName;
    QByteArray CentralExtraField;
    QByteArray CentralFileComment;

    bool LocalHeaderRead = false;

    // The name widened in the ANSI code page.
    QString Name() const;
    void Assign(const TLocalFile &other) { *this = other; }

    // The sizes that count: the header's, or the ZIP64 extended information's where the
    // header says 0xFFFFFFFF.
    uint64_t UncompressedSize() const { return m_uncompressedSize; }
    // Where the member's data starts in the archive.
    qsizetype DataOffset() const { return m_dataOffset; }

private:
    friend class TZipArchive;
    QByteArray m_archive; // shared with the archive
    qsizetype m_dataOffset = 0;
    qsizetype m_dataSize = 0;
    uint64_t m_localCompressedSize = 0; // the local header's, 0 when it leaves it to the directory
    uint64_t m_uncompressedSize = 0;
};

class TZipArchive {
public:
    TZipArchive() = default;
    TZipArchive(const TZipArchive &) = delete;
    TZipArchive &operator=(const TZipArchive &) = delete;

    // Read the directory. The archive's offsets count from the start of the device; the
    // device's position is left where it was.
    void LoadFromStream(QIODevice &zipFileStream);
    void LoadFromFile(const QString &fileName);
    // A damaged directory raises EZipFileReadError and leaves the archive empty.
    void LoadFromBuffer(const QByteArray &data);

    int Count() const { return int(m_files.size()); }
    const TLocalFile &File(int index) const { return *m_files.at(size_t(index)); }
    const TEndOfCentralDir &EndOfCentralDirectory() const { return m_end; }
    const QByteArray &ZipFileComment() const { return m_comment; }

    // Adds every member's name (widened in the ANSI code page).
    void GetFileNames(QStringList &lstFiles) const;
    // Index of the first member whose name equals aFileName without regard to case, else -1.
    int GetIndexByFileName(const QString &aFileName) const;
    // The member's uncompressed bytes; empty when there is no such member.
    QByteArray DecompressFileName(const QString &aFileName) const;
    // The uncompressed bytes of member i. Raises "Index out of range." for a bad index. The
    // bytes are charged to the scan budget (core/Scan/ScanBudget.h) before they are made;
    // EBudgetExceeded when it has no room for them.
    QByteArray GetUncompressed(int index) const;

    void Clear();

    // Why the members were read from their local headers (no end record: a package cut short)
    // or a member was left out (its data cut short); empty for a whole archive.
    const QString &Truncated() const { return m_truncated; }

private:
    void ReadDirectory(const QByteArray &data);
    // Without an end record: the members whose local headers and data follow one another from
    // the start, up to the first one that is cut short.
    void ReadLocalHeaders();

    QByteArray m_data;
    std::vector<std::unique_ptr<TLocalFile>> m_files;
    TEndOfCentralDir m_end;
    QByteArray m_comment;
    QString m_truncated;
};

} // namespace qv
