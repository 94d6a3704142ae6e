#pragma once
// The files a scan index held when it was opened, looked up by name: the names in one block,
// the files in one array in the order they were added, and an open-addressing table of their
// places. A scan looks up every file it comes across and loads a hundred thousand of them at its
// start: neither may cost an allocation per file.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace qv {

// What the walk saw of a file on disk.
struct TIndexedStamp {
    qint64 Device = 0;
    qint64 Inode = 0;
    qint64 Size = 0;
    qint64 ModifiedNs = 0;
    qint64 ChangedNs = 0;
    friend bool operator==(const TIndexedStamp &, const TIndexedStamp &) = default;
};

struct TIndexedFile {
    TIndexedStamp Stamp;
    QByteArray Reports; // the file's reports, as the scan that kept them wrote them
    // Whether the scan that uses the index has come across the file (the index does not read
    // it; a scan marks it through std::atomic_ref, from any thread).
    mutable bool Seen = false;
};

class TIndexedFiles {
public:
    // Adds a file whose name is not there yet (names are a database's key). What Find gave
    // before no longer stands.
    void Add(QByteArrayView Name, TIndexedFile File);
    void Clear();

    // The file of this name; null when there is none.
    const TIndexedFile *Find(QByteArrayView Name) const;

    qsizetype Size() const { return qsizetype(m_files.size()); }
    // The files in the order they were added, and their names.
    QByteArrayView NameAt(qsizetype i) const;
    const TIndexedFile &FileAt(qsizetype i) const { return m_files[size_t(i)].File; }

private:
    struct TEntry {
        TIndexedFile File;
        qsizetype NameStart = 0;
        qsizetype NameSize = 0;
    };
    void Insert(size_t Index, uint32_t Hash);

    QByteArray m_names; // every name, one after the other
    std::vector<TEntry> m_files;
    // Per slot the hash of a file's name (high half) and 1 + its place (low half), 0 for none: a
    // look-up reads a file's entry only when the hashes agree. A power of two in size, at most
    // half full.
    std::vector<uint64_t> m_table;
};

} // namespace qv
