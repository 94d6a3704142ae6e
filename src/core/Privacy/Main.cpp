#include "Main.h"

#include "Common/LangText.h"
#include "Privacy/Criterias.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <exception>

namespace qv {

namespace {

std::atomic<bool> g_scanRunning{false}; // written on the starting thread only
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
    Callback(drStarted, QString(), nullptr, cancel, 0);
    if (cancel) {
        Callback(drCancelled, QString(), nullptr, cancel, 100);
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
                                                 const IPrivacyItemPtr &item, bool &cancel, int percent) {
        InternalCallback(status, path, item, cancel, percent);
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
                const QFileInfo info(root);
                if (info.isDir())
                    CollectFiles(root, roots[i].Recursive, percentage, callback, queue);
                else if (info.exists())
                    CollectSingleFile(root, queue);
            }
            handed = ProcessFileQueue(queue, SearchItems, callback);
        }
        g_lastFileCount = handed;
        bool cancel = false;
        InternalCallback(drFinished, QString(), nullptr, cancel, 100);
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failed = true;
        error = QStringLiteral("unknown error");
    }
    if (failed && !isInterruptionRequested() && !QCoreApplication::closingDown()) {
        // There is no window to show the error in: it goes to the log, and the client learns of
        // it from the path of the final report.
        qWarning("%s: %s", kScanThreadErrorPath, qUtf8Printable(error));
        bool cancel = false;
        InternalCallback(drFinished, QString::fromLatin1(kScanThreadErrorPath), nullptr, cancel, 0);
    }
}

void TPrivacyScanThread::InternalCallback(TPrivacyScanStatus Status, const QString &CurrentPath,
                                          const IPrivacyItemPtr &PrivacyItem, bool &Cancel,
                                          int ScanDonePercent)
{
    if (Status == drFound && PrivacyItem && IsIgnored(*PrivacyItem))
        return;
    if (Status == drLog)
        return;
    SyncStatus = Status;
    SyncCurrentPath = CurrentPath;
    SyncPrivacyItem = PrivacyItem;
    SyncDonePercent = ScanDonePercent;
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
    try {
        ExternalCallback(SyncStatus, SyncCurrentPath, SyncPrivacyItem, SyncCancelScanning, SyncDonePercent);
    } catch (const std::exception &e) {
        // A client's failure must not end up in the event loop; the scan goes on.
        qWarning("scan report handler failed: %s", e.what());
    } catch (...) {
        qWarning("scan report handler failed");
    }
}

// --- Ignore list ---------------------------------------------------------------------------

namespace {

// An ignore list far beyond any real one; the limit only keeps a strange file in bounds.
constexpr qint64 kMaxIgnoreListBytes = 256ll << 20;

struct IgnoreState {
    QMutex mutex; // one lock around every lookup, append and save
    bool loaded = false;
    bool partial = false; // the file was longer than the limit: never written over
    QStringList keys;
    QSet<QString> folded;
};

IgnoreState &Ignore()
{
    static IgnoreState state;
    return state;
}

QString Folded(const QString &key)
{
    return key.toCaseFolded();
}

void LoadLocked(IgnoreState &state)
{
    if (state.loaded)
        return;
    state.loaded = true;
    state.partial = false;
    state.keys.clear();
    state.folded.clear();
    QByteArray bytes;
    if (!ReadFileLimited(IgnoreListFileName(), kMaxIgnoreListBytes, bytes, &state.partial))
        return;
    // Older lists were written in the ANSI code page without a mark; ours carry one.
    const QString text = DecodeText(bytes);
    ForEachLine(QStringView(text), [&state](QStringView line) {
        if (line.isEmpty())
            return;
        const QString key = line.toString();
        state.keys.append(key);
        state.folded.insert(Folded(key));
    });
}

} // namespace

QString IgnoreListFileName()
{
    return UserDataFolder() + QLatin1String("ignorelist.txt");
}

QString IgnoreKey(const IPrivacyItem &Item)
{
    return Item.Location() + Item.Value() + QString::number(int(Item.ItemType()));
}

void LoadIgnoreList()
{
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    LoadLocked(state);
}

bool IsIgnored(const IPrivacyItem &Item)
{
    const QString key = Folded(IgnoreKey(Item));
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    LoadLocked(state);
    return state.folded.contains(key);
}

bool AddToIgnoreList(const IPrivacyItem &Item)
{
    const QString key = IgnoreKey(Item);
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    // Loading first: writing the whole list without the keys of the file would lose them.
    LoadLocked(state);
    const QString folded = Folded(key);
    if (state.folded.contains(folded))
        return true;
    state.keys.append(key);
    state.folded.insert(folded);
    if (state.partial)
        return false; // writing what was read would lose the rest of the file
    QByteArray out("\xEF\xBB\xBF");
    for (const QString &k : std::as_const(state.keys)) {
        out += k.toUtf8();
        out += "\r\n";
    }
    return WriteFileAtomic(IgnoreListFileName(), out);
}

QStringList IgnoreListKeys()
{
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    LoadLocked(state);
    return state.keys;
}

void ForgetIgnoreList()
{
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    state.loaded = false;
    state.keys.clear();
    state.folded.clear();
}

} // namespace qv
