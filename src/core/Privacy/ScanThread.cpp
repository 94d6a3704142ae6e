#include "core/Privacy/ScanThread.h"

#include "core/Privacy/CriteriaFile.h"
#include "core/Privacy/IgnoreList.h"
#include "core/Shell/Settings.h"
#include "platform/DateTime.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>

#include <atomic>
#include <exception>

namespace qv {

namespace {

std::atomic<bool> g_scanRunning{false}; // written on the starting thread only
QString g_recordError;                   // read and written on the starting thread only
std::atomic<int> g_lastFileCount{0};
QPointer<TPrivacyScanThread> g_lastThread; // starting thread only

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
    auto *thread = new TPrivacyScanThread(Callback, std::move(items), Options.Roots);
    g_scanRunning = true;
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    g_lastThread = thread;
    thread->start();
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
                                       std::optional<QList<TScanRoot>> Roots)
    : ExternalCallback(std::move(ExternalCallback)), SearchItems(std::move(SearchItems)),
      Roots(std::move(Roots))
{
}

void TPrivacyScanThread::run()
{
    const TPrivacyScanCallback callback = [this](TPrivacyScanStatus status, const QString &path,
                                                 const IPrivacyItemPtr &item, bool &cancel, int percent,
                                                 const QString &reason) {
        InternalCallback(status, path, item, cancel, percent, reason);
    };
    g_lastFileCount = 0;
    QString error;
    bool failed = false;
    try {
        const QList<TScanRoot> roots = Roots ? *Roots : BuildScanRoots();
        int handed = 0;
        {
            struct Finalizer {
                ~Finalizer() { FinalizeHandlers(); }
            } finalizer;
            TFileQueue queue;
            const qsizetype count = roots.size();
            for (qsizetype i = 0; i < count; ++i) {
                const QString root = NormalizedRoot(roots[i].Path);
                const int percentage = int(i * 100 / count);
                struct stat st {};
                if (::stat(EncodeFileName(root).constData(), &st) != 0)
                    continue; // a root that is not there adds nothing
                if (S_ISDIR(st.st_mode))
                    CollectFiles(root, roots[i].Recursive, percentage, callback, queue);
                else
                    CollectSingleFile(root, queue);
            }
            handed = ProcessFileQueue(queue, SearchItems, callback, &g_lastFileCount);
        }
        g_lastFileCount = handed;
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
    if (Status == drFound && PrivacyItem && IsIgnored(*PrivacyItem))
        return;
    if (Status == drLog)
        return;
    if (Status == drFound && PrivacyItem)
        RowKeys.insert(ResultRowKey(*PrivacyItem));
    SyncStatus = Status;
    SyncCurrentPath = CurrentPath;
    SyncPrivacyItem = PrivacyItem;
    SyncDonePercent = ScanDonePercent;
    SyncReason = Reason;
    SyncCancelScanning = false;
    QMetaObject::invokeMethod(
        this, [this] { HandOver(); }, Qt::BlockingQueuedConnection);
    SyncPrivacyItem.reset();
    Cancel = SyncCancelScanning;
}

void TPrivacyScanThread::HandOver()
{
    if (SyncStatus == drFinished || SyncStatus == drCancelled)
        g_scanRunning = false;
    if (SyncStatus == drFinished) {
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
    }
    try {
        ExternalCallback(SyncStatus, SyncCurrentPath, SyncPrivacyItem, SyncCancelScanning, SyncDonePercent,
                         SyncReason);
    } catch (const std::exception &e) {
        // A client's failure must not end up in the event loop; the scan goes on.
        qWarning("scan report handler failed: %s", e.what());
    } catch (...) {
        qWarning("scan report handler failed");
    }
}

} // namespace qv
