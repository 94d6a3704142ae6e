#pragma once
// The second half of a scan: the background thread that walks the roots and runs the handlers,
// the blocking hand-over of every report to the thread that started the scan, and the ignore
// list of findings the user told the system to forget.

#include "Privacy/ScanFiles.h"

#include <QThread>

#include <optional>

namespace qv {

// What a scan looks at; anything left out takes the default.
struct TPrivacyScanOptions {
    // The folders to walk (default BuildScanRoots). A root that is a file is scanned alone.
    std::optional<QList<TScanRoot>> Roots;
    // The criteria (default BuildSearchItems, the enabled saved criteria).
    std::optional<TSearchItems> SearchItems;
};

// The path the error drFinished carries.
inline constexpr char kScanThreadErrorPath[] = "TPrivacyScanThread.Execute";

// Starts a scan, from a thread with a running event loop (the one that will receive every
// report). Does nothing while a scan runs. Loads the ignore list, calls Callback directly with
// drStarted; when that answers cancel, calls it with drCancelled and ends. Otherwise starts
// the scan thread, which reports through Callback on this thread, each report waiting until
// Callback has returned, and ends with drFinished (percentage 100; after an internal error,
// path kScanThreadErrorPath and percentage 0, the error text going to the log through
// qWarning).
void StartPrivacyScan(const TPrivacyScanCallback &Callback, const TPrivacyScanOptions &Options = {});

// True from the start of a scan thread until its drFinished has been handed over.
bool ScanRunning();

// The number of files the last finished scan handed to their handlers (members and
// attachments not counted). Valid from its drFinished on.
int LastScanFileCount();

// Waits until the thread of the last scan has ended and has been freed. For programs that end
// right after a scan and for tests; call after drFinished, on the thread that started it (while
// a scan runs it does nothing).
void WaitForScanThreadEnd();

// The scan thread. Created, started and freed by StartPrivacyScan; frees itself when it ends.
class TPrivacyScanThread : public QThread {
public:
    // Roots: the folders to walk; none for BuildScanRoots, called on the scan thread.
    TPrivacyScanThread(TPrivacyScanCallback ExternalCallback, TSearchItems SearchItems,
                       std::optional<QList<TScanRoot>> Roots);

protected:
    void run() override;

private:
    // Runs on the scan thread for every report of the walk, the queue and the handlers.
    void InternalCallback(TPrivacyScanStatus Status, const QString &CurrentPath,
                          const IPrivacyItemPtr &PrivacyItem, bool &Cancel, int ScanDonePercent);
    // Runs on the starting thread while the scan thread waits.
    void HandOver();

    TPrivacyScanCallback ExternalCallback;
    TSearchItems SearchItems;
    std::optional<QList<TScanRoot>> Roots;

    TPrivacyScanStatus SyncStatus = drLog;
    QString SyncCurrentPath;
    IPrivacyItemPtr SyncPrivacyItem;
    bool SyncCancelScanning = false;
    int SyncDonePercent = 0;
};

// --- Ignore list ---------------------------------------------------------------------------
// Keys of findings never to report again: Location (with the member name) + Value + ItemType
// in decimal, compared without regard to case. Kept in UserDataFolder + "ignorelist.txt", one
// key per line. All operations are safe from any thread.

// The ignore list file's full path.
QString IgnoreListFileName();

// The key of a finding.
QString IgnoreKey(const IPrivacyItem &Item);

// Loads the list the first time in a run (a missing file gives an empty list); later calls do
// nothing.
void LoadIgnoreList();

bool IsIgnored(const IPrivacyItem &Item);

// Appends the finding's key unless it is there already and rewrites the whole file (UTF-8 with
// a byte-order mark, CR LF, replaced atomically). Returns false when the file could not be
// written, or was too long (over 256 MiB) to be read whole and so is left alone; the key is
// kept in memory all the same.
bool AddToIgnoreList(const IPrivacyItem &Item);

// The keys in their order (loading the list first when needed).
QStringList IgnoreListKeys();

// Forgets the loaded list, so the next use loads the file again (tests; a new data folder).
void ForgetIgnoreList();

} // namespace qv
