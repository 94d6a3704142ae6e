#pragma once
// The scan index: for every file on disk a scan read, what the walk saw of it (device, inode,
// size, modification and change times) and the reports it produced, so that a rescan can replay
// them instead of reading an unchanged file again. Kept in one SQLite database in WAL mode; it
// never holds the text of a file or a number found (a report carries the criterion's text and
// the verdict only). One scan at a time writes it: the others run without it.

#include "core/Index/IndexedFiles.h"
#include "core/Scan/IdTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace qv {

// The version of what the readers extract. Raise it whenever a reader (a document reader, a
// format handler, the matcher or what they stand on) changes what a file yields, so that every
// file indexed before is read again.
inline constexpr int kScanReaderVersion = 2;

// The warning of a scan that finds the index held by another scan (and so reads every file).
QString ScanIndexBusyWarning();

// $XDG_CACHE_HOME/Quorvane/scan-index.sqlite (~/.cache when the variable is not set).
QString ScanIndexPath();

// What an index is keyed by: a digest of the enabled criteria (their types and texts, in order),
// whether pictures are read, and ReaderVersion. Files indexed under another key hold nothing a
// scan may replay.
QByteArray ScanIndexKey(const TSearchItems &SearchItems, bool Ocr, int ReaderVersion = kScanReaderVersion);

// How many keys the index keeps files for at once: a scan under a new key drops the files of the
// key used least recently beyond these.
inline constexpr int kScanIndexKeys = 4;

// One key's share of the index, as `index status` shows it: never the key itself (a digest of
// criteria texts that are a few characters each), only a short digest of it with a secret kept
// in the index, so that a line shown to someone else cannot be matched against guessed criteria.
struct TScanIndexKeyStatus {
    QString Digest;    // 8 hexadecimal digits
    int Criteria = 0;  // how many criteria
    qint64 Files = 0;  // files indexed under it
    qint64 UsedMs = 0; // when a scan last used it, ms since the epoch
};

// What `index status` shows.
struct TScanIndexStatus {
    bool Exists = false;
    qint64 Bytes = 0;                      // the database with its write-ahead log
    qint64 Files = 0;                      // files indexed, under every key
    qint64 UpdatedMs = 0;                  // last written, ms since the epoch; 0 when never
    std::vector<TScanIndexKeyStatus> Keys; // the most recently used first
    QString Error;                         // why the figures could not be read; empty when they could
};

class TScanIndex {
public:
    // Opens the index at Path for Key (of Criteria criteria), creating it (mode 0600, its folder
    // 0700) when there is none, and loads what it holds for Key. The files of other keys stay,
    // up to kScanIndexKeys keys in all: beyond that those of the key used least recently are
    // dropped. An index of an older layout is made anew quietly. A file that is not such an
    // index (damaged, another program's, or made by a newer version) is set aside beside it as
    // "<name>.set-aside" and a new one is made; Warning says so. Null, with Warning saying why,
    // when the index cannot be used: another scan is using it, or it cannot be created or read.
    static std::unique_ptr<TScanIndex> Open(const QString &Path, const QByteArray &Key, QString &Warning,
                                            int Criteria = 0);
    ~TScanIndex(); // writes what is waiting
    TScanIndex(const TScanIndex &) = delete;
    TScanIndex &operator=(const TScanIndex &) = delete;

    // The file named Name (its path's bytes) as it was indexed; null when it is not. Not
    // changed by Put or Remove.
    const TIndexedFile *Find(QByteArrayView Name) const { return m_files.Find(Name); }
    // Every file loaded at Open, and their names.
    const TIndexedFiles &Files() const { return m_files; }
    QList<QByteArray> Names() const;
    qint64 Size() const { return m_files.Size(); }

    // Keeps File for Name, replacing what was kept. Written in batches, each in one
    // transaction; false once writing has failed (Error says why; nothing more is written).
    bool Put(const QByteArray &Name, TIndexedFile File);
    // Drops the files named.
    bool Remove(const std::vector<QByteArray> &Names);
    // Writes what is waiting now.
    bool Flush();
    QString Error() const { return m_error; }

    // The figures of the index at Path, read without disturbing a scan that uses it.
    static TScanIndexStatus Status(const QString &Path);
    // Deletes the index at Path (with its log), the files of every key. False, with Error set, while a scan
    // uses it or when it cannot be deleted.
    static bool Clear(const QString &Path, QString &Error);

private:
    struct TPending {
        QByteArray Name;
        std::optional<TIndexedFile> File; // none: remove
    };
    TScanIndex() = default;
    bool WriteBatch();

    int m_lockFd = -1;
    sqlite3 *m_db = nullptr;
    qint64 m_keyId = 0; // the row of the key this index was opened for
    TIndexedFiles m_files;
    std::vector<TPending> m_pending;
    QString m_error;
};

} // namespace qv
