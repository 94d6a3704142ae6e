#include "core/Privacy/ScanThread.h"

#include "core/Privacy/CriteriaFile.h"
#include "core/Privacy/IndexedFileReader.h"
#include "core/Privacy/IgnoreList.h"
#include "core/Privacy/OrderedFileScan.h"
#include "core/Privacy/SandboxedFileReader.h"
#include "core/Scan/ScanBudget.h"
#include "core/Shell/Settings.h"
#include "platform/DateTime.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <exception>
#include <optional>

namespace qv {

namespace {

std::atomic<bool> g_scanRunning{false}; // written on the starting thread only
QString g_recordError;                   // read and written on the starting thread only
std::atomic<int> g_lastFileCount{0};
QPointer<TPrivacyScanThread> g_lastThread; // starting thread only

// How many files past the first one each worker may read while the walk still lists.
constexpr int kFilesAheadPerWorkerDuringTheWalk = 256;

QString NormalizedRoot(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

void StartPrivacyScan(const TPrivacyScanCallback &Callback, const TPrivacyScanOptions &Options)
{
    if (g_scanRunning)
        return;
    LoadIgnoreList();
    bool cancel = false;
    Callback(drStarted, QString(), nullptr, cancel, 0, QString());
    if (cancel) {
        Callback(drCancelled, QString(), nullptr, cancel, 100, QString());
        return;
    }
    TSearchItems items = Options.SearchItems ? *Options.SearchItems : BuildSearchItems();
    const int threads = Options.Threads && *Options.Threads > 0 ? *Options.Threads : DefaultScanThreads();
    const qint64 maxFileSize = Options.MaxFileSize ? *Options.MaxFileSize : ReadMaxFileSize();
    const bool ocr = Options.Ocr ? *Options.Ocr : OcrSetting();
    // Files are read in reader processes unless the caller says how; the index, when it is used,
    // replays unchanged files and hands the others on to those readers.
    TQueuedFileReaderFactory inner = Options.Readers ? Options.Readers : SandboxedFileReaders();
    TQueuedFileReaderFactory readers =
        Options.Index ? Options.Index->Readers(std::move(inner), items, ocr) : std::move(inner);
    auto *thread = new TPrivacyScanThread(Callback, std::move(items), Options.Roots, threads,
                                          qMax<qint64>(0, maxFileSize), ocr, Options.FileTimeLimitMs, std::move(readers));
    thread->Index = Options.Index;
    g_scanRunning = true;
    g_lastFileCount = 0;
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->StartPulling();
    g_lastThread = thread;
    thread->start();
}

bool OcrSetting()
{
    const QString key = SettingsKeyPath();
    const QString name = QString::fromLatin1(kOcrSettingValue);
    return !RegValueExists(HKEY_CURRENT_USER, key, name) || RegReadBool(HKEY_CURRENT_USER, key, name);
}

bool ScanRunning()
{
    return g_scanRunning;
}

QString LastScanRecordError()
{
    return g_recordError;
}

int LastScanFileCount()
{
    return g_lastFileCount;
}

void RequestScanCancel()
{
    if (TPrivacyScanThread *thread = g_lastThread.data(); thread && g_scanRunning)
        thread->RequestCancel();
}

void PassOnScanReports()
{
    if (TPrivacyScanThread *thread = g_lastThread.data(); thread && g_scanRunning)
        thread->PassOnNow();
}

void WaitForScanThreadEnd()
{
    TPrivacyScanThread *thread = g_lastThread.data();
    // While the scan runs its thread may be waiting for this one: waiting here would never end.
    if (!thread || g_scanRunning)
        return;
    thread->wait();
    // The thread has ended; its pending deleteLater goes with it.
    delete thread;
}

TPrivacyScanThread::TPrivacyScanThread(TPrivacyScanCallback ExternalCallback, TSearchItems SearchItems,
                                       std::optional<QList<TScanRoot>> Roots, int Threads, qint64 MaxFileSize,
                                       bool Ocr, std::optional<qint64> FileTimeLimitMs,
                                       TQueuedFileReaderFactory Readers)
    : ExternalCallback(std::move(ExternalCallback)), SearchItems(std::move(SearchItems)),
      Roots(std::move(Roots)), Threads(Threads), MaxFileSize(MaxFileSize), Ocr(Ocr),
      FileTimeLimitMs(FileTimeLimitMs), Readers(std::move(Readers))
{
}

void TPrivacyScanThread::run()
{
    const TPrivacyScanCallback callback = [this](TPrivacyScanStatus status, const QString &path,
                                                 const IPrivacyItemPtr &item, bool &cancel, int percent,
                                                 const QString &reason) {
        InternalCallback(status, path, item, cancel, percent, reason);
    };
    // The workers take the limits of this thread: every file's budget carries the scan's cancel
    // request for its readers to poll, the time one file may take, and whether pictures are read.
    TScanLimits limits = CurrentScanLimits();
    limits.Cancel = &m_cancel;
    if (FileTimeLimitMs)
        limits.MaxMilliseconds = qMax<qint64>(0, *FileTimeLimitMs);
    limits.Ocr = Ocr;
    const TScopedScanLimits scanLimits(limits);
    QString error;
    bool failed = false;
    try {
        const QList<TScanRoot> roots = Roots ? *Roots : BuildScanRoots();
        {
            struct Finalizer {
                ~Finalizer() { FinalizeHandlers(); }
            } finalizer;
            TFileQueue queue;
            // With several threads the workers start on the files while the walk still lists:
            // each file may be read once the client has handled every report the walk made
            // before it was queued, so that a cancel answered during the walk keeps every file
            // queued after it unread. Their reports are passed on after the walk, in order, so
            // the workers may run far ahead of the first file (a walk of many files would
            // otherwise leave them waiting until it ends); the held reports stay bounded.
            std::optional<TOrderedFileScan> early;
            if (Threads > 1) {
                TOrderedScanBounds bounds;
                bounds.FilesAhead = kFilesAheadPerWorkerDuringTheWalk * Threads;
                early.emplace(SearchItems, Threads, bounds, Readers, Index.get());
                std::lock_guard lock(m_batchMutex);
                m_early = &*early;
                queue.OnAdd = [this, &early](std::span<const TItem> items) { early->Add(items, m_pushed); };
            }
            const auto forgetEarly = [this] {
                std::lock_guard lock(m_batchMutex);
                m_early = nullptr;
            };
            struct TForget {
                TPrivacyScanThread &Thread;
                ~TForget()
                {
                    std::lock_guard lock(Thread.m_batchMutex);
                    Thread.m_early = nullptr;
                }
            } forget{*this};
            const qsizetype count = roots.size();
            for (qsizetype i = 0; i < count; ++i) {
                const QString root = NormalizedRoot(roots[i].Path);
                const int percentage = int(i * 100 / count);
                struct stat st {};
                if (::stat(EncodeFileName(root).constData(), &st) != 0)
                    continue; // a root that is not there adds nothing
                if (S_ISDIR(st.st_mode))
                    CollectFiles(root, roots[i].Recursive, percentage, callback, queue, MaxFileSize, Threads);
                else
                    CollectSingleFile(root, queue, callback, MaxFileSize);
            }
            // The client's answers to the walk's reports decide whether any file is read.
            WaitUntilHandled();
            const TFileStartEvent onFileStart = [this](qint64 k) {
                m_file = k;
                m_fileStart = true;
            };
            // A client that cancelled during the walk gets no file read (the queue would stop at
            // its first file, whose report is not passed on after a cancel).
            if (m_cancel.load()) {
                queue.Clear();
                // What the workers read before the cancel is dropped, and they stop now.
                forgetEarly();
                early.reset();
            } else if (early) {
                const TQueueEmptier emptier(queue);
                early->Finish(callback, nullptr, onFileStart);
            } else
                ProcessFileQueue(queue, SearchItems, callback, nullptr, onFileStart, Readers);
        }
        if (Index)
            Index->Finish(roots, !m_cancel.load());
        m_file = -1;
        bool cancel = false;
        InternalCallback(drFinished, QString(), nullptr, cancel, 100, QString());
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failed = true;
        error = QStringLiteral("unknown error");
    }
    if (failed && !isInterruptionRequested() && !QCoreApplication::closingDown()) {
        // The client learns of it from a report of its own; the log keeps it too.
        qWarning("scan failed: %s", qUtf8Printable(error));
        bool cancel = false;
        InternalCallback(drScanError, QString(), nullptr, cancel, 0, error);
        InternalCallback(drFinished, QString(), nullptr, cancel, 0, QString());
    }
}

void TPrivacyScanThread::InternalCallback(TPrivacyScanStatus Status, const QString &CurrentPath,
                                          const IPrivacyItemPtr &PrivacyItem, bool &Cancel,
                                          int ScanDonePercent, const QString &Reason)
{
    const bool fileStart = m_fileStart;
    m_fileStart = false;
    Cancel = m_cancel.load();
    if (Status == drLog)
        return;
    // The end of the scan belongs to no file: it is never dropped.
    const qint64 file = Status == drFinished || Status == drScanError ? -1 : m_file;
    // Enough that a window busy painting for a moment does not hold up the workers (4,096
    // held up a scan of small files at 30,000 reports a second); a bound on memory (a report
    // and its path, some 16 MB at most). A cancel is not delayed by what waits: the client
    // drops what follows it.
    constexpr size_t kMaxWaiting = 65536;
    std::unique_lock lock(m_batchMutex);
    if (m_batch.size() >= kMaxWaiting) {
        // The file being read (one thread) does not spend its time limit waiting for the client.
        const TScanClockPause paused;
        m_batchRoom.wait(lock, [&] { return m_batch.size() < kMaxWaiting; });
    }
    m_batch.push_back(TPendingReport{{Status, CurrentPath, PrivacyItem, ScanDonePercent, Reason}, file, fileStart});
    ++m_pushed;
    // The starting thread picks the reports up every 40 ms by itself (StartPulling), so that a
    // scan of many small files does not wake it for every file, nor a window repaint its list
    // more often than that; it is woken early only for the end and when the reports waiting
    // near the bound.
    constexpr size_t kWakeEvery = kMaxWaiting / 8;
    const bool end = Status == drFinished || Status == drScanError;
    if (!m_deliveryPosted && (end || m_batch.size() >= kWakeEvery))
        PostDelivery();
    lock.unlock();
    Cancel = m_cancel.load();
}

void TPrivacyScanThread::PostDelivery()
{
    m_deliveryPosted = true;
    QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void TPrivacyScanThread::StartPulling()
{
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { Deliver(); });
    connect(this, &QThread::finished, timer, &QTimer::stop);
    timer->start(40);
}

void TPrivacyScanThread::WaitUntilHandled()
{
    std::unique_lock lock(m_batchMutex);
    if (!m_deliveryPosted && m_handled != m_pushed)
        PostDelivery();
    m_batchRoom.wait(lock, [&] { return m_handled == m_pushed; });
}

void TPrivacyScanThread::Deliver()
{
    // A client that runs an event loop of its own inside a report gets the next ones after it
    // has returned, from the call that is already passing them on.
    if (m_delivering)
        return;
    m_delivering = true;
    std::vector<TPendingReport> reports;
    for (;;) {
        {
            std::lock_guard lock(m_batchMutex);
            reports.swap(m_batch);
            m_deliveryPosted = false;
        }
        m_batchRoom.notify_all();
        if (reports.empty())
            break;
        for (const TPendingReport &r : reports) {
            // After a cancel only the rest of the file in progress and the end come through:
            // what was on its way from the walk or from later files is what a scan that had
            // seen the cancel at once would not have made.
            if (m_clientCancelled && r.Status != drFinished && r.Status != drScanError &&
                !(r.File >= 0 && r.File == m_cancelFile && !m_cancelAtStart))
                continue;
            // The list as it is now: a finding ignored a moment ago is not shown again.
            if (r.Status == drFound && r.Item && IsIgnored(*r.Item))
                continue;
            bool cancel = false;
            if (r.File >= 0)
                m_lastFile = r.File;
            HandOver(r, cancel);
            if (r.FileStart && !cancel)
                g_lastFileCount = ++m_deliveredFiles;
            if (cancel && !m_clientCancelled) {
                m_clientCancelled = true;
                m_cancelFile = r.File;
                m_cancelAtStart = r.FileStart;
                m_cancel.store(true);
            }
        }
        {
            std::lock_guard lock(m_batchMutex);
            m_handled += reports.size();
            // Files queued by now may be read unless the client has cancelled.
            if (m_early && !m_clientCancelled)
                m_early->Readable(m_handled);
        }
        m_batchRoom.notify_all();
        reports.clear();
    }
    m_delivering = false;
}

void TPrivacyScanThread::RequestCancel()
{
    if (m_clientCancelled)
        return;
    // As if the client had answered cancel to the last report it got: the rest of that file
    // (what its readers made before they saw the request) comes through, nothing after it.
    m_clientCancelled = true;
    m_cancelFile = m_lastFile;
    m_cancelAtStart = false;
    m_cancel.store(true);
}

void TPrivacyScanThread::HandOver(const TPendingReport &Report, bool &Cancel)
{
    if (Report.Status == drFound && Report.Item)
        RowKeys.insert(ResultRowKey(*Report.Item));
    if (Report.Status == drFinished || Report.Status == drCancelled)
        g_scanRunning = false;
    if (Report.Status == drFinished) {
        // Recorded before the client sees the end, so a home page it shows then is up to date.
        const QString key = SettingsKeyPath();
        // Every value is tried; the first failure says why.
        g_recordError.clear();
        auto note = [](bool written) {
            if (!written && g_recordError.isEmpty())
                g_recordError = SettingsWriteError();
        };
        note(RegWriteDateTime(HKEY_CURRENT_USER, key, QStringLiteral("IDScanDate"), DateTime::Now()));
        note(RegWriteInteger(HKEY_CURRENT_USER, key, QStringLiteral("IDScanFound"), int(RowKeys.size())));
        note(RegWriteDateTime(HKEY_CURRENT_USER, key, QStringLiteral("LastScanDate"), DateTime::Now()));
        note(RegWriteInteger(HKEY_CURRENT_USER, key, QString::fromLatin1(kScanWithoutIndexValue),
                             Index ? int(Index->Without()) : 0));
    }
    try {
        ExternalCallback(Report.Status, Report.Path, Report.Item, Cancel, Report.Percent,
                         Report.Reason);
    } catch (const std::exception &e) {
        // A client's failure must not end up in the event loop; the scan goes on.
        qWarning("scan report handler failed: %s", e.what());
    } catch (...) {
        qWarning("scan report handler failed");
    }
}

} // namespace qv
