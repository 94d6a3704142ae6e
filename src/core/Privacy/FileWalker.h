#pragma once
// The first half of a scan: the folders a scan walks, the walk itself and the queue of files it
// collects for their handlers.

#include "core/Scan/HandlerTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace qv {

// --- Scan roots ----------------------------------------------------------------------------

struct TScanRoot {
    QString Path;
    bool Recursive = true; // false: only the files directly in the folder
};

// The folders a scan walks, in this order (folders the system cannot name add nothing; folders
// that do not exist are left in, the walk skips them):
// Documents; "Dropbox" then "OneDrive" beside it, when they exist; the desktop; Downloads;
// ~/.local/share; ~/.config; ~/.thunderbird; "/" without recursion; the freedesktop trash folders:
// $XDG_DATA_HOME/Trash/files, then for every mounted local disk file system
// <mount>/.Trash/<uid>/files and <mount>/.Trash-<uid>/files, when they exist.
QList<TScanRoot> BuildScanRoots();

// The mount points of local disk file systems in a mount table of /proc/self/mounts's format
// (octal escapes decoded), in table order. Network, memory and kernel file systems are left out.
QStringList LocalDiskMountPoints(const QByteArray &MountTable);

// --- Walk and queue ------------------------------------------------------------------------

// The handler of a file named Name in a folder, for the walk: its extension's handler; for a
// message file of a maildir (MaildirMessage: the folder is the "cur" or "new" of a folder that
// also holds "tmp"), the handler of ".eml" whatever its name; for a name without an extension
// beside a regular file NAME.msf (IsRegularFileBeside answers for a name in the same folder),
// the handler of ".mbox" (a Thunderbird folder). Extension receives the extension the handler
// is registered with. Null when none takes it.
IExtensionHandlerPtr MailStoreHandler(const QString &Name, bool MaildirMessage,
                                      const std::function<bool(const QString &)> &IsRegularFileBeside,
                                      QString *Extension = nullptr);

// Whether Folder is the "cur" or "new" of a maildir: its parent holds the folders "cur", "new"
// and "tmp" (symbolic links do not count).
bool IsMaildirMessageFolder(const QString &Folder);

// MailStoreHandler for a file named by its path, looking at the disk around it.
IExtensionHandlerPtr HandlerForFile(const QString &Path, QString *Extension = nullptr);

// Why a file on disk of this size is left out of a scan whose limit is MaxFileSize bytes (0:
// none): "Larger than the limit of N bytes" when it is larger; empty when it is read.
QString OverSizeLimit(qint64 Size, qint64 MaxFileSize);

// What the walk saw of a file on disk: enough to tell later whether it has changed.
struct TFileStamp {
    qint64 Size = 0;
    qint64 ModifiedNs = 0; // the modification time, in nanoseconds since the epoch
    qint64 ChangedNs = 0;  // the status change time, the same way
};
TFileStamp FileStampOf(const struct stat &St);

// One queued file.
struct TItem {
    IExtensionHandlerPtr Handler;
    QString Extension; // lower-case, with the dot
    QString Path;      // full path (bytes that are not UTF-8 as DecodeFileName spells them)
    // The file the walk saw: the reader must open this very file, not whatever the name
    // stands for by then.
    dev_t Device = 0;
    ino_t Inode = 0;
    TFileStamp Stamp; // as the walk saw it
};

// The files one scan collected, in walk order.
class TFileQueue {
public:
    void Add(TItem Item)
    {
        m_items.push_back(std::move(Item));
        if (OnAdd)
            OnAdd(std::span<const TItem>(&m_items.back(), 1));
    }
    // Adds the files of Items in their order (Items is left empty), with one call of OnAdd.
    void AddAll(std::vector<TItem> &Items)
    {
        if (Items.empty())
            return;
        const size_t first = m_items.size();
        m_items.insert(m_items.end(), std::make_move_iterator(Items.begin()),
                       std::make_move_iterator(Items.end()));
        Items.clear();
        if (OnAdd)
            OnAdd(std::span<const TItem>(m_items).subspan(first));
    }
    // Called with the files as they are queued, a run of them at a time (a file phase that
    // starts while the walk lists).
    std::function<void(std::span<const TItem>)> OnAdd;
    const std::vector<TItem> &Items() const { return m_items; }
    void Clear() { m_items.clear(); } // OnAdd stays

private:
    std::vector<TItem> m_items;
};

// Walks one folder and queues every file with a handler that is no larger than MaxFileSize
// bytes (0: no limit). Never follows a symbolic link below Folder, never queues anything but
// regular files, never walks the data folder (UserDataFolder, known by its device and inode,
// whatever path leads to it). Reports each subfolder with drScanning before entering it (only
// when Recursive) and stops at once when the callback answers cancel; the answer is returned.
// Files are not reported while they are queued. What it passes over is reported as drSkipped
// with the reason, in walk order: a file with a handler over the limit, a symbolic link, FIFO,
// socket or device under a name a handler reads, a symbolic link to a folder, and the data
// folder. Names are bytes: one that is not UTF-8 is walked and queued as DecodeFileName
// spells it. Each folder is entered from the open folder above it, so no path is too long to
// walk; a folder that cannot be read or entered, and a folder more than 1,024 levels deep, is
// reported as drFailed with the reason and the walk goes on.
// Folders are opened and listed ahead of the walk on ListingThreads threads (the calling one
// among them), one folder per task; the reports, their order, the queue and the answer to a
// cancel are those of a walk on one thread.
bool CollectFiles(const QString &Folder, bool Recursive, int Percentage, const TPrivacyScanCallback &Callback,
                  TFileQueue &Queue, qint64 MaxFileSize = 0, int ListingThreads = 1);

// Queues a single regular file (a root that is a file) under the same rules; one that is not a
// regular file, or over the limit, is reported as drSkipped through Callback (when given).
void CollectSingleFile(const QString &Path, TFileQueue &Queue, const TPrivacyScanCallback &Callback = {},
                       qint64 MaxFileSize = 0);

// Called with k just before the drScanning report of queued file k.
using TFileStartEvent = std::function<void(qint64 k)>;

// Empties the queue when it goes: however a file phase ends, it leaves no file queued.
class TQueueEmptier {
public:
    explicit TQueueEmptier(TFileQueue &Queue) : m_queue(Queue) {}
    ~TQueueEmptier() { m_queue.Clear(); }
    TQueueEmptier(const TQueueEmptier &) = delete;
    TQueueEmptier &operator=(const TQueueEmptier &) = delete;

private:
    TFileQueue &m_queue;
};

// The start of queued file k: OnFileStart, then its drScanning report with the percentage
// k * 100 / n. False when the client answers cancel: the file is not read and the file phase
// ends there.
bool AnnounceQueuedFile(const TFileQueue &Queue, qint64 k, const TPrivacyScanCallback &Callback,
                        const TFileStartEvent &OnFileStart);

class IQueuedFileReader;
// Makes the reader of one worker (QueuedFileReader.h); called on the worker's thread, before its
// first file. None: each file is read on that thread through its handler.
using TQueuedFileReaderFactory = std::function<std::unique_ptr<IQueuedFileReader>()>;

// Hands each queued file to its reader (made by Readers) after a drScanning report with the percentage
// k * 100 / n; stops before the next file when the callback answers cancel. Returns the
// number of files handed to their handlers. The queue is emptied.
// HandedSoFar (when given) counts the files as they are handed on, for a reader on another
// thread.
int ProcessFileQueue(TFileQueue &Queue, const TSearchItems &SearchItems,
                     const TPrivacyScanCallback &Callback, std::atomic<int> *HandedSoFar = nullptr,
                     const TFileStartEvent &OnFileStart = {}, const TQueuedFileReaderFactory &Readers = {});

} // namespace qv
