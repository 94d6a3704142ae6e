#include "core/Privacy/OrderedFileScan.h"

#include "core/Privacy/KnownFileReports.h"
#include "core/Privacy/QueuedFileReader.h"
#include "core/Scan/FileProgress.h"
#include "core/Scan/ScanBudget.h"
#include "core/Scan/WorkerBuffers.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

namespace {

// What one file in the window has produced so far.
struct TSlot {
    qsizetype File = -1; // the file it holds; a slot is reused for the file a window later
    std::vector<TScanReport> Reports;
    qsizetype Held = 0; // how many of Reports count against the bound (made while not current)
    bool Done = false;
    std::exception_ptr Error;
};

// What the calling thread takes of one file at a time: its reports so far, and whether it is done.
struct TTakenFile {
    qsizetype File = -1;
    std::vector<TScanReport> Reports;
    bool Done = false;
    std::exception_ptr Error;
};

// Everything the calling thread and the workers share, guarded by Mutex.
class TOrderedScan {
public:
    TOrderedScan(const TSearchItems &SearchItems, int Window, qsizetype HeldBound,
                 const TQueuedFileReaderFactory &Readers, IKnownFileReports *Known)
        : m_searchItems(SearchItems), m_readers(Readers), m_known(Known), m_slots(size_t(Window)),
          m_window(Window), m_heldBound(HeldBound), m_runToWake(qBound(1, Window / 2, 64)),
          m_limits(CurrentScanLimits())
    {
    }

    // Adds the next files, in their order; workers may read them once Readable has reached
    // ReadableAt. A folder's files come in one call: one lock and one wake-up for all of them.
    void Add(std::span<const TItem> Items, quint64 ReadableAt)
    {
        if (Items.empty())
            return;
        std::vector<char> known;
        if (m_known) {
            known.reserve(Items.size());
            for (const TItem &item : Items)
                known.push_back(m_known->Known(item));
        }
        qsizetype readable = 0;
        bool heldWaiting = false;
        int waitingWorkers = 0;
        {
            std::lock_guard lock(m_mutex);
            for (size_t i = 0; i < Items.size(); ++i) {
                m_items.push_back(Items[i]);
                m_readableAt.push_back(ReadableAt);
                m_isKnown.push_back(!known.empty() && known[i]);
            }
            const qsizetype before = m_readable;
            if (AdvanceReadable() && WorkerCanTake())
                readable = m_readable - before;
            heldWaiting = m_heldWaiting > 0;
            waitingWorkers = m_waitingWorkers;
        }
        // One file (or the few the walk's reports let through) wakes one worker, which takes the
        // next ones too, not all of them to find one file; a batch wakes a worker per file, up to
        // those waiting. A worker waiting on the bound of held reports could be the one woken,
        // so then all are.
        if (readable > 0 && (heldWaiting || readable >= waitingWorkers)) {
            if (readable == 1 && !heldWaiting)
                m_workerWake.notify_one();
            else
                m_workerWake.notify_all();
        } else {
            for (qsizetype i = 0; i < readable; ++i)
                m_workerWake.notify_one();
        }
    }

    // Files whose ReadableAt is at most Upto may be read (Upto only grows).
    void Readable(quint64 Upto)
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            if (Upto <= m_readableUpto)
                return;
            m_readableUpto = Upto;
            wake = AdvanceReadable() && WorkerCanTake();
        }
        if (wake)
            m_workerWake.notify_all();
    }

    // Every file is added and readable: the workers end when they have taken the last.
    void Close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            m_readable = qsizetype(m_items.size());
            SkipKnown();
        }
        m_workerWake.notify_all();
    }

    // The number of files (after Close) and one of them (its place never moves).
    qsizetype Count()
    {
        std::lock_guard lock(m_mutex);
        return qsizetype(m_items.size());
    }
    const TItem &Item(qsizetype k)
    {
        std::lock_guard lock(m_mutex);
        return m_items[size_t(k)];
    }
    // The same once Close has been called (on the thread that called it): the files no longer
    // change, so no lock is taken.
    const TItem &ClosedItem(qsizetype k) const { return m_items[size_t(k)]; }
    // Whether file k's reports are known (no worker takes it), and who passes them on.
    bool IsKnown(qsizetype k)
    {
        std::lock_guard lock(m_mutex);
        return m_isKnown[size_t(k)];
    }
    IKnownFileReports *Known() const { return m_known; }

    void StartWorkers(int count)
    {
        m_workerCount = count;
        m_workers.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            m_workers.emplace_back([this] { WorkerLoop(); });
    }

    // Stops the workers (their handlers see cancel at their next report) and waits for them.
    void StopWorkers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_workerWake.notify_all();
        for (std::thread &t : m_workers)
            t.join();
        m_workers.clear();
    }

    void Cancel() { m_cancel.store(true); }

    // Makes file k the current one (workers may now run up to the window past it) and waits
    // until there is something to pass on: either reports of file k while it is still being read
    // (Run then holds that one file, not done), or file k done together with the files after it
    // that are done too (a run of them, each whole), so that a scan of small files wakes this
    // thread once per run, not once per file. The last file of a run becomes the current one.
    void TakeRun(qsizetype k, std::vector<TTakenFile> &Run)
    {
        Run.clear();
        bool wakeWorkers = false;
        std::unique_lock lock(m_mutex);
        m_current = k;
        if (WorkersMayGoOn()) // before waiting: the workers may be the ones it waits for
            m_workerWake.notify_all();
        ++m_emitterWaiting;
        m_currentWake.wait(lock, [&] { return EmitterReady(); });
        --m_emitterWaiting;
        TSlot &first = m_slots[size_t(k % m_window)];
        const qsizetype count = first.Done ? DoneRun(k, m_window) : 1;
        if (Run.capacity() < size_t(count))
            Run.reserve(size_t(m_window));
        for (qsizetype j = k; j < k + count; ++j) {
            TSlot &slot = m_slots[size_t(j % m_window)];
            TTakenFile &taken = Run.emplace_back();
            taken.File = j;
            taken.Reports.swap(slot.Reports);
            taken.Done = slot.Done;
            taken.Error = slot.Error;
            m_held -= slot.Held;
            wakeWorkers = wakeWorkers || (slot.Held > 0 && m_heldWaiting > 0);
            slot.Held = 0;
        }
        m_current = k + count - 1;
        wakeWorkers = wakeWorkers || WorkersMayGoOn();
        lock.unlock();
        if (wakeWorkers)
            m_workerWake.notify_all(); // room in the window or under the bound of held reports
    }

    // Makes file k, whose reports are known and passed on by the calling thread, the current one,
    // so that the workers' window moves on past it as it would past a file read.
    void PassKnown(qsizetype k)
    {
        bool wakeWorkers = false;
        {
            std::lock_guard lock(m_mutex);
            m_current = k;
            wakeWorkers = WorkersMayGoOn();
        }
        if (wakeWorkers)
            m_workerWake.notify_all();
    }

private:
    void WorkerLoop()
    {
        const TScopedScanLimits limits(m_limits);
        // Buffers that live as long as the worker: each file reuses what the one before grew.
        TWorkerBuffers buffers;
        const TWorkerBuffersScope lent(buffers);
        const std::unique_ptr<IQueuedFileReader> reader = MakeQueuedFileReader(m_readers);
        // The files this worker took and has not read yet, in queue order, and how many of them
        // its reader was told of (IQueuedFileReader::Ahead). A reader that takes files ahead (one
        // in another process) is given a few small ones at a time while many wait, so that it
        // goes on to the next while this thread waits for the one before to be passed on.
        std::deque<qsizetype> mine;
        size_t told = 0;
        bool tells = false; // the reader took a file ahead
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Files the scan has let be read so far, within the window past the current one;
            // after a cancel only the current one (a client that goes on after its cancel still
            // gets each file it reaches).
            const auto canTake = [&] {
                return m_next < m_readable && m_next < m_current + m_window &&
                       !(m_cancel.load() && m_next > m_current);
            };
            const auto allTaken = [&] { return m_closed && m_next >= qsizetype(m_items.size()); };
            if (mine.empty()) {
                ++m_waitingWorkers;
                m_workerWake.wait(lock, [&] { return m_stop || allTaken() || canTake(); });
                --m_waitingWorkers;
                if (m_stop || allTaken())
                    return;
                mine.push_back(Take());
            } else if (m_stop)
                return;
            while (tells && mine.size() < kFilesTaken && MayTakeAhead(mine.front()))
                mine.push_back(Take());
            const qsizetype k = mine.front();
            if (m_cancel.load() && k > m_current) {
                // Taken before the cancel: read only once the client reaches it (rarely: after a
                // cancel, so a poll does).
                m_workerWake.wait_for(lock, std::chrono::milliseconds(10),
                                      [&] { return m_stop || k <= m_current; });
                continue;
            }
            mine.pop_front();
            TSlot &slot = m_slots[size_t(k % m_window)];
            const TItem &item = m_items[size_t(k)]; // a deque's elements stay where they are
            std::vector<const TItem *> toTell;
            for (size_t i = told; i < mine.size() + 1; ++i)
                toTell.push_back(&m_items[size_t(i == 0 ? k : mine[i - 1])]);
            lock.unlock();

            for (const TItem *next : toTell) {
                if (!reader->Ahead(*next, m_searchItems))
                    break;
                ++told;
                tells = true;
            }
            TLocalReports local;
            std::exception_ptr error;
            try {
                ScanFile(*reader, item, k, slot, local);
            } catch (...) {
                error = std::current_exception();
            }
            if (told > 0)
                --told;

            lock.lock();
            Publish(slot, local);
            slot.Done = true;
            slot.Error = error;
            WakeEmitterIfReady();
        }
    }

    // Takes the next file for a worker (m_mutex held): its slot is made ready for its reports.
    qsizetype Take()
    {
        const qsizetype k = m_next++;
        SkipKnown();
        TSlot &slot = m_slots[size_t(k % m_window)];
        slot = TSlot();
        slot.File = k;
        return k;
    }

    // Whether a worker reading First may take the next file as well (m_mutex held): only while
    // more files wait than the workers could take a few each, so that none of them idles, and
    // only small ones, so that a long file does not hold up the files taken after it.
    bool MayTakeAhead(qsizetype First) const
    {
        constexpr qint64 kSmallFile = 256 * 1024;
        const qsizetype waiting = qMin<qsizetype>(m_readable, m_current + m_window) - m_next;
        return !m_cancel.load() && waiting >= qsizetype(kFilesTaken) * 2 * m_workerCount &&
               m_items[size_t(First)].Stamp.Size <= kSmallFile &&
               m_items[size_t(m_next)].Stamp.Size <= kSmallFile;
    }
    static constexpr size_t kFilesTaken = 4; // at most, by one worker at a time

    // Reports a worker keeps while its file is not the current one: they cost no lock.
    struct TLocalReports {
        std::vector<TScanReport> Reports;
        qsizetype Held = 0;
    };

    // Moves a worker's own reports into its slot (m_mutex held).
    static void Publish(TSlot &slot, TLocalReports &local)
    {
        if (local.Reports.empty())
            return;
        if (slot.Reports.empty())
            slot.Reports.swap(local.Reports);
        else
            slot.Reports.insert(slot.Reports.end(), std::make_move_iterator(local.Reports.begin()),
                                std::make_move_iterator(local.Reports.end()));
        local.Reports.clear();
        slot.Held += local.Held;
        local.Held = 0;
    }

    void ScanFile(IQueuedFileReader &reader, const TItem &item, qsizetype k, TSlot &slot,
                  TLocalReports &local)
    {
        const TPrivacyScanCallback record = [this, k, &slot, &local](TPrivacyScanStatus status, const QString &path,
                                                                    const IPrivacyItemPtr &privacyItem, bool &cancel,
                                                                    int percent, const QString &reason) {
            if (k != m_current.load()) {
                // Reports of a later file wait while too many are held; the current file's never.
                if (m_held.load() >= m_heldBound && !m_stop.load()) {
                    const TScanClockPause paused; // waiting for the file before is not this file's time
                    std::unique_lock lock(m_mutex);
                    ++m_heldWaiting;
                    ++m_waitingWorkers;
                    WakeEmitterIfReady(); // the files before may be done, waiting for a run
                    m_workerWake.wait(lock, [&] { return m_stop || k == m_current || m_held < m_heldBound; });
                    --m_waitingWorkers;
                    --m_heldWaiting;
                }
                if (k != m_current.load()) {
                    local.Reports.push_back(TScanReport{status, path, privacyItem, percent, reason});
                    ++local.Held;
                    ++m_held;
                    cancel = m_stop.load() || m_cancel.load();
                    return;
                }
            }
            {
                std::lock_guard lock(m_mutex);
                Publish(slot, local);
                slot.Reports.push_back(TScanReport{status, path, privacyItem, percent, reason});
                WakeEmitterIfReady();
            }
            cancel = m_stop.load() || m_cancel.load();
        };
        reader.ReadFile(item, m_searchItems, record);
    }

    // Whether the calling thread, waiting for the current file, has something to pass on
    // (m_mutex held): reports of that file while it is read, or, once it is done, a run of done
    // files worth a wake-up, every file taken so far done, or a worker held up by the bound.
    bool EmitterReady() const
    {
        const qsizetype current = m_current.load();
        const TSlot &slot = m_slots[size_t(current % m_window)];
        if (slot.File != current)
            return false;
        if (!slot.Done)
            return !slot.Reports.empty();
        if (m_heldWaiting > 0 || m_stop.load())
            return true;
        const qsizetype run = DoneRun(current, m_runToWake);
        // A known file ends a run: the calling thread passes it on itself.
        return run >= m_runToWake || current + run >= m_next || m_isKnown[size_t(current + run)];
    }

    // How many files from file `from` on are done, one after another, counting up to Limit
    // (m_mutex held).
    qsizetype DoneRun(qsizetype from, qsizetype Limit) const
    {
        const qsizetype end = qMin(m_next, from + qMin(Limit, m_window));
        qsizetype j = from;
        while (j < end) {
            const TSlot &slot = m_slots[size_t(j % m_window)];
            if (slot.File != j || !slot.Done)
                break;
            ++j;
        }
        return j - from;
    }

    // Whether workers that wait should be woken now that the current file moved (m_mutex held):
    // once a quarter of the window is free, or when one of them holds up on the bound; not for
    // every file, which small files would make a wake-up each.
    bool WorkersMayGoOn() const
    {
        return m_waitingWorkers > 0 &&
               (m_next - m_current.load() <= m_window - qMax<qsizetype>(1, m_window / 4) ||
                m_heldWaiting > 0);
    }

    // Wakes the calling thread when it waits and has something to pass on (m_mutex held).
    void WakeEmitterIfReady()
    {
        if (m_emitterWaiting > 0 && EmitterReady())
            m_currentWake.notify_one();
    }

    // Whether a waiting worker should be woken for a file to take (m_mutex held): not while the
    // window is full, and not while the workers still reading will take the files waiting
    // themselves when they come back (fewer than two each), so that a walk that adds small
    // files one by one does not cost a wake-up each.
    bool WorkerCanTake() const
    {
        const qsizetype busy = m_workerCount - m_waitingWorkers;
        const qsizetype waiting = m_readable - m_next;
        return m_waitingWorkers > m_heldWaiting && waiting > 0 && (busy == 0 || waiting > 2 * busy) &&
               m_next < m_current + m_window && !(m_cancel.load() && m_next > m_current);
    }

    // Moves m_readable past the files now readable (m_mutex held); whether it moved.
    bool AdvanceReadable()
    {
        const qsizetype before = m_readable;
        while (m_readable < qsizetype(m_items.size()) && m_readableAt[size_t(m_readable)] <= m_readableUpto)
            ++m_readable;
        SkipKnown();
        return m_readable != before;
    }

    // Moves the next file a worker takes past the known ones (m_mutex held): they need no slot.
    void SkipKnown()
    {
        while (m_next < m_readable && m_isKnown[size_t(m_next)])
            ++m_next;
    }

    std::deque<TItem> m_items;        // the files so far, in queue order
    std::deque<quint64> m_readableAt; // per file, the Readable it waits for
    std::deque<bool> m_isKnown;       // per file, whether its reports are known
    quint64 m_readableUpto = 0;
    qsizetype m_readable = 0; // files that may be read: those before this one
    bool m_closed = false;    // every file added
    const TSearchItems &m_searchItems;
    const TQueuedFileReaderFactory m_readers; // a copy: the caller's may be a temporary
    IKnownFileReports *const m_known;
    std::vector<TSlot> m_slots; // file k lives in m_slots[k % m_window] while it is in the window
    const qsizetype m_window;
    const qsizetype m_heldBound;
    // Done files in a row that wake the calling thread: half the window (a quarter woke it a
    // third more often on small files for no gain in the time the workers wait), at most 64 so
    // that a worker that ends a file looks at no more than that many slots.
    const qsizetype m_runToWake;
    const TScanLimits m_limits;

    std::mutex m_mutex;
    std::condition_variable m_workerWake;  // work, room under the bound, or the end
    std::condition_variable m_currentWake; // reports of the current file, or its end
    // The file whose reports are passed on; written under m_mutex, read by workers without it.
    std::atomic<qsizetype> m_current{0};
    qsizetype m_next = 0; // the next file a worker takes
    // Reports of files other than the current one, held by the workers or in the slots; changed
    // without m_mutex when it grows, under it when it shrinks (the bound's waiters are woken then).
    std::atomic<qsizetype> m_held{0};
    int m_workerCount = 1; // set before they start
    int m_waitingWorkers = 0; // workers waiting on m_workerWake
    int m_heldWaiting = 0;    // of them, those that wait on the bound of held reports
    int m_emitterWaiting = 0; // the calling thread waits on m_currentWake
    std::atomic<bool> m_stop{false}; // written under m_mutex
    std::atomic<bool> m_cancel{false};
    std::vector<std::thread> m_workers;
};

} // namespace

int DefaultScanThreads()
{
    // Qt counts the cores of the calling thread's affinity mask on Linux (taskset, a cpuset),
    // not the machine's: more workers than those would only take turns.
    return qMax(1, QThread::idealThreadCount());
}

struct TOrderedFileScan::TState {
    TOrderedScan Scan;
    TState(const TSearchItems &SearchItems, int Window, qsizetype HeldBound,
           const TQueuedFileReaderFactory &Readers, IKnownFileReports *Known)
        : Scan(SearchItems, Window, HeldBound, Readers, Known)
    {
    }
};

TOrderedFileScan::TOrderedFileScan(const TSearchItems &SearchItems, int Threads,
                                   const TOrderedScanBounds &Bounds, const TQueuedFileReaderFactory &Readers,
                                   IKnownFileReports *Known)
{
    const int workers = qMax(1, Threads);
    const int window = Bounds.FilesAhead > 0 ? Bounds.FilesAhead + 1 : 16 * workers + 1;
    m_state = std::make_unique<TState>(SearchItems, window, qMax(1, Bounds.HeldReports), Readers, Known);
    m_state->Scan.StartWorkers(workers);
}

TOrderedFileScan::~TOrderedFileScan()
{
    m_state->Scan.StopWorkers();
}

void TOrderedFileScan::Add(const TItem &Item, quint64 ReadableAt)
{
    m_state->Scan.Add(std::span<const TItem>(&Item, 1), ReadableAt);
}

void TOrderedFileScan::Add(std::span<const TItem> Items, quint64 ReadableAt)
{
    m_state->Scan.Add(Items, ReadableAt);
}

void TOrderedFileScan::Readable(quint64 Upto)
{
    m_state->Scan.Readable(Upto);
}

void TOrderedFileScan::Cancel()
{
    m_state->Scan.Cancel();
}

int TOrderedFileScan::Finish(const TPrivacyScanCallback &Callback, std::atomic<int> *HandedSoFar,
                             const TFileStartEvent &OnFileStart)
{
    TOrderedScan &scan = m_state->Scan;
    scan.Close();
    const qint64 n = scan.Count();
    int handed = 0;
    std::vector<TTakenFile> run;
    size_t next = 0; // the entry of run for the file that comes next
    const auto passOn = [&](std::vector<TScanReport> &reports, qint64 k) {
        for (const TScanReport &r : reports) {
            bool answer = false;
            Callback(r.Status, r.Path, r.Item, answer, ScanPercentOf(r.Status, r.Percent, k, n), r.Reason);
            if (answer)
                scan.Cancel();
        }
        reports.clear();
    };
    for (qint64 k = 0; k < n; ++k) {
        if (OnFileStart)
            OnFileStart(k);
        bool stop = false;
        Callback(drScanning, scan.ClosedItem(k).Path, nullptr, stop, int(k * 100 / n), QString());
        if (stop) {
            scan.Cancel();
            break;
        }
        ++handed;
        if (HandedSoFar)
            HandedSoFar->store(handed);
        if (scan.IsKnown(k)) {
            // Its reports go on to their end after a cancel answer, as those of a file a worker
            // has read whole.
            scan.PassKnown(k);
            scan.Known()->Replay(scan.ClosedItem(k), [&](TPrivacyScanStatus status, const QString &path,
                                                         const IPrivacyItemPtr &item, bool &, int percent,
                                                         const QString &reason) {
                bool answer = false;
                Callback(status, path, item, answer, ScanPercentOf(status, percent, k, n), reason);
                if (answer)
                    scan.Cancel();
            });
            continue;
        }
        for (;;) {
            if (next >= run.size()) {
                scan.TakeRun(k, run);
                next = 0;
            }
            TTakenFile &taken = run[next];
            passOn(taken.Reports, k);
            if (!taken.Done) {
                run.clear(); // the rest of this file is taken next
                continue;
            }
            ++next;
            // A handler's exception is raised when its file comes up, after what it reported.
            if (taken.Error)
                std::rethrow_exception(taken.Error);
            break;
        }
    }
    scan.StopWorkers();
    return handed;
}

int ProcessFileQueueOrdered(TFileQueue &Queue, const TSearchItems &SearchItems,
                            const TPrivacyScanCallback &Callback, int Threads, std::atomic<int> *HandedSoFar,
                            const TFileStartEvent &OnFileStart, const TOrderedScanBounds &Bounds,
                            const TQueuedFileReaderFactory &Readers)
{
    const TQueueEmptier emptier(Queue);
    const std::vector<TItem> &items = Queue.Items();
    const qint64 n = qint64(items.size());
    if (n == 0)
        return 0;
    TOrderedFileScan scan(SearchItems, int(std::clamp<qint64>(Threads, 1, n)), Bounds, Readers);
    for (const TItem &item : items)
        scan.Add(item);
    return scan.Finish(Callback, HandedSoFar, OnFileStart);
}

} // namespace qv
