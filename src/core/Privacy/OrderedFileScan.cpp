#include "core/Privacy/OrderedFileScan.h"

#include "core/Scan/ScanBudget.h"
#include "platform/SafeOpen.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

namespace {

struct TReport {
    TPrivacyScanStatus Status;
    QString Path;
    IPrivacyItemPtr Item;
    int Percent;
    QString Reason;
};

// What one file in the window has produced so far.
struct TSlot {
    qsizetype File = -1; // the file it holds; a slot is reused for the file a window later
    std::vector<TReport> Reports;
    qsizetype Held = 0; // how many of Reports count against the bound (made while not current)
    bool Done = false;
    std::exception_ptr Error;
};

// Everything the calling thread and the workers share, guarded by Mutex.
class TOrderedScan {
public:
    TOrderedScan(const std::vector<TItem> &Items, const TSearchItems &SearchItems, int Window, qsizetype HeldBound)
        : m_items(Items), m_searchItems(SearchItems), m_slots(size_t(Window)), m_window(Window),
          m_heldBound(HeldBound), m_limits(CurrentScanLimits())
    {
    }

    void StartWorkers(int count)
    {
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

    // Makes file k the current one: workers may now run up to the window past it.
    void SetCurrent(qsizetype k)
    {
        {
            std::lock_guard lock(m_mutex);
            m_current = k;
        }
        m_workerWake.notify_all();
    }

    void Cancel() { m_cancel.store(true); }

    // Waits for reports of the current file; true when the file is done (and reports holds the
    // last of them). A worker's exception is raised here.
    bool TakeReports(std::vector<TReport> &reports)
    {
        reports.clear();
        std::unique_lock lock(m_mutex);
        TSlot &slot = m_slots[size_t(m_current % m_window)];
        m_currentWake.wait(lock,
                           [&] { return slot.File == m_current && (!slot.Reports.empty() || slot.Done); });
        reports.swap(slot.Reports);
        m_held -= slot.Held;
        slot.Held = 0;
        const bool done = slot.Done;
        const std::exception_ptr error = slot.Error;
        lock.unlock();
        m_workerWake.notify_all(); // room for the workers that waited on the bound
        if (done && error)
            std::rethrow_exception(error);
        return done;
    }

private:
    void WorkerLoop()
    {
        const TScopedScanLimits limits(m_limits);
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Files within the window past the current one; after a cancel only the current one
            // (a client that goes on after its cancel still gets each file it reaches).
            const auto canTake = [&] {
                return m_next < m_current + m_window && !(m_cancel.load() && m_next > m_current);
            };
            m_workerWake.wait(lock, [&] { return m_stop || m_next >= qsizetype(m_items.size()) || canTake(); });
            if (m_stop || m_next >= qsizetype(m_items.size()))
                return;
            const qsizetype k = m_next++;
            TSlot &slot = m_slots[size_t(k % m_window)];
            slot = TSlot();
            slot.File = k;
            lock.unlock();

            std::exception_ptr error;
            try {
                ScanFile(k, slot);
            } catch (...) {
                error = std::current_exception();
            }

            lock.lock();
            slot.Done = true;
            slot.Error = error;
            if (k == m_current)
                m_currentWake.notify_one();
        }
    }

    void ScanFile(qsizetype k, TSlot &slot)
    {
        const TItem &item = m_items[size_t(k)];
        const TPrivacyScanCallback record = [this, k, &slot](TPrivacyScanStatus status, const QString &path,
                                                            const IPrivacyItemPtr &privacyItem, bool &cancel,
                                                            int percent, const QString &reason) {
            {
                std::unique_lock lock(m_mutex);
                // Reports of a later file wait while too many are held; the current file's never.
                m_workerWake.wait(lock, [&] { return m_stop || k == m_current || m_held < m_heldBound; });
                slot.Reports.push_back(TReport{status, path, privacyItem, percent, reason});
                if (k != m_current) {
                    ++slot.Held;
                    ++m_held;
                } else {
                    m_currentWake.notify_one();
                }
                cancel = m_stop;
            }
            cancel = cancel || m_cancel.load();
        };
        const TExpectedFile expected(item.Path, item.Device, item.Inode);
        item.Handler->CheckFile(item.Extension, item.Path, QString(), nullptr, m_searchItems, record);
    }

    const std::vector<TItem> &m_items;
    const TSearchItems &m_searchItems;
    std::vector<TSlot> m_slots; // file k lives in m_slots[k % m_window] while it is in the window
    const qsizetype m_window;
    const qsizetype m_heldBound;
    const TScanLimits m_limits;

    std::mutex m_mutex;
    std::condition_variable m_workerWake;  // work, room under the bound, or the end
    std::condition_variable m_currentWake; // reports of the current file, or its end
    qsizetype m_current = 0; // the file whose reports are passed on
    qsizetype m_next = 0;    // the next file a worker takes
    qsizetype m_held = 0;
    bool m_stop = false;
    std::atomic<bool> m_cancel{false};
    std::vector<std::thread> m_workers;
};

} // namespace

int DefaultScanThreads()
{
    return qMax(1, QThread::idealThreadCount());
}

int ProcessFileQueueOrdered(TFileQueue &Queue, const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback,
                            int Threads, std::atomic<int> *HandedSoFar, const TFileStartEvent &OnFileStart,
                            const TOrderedScanBounds &Bounds)
{
    struct Clear {
        TFileQueue &q;
        ~Clear() { q.Clear(); }
    } clear{Queue};
    const std::vector<TItem> &items = Queue.Items();
    const qint64 n = qint64(items.size());
    if (n == 0)
        return 0;
    const int workers = int(std::clamp<qint64>(Threads, 1, n));
    const int window = Bounds.FilesAhead > 0 ? Bounds.FilesAhead + 1 : 4 * workers + 1;
    TOrderedScan scan(items, SearchItems, window, qMax(1, Bounds.HeldReports));
    struct Stop {
        TOrderedScan &scan;
        ~Stop() { scan.StopWorkers(); }
    } stop{scan};
    scan.StartWorkers(workers);

    int handed = 0;
    std::vector<TReport> reports;
    for (qint64 k = 0; k < n; ++k) {
        scan.SetCurrent(k);
        bool cancel = false;
        if (OnFileStart)
            OnFileStart(k);
        Callback(drScanning, items[size_t(k)].Path, nullptr, cancel, int(k * 100 / n), QString());
        if (cancel) {
            scan.Cancel();
            break;
        }
        ++handed;
        if (HandedSoFar)
            HandedSoFar->store(handed);
        for (bool done = false; !done;) {
            done = scan.TakeReports(reports);
            for (const TReport &r : reports) {
                bool answer = false;
                Callback(r.Status, r.Path, r.Item, answer, r.Percent, r.Reason);
                if (answer)
                    scan.Cancel();
            }
        }
    }
    return handed;
}

} // namespace qv
