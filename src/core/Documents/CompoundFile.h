#pragma once
// A read-only reader of compound files (the structured storage of Word 97-2003 documents and
// Excel workbooks) over a buffer in memory. Every table is checked against the file: a
// damaged file ends with ECompoundFileError, never with a hang or a read out of bounds.

#include "core/Common/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace qv {

class ECompoundFileError : public EDocumentError {
public:
    using EDocumentError::EDocumentError;
};

enum class CfbEntryType : uint8_t { Empty = 0, Storage = 1, Stream = 2, Root = 5 };

struct CfbEntry {
    QString name;
    CfbEntryType type = CfbEntryType::Empty;
    uint32_t left = 0xFFFFFFFF; // sibling links and first child, as stored
    uint32_t right = 0xFFFFFFFF;
    uint32_t child = 0xFFFFFFFF;
    QByteArray clsid;     // 16 bytes
    uint64_t created = 0; // FILETIME values as stored
    uint64_t modified = 0;
    uint32_t startSector = 0;
    uint64_t size = 0;
};

class CompoundFile {
public:
    // Whether the bytes begin with the compound-file signature.
    static bool HasSignature(QByteArrayView data);

    // Reads the header, the allocation tables and the directory, and checks the directory
    // tree. Raises ECompoundFileError when any of them is damaged.
    explicit CompoundFile(const QByteArray &data);

    int MajorVersion() const { return m_major; }
    int SectorSize() const { return m_sectorSize; }

    // Entry 0 is the root storage.
    static constexpr int RootId = 0;
    int EntryCount() const { return int(m_entries.size()); }
    const CfbEntry &Entry(int id) const { return m_entries.at(size_t(id)); }
    bool IsStorage(int id) const;
    bool IsStream(int id) const;

    // The children of a storage in the order of its sibling tree (in-order: left subtree,
    // entry, right subtree). For a well-formed file that is the order the format sorts
    // siblings in: shorter names first, then by upper-case comparison.
    QList<int> Children(int storageId) const;
    // The child of a storage with this name, compared without regard to case; -1 if none.
    int Find(int storageId, QStringView name) const;
    // An entry by its path from the root, parts separated by '/'; -1 if none.
    int FindPath(QStringView path) const;

    // The whole content of a stream (or of the root entry: the mini stream). Raises
    // ECompoundFileError when its chain is damaged or shorter than its size.
    QByteArray ReadStream(int id) const;
    // The same content without a copy when the stream's sectors follow each other in the file
    // (the view then lies in this object's buffer); otherwise holder receives ReadStream(id)
    // and the view lies in it.
    QByteArrayView StreamView(int id, QByteArray &holder) const;
    // The content of a stream as the runs of sectors that follow each other in the file, in
    // order, without a copy (views into this object's buffer). A small stream (held in the mini
    // stream) and the root entry come whole in holder, as one run. Raises like ReadStream.
    std::vector<QByteArrayView> StreamRuns(int id, QByteArray &holder) const;

private:
    static constexpr uint32_t kNoStream = 0xFFFFFFFF;

    void ReadHeader();
    void ReadFat();
    void ReadDirectory();
    void BuildTree();
    std::vector<uint32_t> Chain(uint32_t start, const std::vector<uint32_t> &table, uint64_t unitCount,
                                uint64_t limit, const char *what) const;
    std::vector<QByteArrayView> RegularRuns(uint32_t start, uint64_t size, const char *what) const;
    QByteArray ReadRegular(uint32_t start, uint64_t size, const char *what) const;
    QByteArray SectorBytes(uint32_t sector) const;

    QByteArray m_data;
    int m_major = 0;
    int m_sectorSize = 512;
    int m_sectorShift = 9;
    uint64_t m_sectorCount = 0;
    uint32_t m_miniCutoff = 4096;
    uint32_t m_numFatSectors = 0;
    uint32_t m_firstDirSector = 0;
    uint32_t m_firstMiniFatSector = 0;
    uint32_t m_numMiniFatSectors = 0;
    uint32_t m_firstDifatSector = 0;
    uint32_t m_numDifatSectors = 0;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    std::vector<CfbEntry> m_entries;
    std::vector<QList<int>> m_children;
    QByteArray m_miniStream;
    QString m_miniStreamError;
};

} // namespace qv
