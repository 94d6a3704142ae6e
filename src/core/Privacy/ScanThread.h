#pragma once
// The second half of a scan: the background thread that walks the roots and runs the handlers,
// the blocking hand-over of every report to the thread that started the scan, and the record
// of the last scan in the settings.

#include "core/Privacy/FileWalker.h"

#include <QSet>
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

// Starts a scan, from a thread with a running event loop (the one that will receive every
// report). Does nothing while a scan runs. Loads the ignore list, calls Callback directly with
// drStarted; when that answers cancel, calls it with drCancelled and ends. Otherwise starts
// the scan thread, which reports through Callback on this thread, each report waiting until
// Callback has returned, and ends with drFinished (percentage 100). A failure of the scan itself
// (not of one file) is reported as drScanError with the error as reason (and to the log through
// qWarning), followed by drFinished with percentage 0. Every drFinished of a scan thread is
// recorded in the settings before the client sees it: IDScanDate and LastScanDate (now) and
// IDScanFound (the number of result rows, ResultRowKey, of the findings passed on).
void StartPrivacyScan(const TPrivacyScanCallback &Callback, const TPrivacyScanOptions &Options = {});

// True from the start of a scan thread until its drFinished has been handed over.
bool ScanRunning();

// The number of files the last scan handed to their handlers (members and attachments not
// counted): final from its drFinished on, the count so far while it runs.
int LastScanFileCount();

// Why the record of the last finished scan (its date and row count) did not reach the settings;
// empty when it did. Valid from its drFinished on.
QString LastScanRecordError();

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
                          const IPrivacyItemPtr &PrivacyItem, bool &Cancel, int ScanDonePercent,
                          const QString &Reason);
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
    QString SyncReason;

    QSet<QString> RowKeys; // the result rows of the findings passed on (scan thread)
};

} // namespace qv
