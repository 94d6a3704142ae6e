#pragma once
// The second half of a scan: the background thread that walks the roots and runs the handlers,
// the blocking hand-over of every report to the thread that started the scan, and the record
// of the last scan in the settings.

#include "core/Privacy/FileWalker.h"

#include <QSet>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace qv {

class TOrderedFileScan;
class TScanIndexSession;

// What a scan looks at; anything left out takes the default.
struct TPrivacyScanOptions {
    // The folders to walk (default BuildScanRoots). A root that is a file is scanned alone.
    std::optional<QList<TScanRoot>> Roots;
    // The criteria (default BuildSearchItems, the enabled saved criteria).
    std::optional<TSearchItems> SearchItems;
    // The threads that read files (default DefaultScanThreads, the cores the process may run
    // on). The reports are the same, in the same order, whatever the number.
    std::optional<int> Threads;
    // Files on disk larger than this many bytes are passed over, each reported as drSkipped
    // (0: no limit; default the setting MaxFileSize, ReadMaxFileSize).
    std::optional<qint64> MaxFileSize;
    // Whether pictures are read by text recognition (default: the setting Ocr, on when it is
    // not set).
    std::optional<bool> Ocr;
    // The time one file on disk may take to read, with everything in it, in milliseconds (0 for
    // no limit; default the scan limits', 120 s). A file that takes longer is one drFailed
    // report saying so.
    std::optional<qint64> FileTimeLimitMs;
    // How each worker reads a queued file (none: in reader processes locked into their filter,
    // SandboxedFileReaders; tests with handlers of their own read in this process with
    // InProcessFileReaders).
    TQueuedFileReaderFactory Readers;
    // The scan index its readers replay unchanged files from and keep the others in
    // (IndexedFileReader.h); none: every file is read and nothing is kept.
    std::shared_ptr<TScanIndexSession> Index;
};

// Starts a scan, from a thread with a running event loop (the one that will receive every
// report). Does nothing while a scan runs. Loads the ignore list, calls Callback directly with
// drStarted; when that answers cancel, calls it with drCancelled and ends. Otherwise starts
// the scan thread, which reports through Callback on this thread and ends with drFinished
// (percentage 100). Reports cross to this thread in batches: the scan goes on while the client
// handles them (it waits only when a few thousand are waiting), and the client receives every
// report in the order the scan made it. The client's cancel answer reaches the walker, the queue
// and the handlers at their next report, and the readers of the file in progress at once (they
// poll the scan's cancel request, which every file's budget carries), so that file ends early,
// without a failed report; reports of files after the one in progress that were already on their
// way are then dropped, so the scan ends with the file in progress as with a blocking hand-over.
// A failure of the scan itself
// (not of one file) is reported as drScanError with the error as reason (and to the log through
// qWarning), followed by drFinished with percentage 0. Every drFinished of a scan thread is
// recorded in the settings before the client sees it: IDScanDate and LastScanDate (now) and
// IDScanFound (the number of result rows, ResultRowKey, of the findings passed on), and
// kScanWithoutIndexValue.
void StartPrivacyScan(const TPrivacyScanCallback &Callback, const TPrivacyScanOptions &Options = {});

// The settings value that says whether the last scan ran without the scan index it asked for:
// 0 no (or it asked for none), 1 another scan was using it, 2 it could not be used
// (TScanIndexSession::TWithout).
inline constexpr char kScanWithoutIndexValue[] = "IDScanWithoutIndex";

// The settings value Ocr: whether scans read pictures by text recognition; on while the value is
// not set, off only for a stored 0.
inline constexpr char kOcrSettingValue[] = "Ocr";
bool OcrSetting();

// True from the start of a scan thread until its drFinished has been handed over.
bool ScanRunning();

// The number of files the last scan handed to their handlers (members and attachments not
// counted): final from its drFinished on, the count so far while it runs.
int LastScanFileCount();

// Why the record of the last finished scan (its date and row count) did not reach the settings;
// empty when it did. Valid from its drFinished on.
QString LastScanRecordError();

// Asks the running scan to stop now, as a cancel answer to a report would, but without waiting
// for one: the readers see it within a moment (they poll the scan's cancel request in their long
// loops), so a file that takes long to read ends too. The file in progress is not reported as
// failed; the reports it made before stay, those of later files are dropped, and the scan ends
// with drFinished. Call on the thread that started it; does nothing when no scan runs.
void RequestScanCancel();

// Passes on to the client, now, the reports of the running scan that wait to be picked up (the
// starting thread otherwise picks them up every 40 ms). Call on the thread that started it; does
// nothing when no scan runs.
void PassOnScanReports();

// Waits until the thread of the last scan has ended and has been freed. For programs that end
// right after a scan and for tests; call after drFinished, on the thread that started it (while
// a scan runs it does nothing).
void WaitForScanThreadEnd();

// The scan thread. Created, started and freed by StartPrivacyScan; frees itself when it ends.
class TPrivacyScanThread : public QThread {
public:
    // Roots: the folders to walk; none for BuildScanRoots, called on the scan thread.
    TPrivacyScanThread(TPrivacyScanCallback ExternalCallback, TSearchItems SearchItems,
                       std::optional<QList<TScanRoot>> Roots, int Threads, qint64 MaxFileSize = 0,
                       bool Ocr = true, std::optional<qint64> FileTimeLimitMs = std::nullopt,
                       TQueuedFileReaderFactory Readers = {});

    // Has the starting thread pick up waiting reports every 40 ms until the thread ends (called
    // there, before start).
    void StartPulling();
    // Passes on the reports waiting (starting thread).
    void PassOnNow() { Deliver(); }
    // Cancels as a client's answer would, at the last report handed over (starting thread).
    void RequestCancel();

    // The scan index whose readers Readers makes, told of the end of the file phase (set before
    // start).
    std::shared_ptr<TScanIndexSession> Index;

protected:
    void run() override;

private:
    struct TPendingReport : TScanReport {
        qint64 File;    // the queued file it belongs to; -1 for the walk and the end
        bool FileStart; // the drScanning of that file
    };

    // Runs on the scan thread for every report of the walk, the queue and the handlers.
    void InternalCallback(TPrivacyScanStatus Status, const QString &CurrentPath,
                          const IPrivacyItemPtr &PrivacyItem, bool &Cancel, int ScanDonePercent,
                          const QString &Reason);
    // Runs on the starting thread: passes on the reports waiting, in order.
    void Deliver();
    // Waits until the client has handled every report made so far (scan thread).
    void WaitUntilHandled();
    // Has the starting thread called for the reports waiting (m_batchMutex held).
    void PostDelivery();
    void HandOver(const TPendingReport &Report, bool &Cancel);

    TPrivacyScanCallback ExternalCallback;
    TSearchItems SearchItems;
    std::optional<QList<TScanRoot>> Roots;
    const int Threads;
    const qint64 MaxFileSize; // 0: none
    const bool Ocr;
    const std::optional<qint64> FileTimeLimitMs;
    const TQueuedFileReaderFactory Readers;

    // Scan thread only.
    qint64 m_file = -1;
    bool m_fileStart = false;

    // Shared, under m_batchMutex.
    std::mutex m_batchMutex;
    std::condition_variable m_batchRoom;
    std::vector<TPendingReport> m_batch;
    bool m_deliveryPosted = false;
    size_t m_pushed = 0;  // reports made
    size_t m_handled = 0; // reports the starting thread has dealt with
    // The client's answer, for the scan thread; the readers poll it too (the scan's limits).
    std::atomic<bool> m_cancel{false};
    // The file phase that reads while the walk lists, told as the client handles reports
    // which files it may read; null outside it.
    TOrderedFileScan *m_early = nullptr;

    // Starting thread only.
    QSet<QString> RowKeys; // the result rows of the findings passed on
    bool m_delivering = false;
    bool m_clientCancelled = false;
    qint64 m_cancelFile = -1;      // the file in progress when the client cancelled
    bool m_cancelAtStart = false;  // the client cancelled at that file's drScanning
    qint64 m_lastFile = -1;        // the file of the last report handed over
    int m_deliveredFiles = 0;
};

} // namespace qv
