#pragma once
// The first half of a scan: the table of format handlers by file extension, the folders a scan
// walks, the walk itself and the queue of files it collects for their handlers.

#include "Privacy/ScanTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace qv {

// Raised by RegisterExtensions for an extension that is not "." followed by at least one
// character.
class ERegisterExtensionsError : public std::invalid_argument {
public:
    ERegisterExtensionsError() : std::invalid_argument("RegisterExtensions: invalid extension") {}
};

// --- Handler table -------------------------------------------------------------------------
// Process-wide, filled once at program start (RegisterFormatHandlers of Privacy/Handlers.h) and
// read without a lock afterwards.

// Appends one table entry per extension, in order. Every extension must be longer than one
// character and begin with "."; otherwise nothing is appended and ERegisterExtensionsError is
// raised.
void RegisterExtensions(const QStringList &Extensions, const IExtensionHandlerPtr &Handler);

// The extension of a file name (from its last "." after the last "/", with the dot, lower-cased
// in ASCII; empty when there is none).
QString FileExtension(const QString &FileName);

// The handler of the first table entry whose extension is the file name's; null when none.
// Extension (when given) receives the file name's extension as FileExtension has it.
IExtensionHandlerPtr GetExtensionHandler(const QString &FileName, QString *Extension = nullptr);

// Calls Finalize of every table entry in order; a failure of one is ignored.
void FinalizeHandlers();

// For tests only: while one exists the handler table starts out empty; the table of before is
// put back when it ends. Never while a scan runs.
class TScopedHandlerTable {
public:
    TScopedHandlerTable();
    ~TScopedHandlerTable();
    TScopedHandlerTable(const TScopedHandlerTable &) = delete;
    TScopedHandlerTable &operator=(const TScopedHandlerTable &) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

// --- Scan roots ----------------------------------------------------------------------------

struct TScanRoot {
    QString Path;
    bool Recursive = true; // false: only the files directly in the folder
};

// The folders a scan walks, in this order (folders the system cannot name add nothing; folders
// that do not exist are left in, the walk skips them):
// Documents; "Dropbox" then "OneDrive" beside it, when they exist; the desktop; Downloads;
// ~/.local/share; ~/.config; "/" without recursion; the freedesktop trash folders:
// $XDG_DATA_HOME/Trash/files, then for every mounted local disk file system
// <mount>/.Trash/<uid>/files and <mount>/.Trash-<uid>/files, when they exist.
QList<TScanRoot> BuildScanRoots();

// The mount points of local disk file systems in a mount table of /proc/self/mounts's format
// (octal escapes decoded), in table order. Network, memory and kernel file systems are left out.
QStringList LocalDiskMountPoints(const QByteArray &MountTable);

// --- Walk and queue ------------------------------------------------------------------------

constexpr qint64 kMaxScannedFileSize = 1048576; // larger files are skipped, archives excepted

// One queued file.
struct TItem {
    IExtensionHandlerPtr Handler; // null for a file whose name cannot be spelled as text
    QString Extension;            // lower-case, with the dot
    QString Path;                 // full path
};

// The files one scan collected, in walk order.
class TFileQueue {
public:
    void Add(TItem Item) { m_items.push_back(std::move(Item)); }
    const std::vector<TItem> &Items() const { return m_items; }
    void Clear() { m_items.clear(); }

private:
    std::vector<TItem> m_items;
};

// Walks one folder and queues every file with a handler that the size rule lets through.
// Never follows a symbolic link, never queues anything but regular files, never walks the
// data folder (UserDataFolder), survives folders it may not read. Reports each subfolder with
// drScanning before entering it (only when Recursive) and stops at once when the callback
// answers cancel; the answer is returned. Files are not reported while they are queued.
// A name that is not valid UTF-8 cannot be spelled as a path: such a folder is not entered,
// such a file with a handler's extension is queued without a handler and reported as failed
// when the queue reaches it.
bool CollectFiles(const QString &Folder, bool Recursive, int Percentage, const TPrivacyScanCallback &Callback,
                  TFileQueue &Queue);

// Queues a single regular file (a root that is a file) under the same rules.
void CollectSingleFile(const QString &Path, TFileQueue &Queue);

// Hands each queued file to its handler after a drScanning report with the percentage
// k * 100 / n; stops before the next file when the callback answers cancel. Returns the
// number of files handed to their handlers. The queue is emptied.
int ProcessFileQueue(TFileQueue &Queue, const TSearchItems &SearchItems,
                     const TPrivacyScanCallback &Callback);

} // namespace qv
