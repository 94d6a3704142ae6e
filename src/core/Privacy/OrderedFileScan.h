#pragma once
// The file phase of a scan on several threads: workers read, decode and match whole files ahead of
// the reports, and the reports come out on the calling thread strictly in queue order, exactly as
// one thread would give them.

#include "core/Privacy/FileWalker.h"

#include <atomic>
#include <memory>
#include <span>

namespace qv {

class IKnownFileReports;

// How far the workers may run ahead of the file whose reports are being passed on.
struct TOrderedScanBounds {
    int FilesAhead = 0;          // files started past the current one; 0: sixteen per worker
    int HeldReports = 1 << 16;   // reports of later files kept waiting for the current one
};

// Processes the queue like ProcessFileQueue, with Threads workers (at least 1). Each worker takes
// one whole file at a time (an archive or mail stays on its worker, members in member order) and
// reads it through its own reader (made by Readers on the worker's thread) with a callback of its own; the calling thread passes the
// reports to Callback in queue order: a file's drScanning (with the percentage k * 100 / n) and
// then that file's reports in the order its handler made them. A cancel answer makes every
// worker's handler see cancel at its next report and stops the queue before its next file; the
// current file's reports go on to their end, as with one thread. A worker whose file is not the
// current one waits once more than Bounds.HeldReports reports are held. The workers share
// nothing but the criteria (read only); each opens its file itself, under the scan limits of the
// calling thread (with the scan's cancel request, when those limits carry one, which the readers
// of every worker poll). An exception out of a handler is raised again on the calling thread when its
// file comes up. Returns the number of files handed to their handlers; the queue is emptied.
int ProcessFileQueueOrdered(TFileQueue &Queue, const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback,
                            int Threads, std::atomic<int> *HandedSoFar = nullptr,
                            const TFileStartEvent &OnFileStart = {}, const TOrderedScanBounds &Bounds = {},
                            const TQueuedFileReaderFactory &Readers = {});

// The same file phase started before the queue is whole: workers read the files as they are
// added (while the walk still lists), within the window and only once the scan has let them
// (Readable), and their reports wait; Finish then passes every report on in queue order exactly
// as ProcessFileQueueOrdered would. Add, Finish and Cancel are called on one thread; Readable
// on any.
class TOrderedFileScan {
public:
    // Known: files whose reports are known before they are read (KnownFileReports.h); those go
    // to no worker. It must outlive the scan.
    TOrderedFileScan(const TSearchItems &SearchItems, int Threads, const TOrderedScanBounds &Bounds = {},
                     const TQueuedFileReaderFactory &Readers = {}, IKnownFileReports *Known = nullptr);
    // Stops the workers (their handlers see cancel at their next report) and waits for them.
    ~TOrderedFileScan();
    TOrderedFileScan(const TOrderedFileScan &) = delete;
    TOrderedFileScan &operator=(const TOrderedFileScan &) = delete;

    // Adds the next file of the queue; it may be read once Readable has reached ReadableAt.
    void Add(const TItem &Item, quint64 ReadableAt = 0);
    // Adds the next files in their order, all readable at ReadableAt, under one lock.
    void Add(std::span<const TItem> Items, quint64 ReadableAt = 0);
    void Readable(quint64 Upto);
    // No file after the one in progress is read any more.
    void Cancel();
    // Every file is added: passes on the reports as ProcessFileQueueOrdered does, and returns the
    // number of files handed to their handlers.
    int Finish(const TPrivacyScanCallback &Callback, std::atomic<int> *HandedSoFar = nullptr,
               const TFileStartEvent &OnFileStart = {});

private:
    struct TState;
    std::unique_ptr<TState> m_state;
};

// The number of workers a scan uses by default: the cores in the calling thread's affinity mask
// (those the process was started on, unless a thread narrowed its own), at least 1.
int DefaultScanThreads();

} // namespace qv
