#include "core/Privacy/IndexedFileReader.h"

#include "core/Index/ScanIndex.h"
#include "core/Privacy/QueuedFileReader.h"
#include "core/Scan/FileProgress.h"
#include "core/Scan/ScanBudget.h"
#include "core/Scan/ScanReportRecords.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <ctime>
#include <deque>
#include <vector>

namespace qv {

namespace {

qint64 NowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

TIndexedStamp StampOf(const TItem &Item)
{
    return {qint64(Item.Device), qint64(Item.Inode), Item.Stamp.Size, Item.Stamp.ModifiedNs,
            Item.Stamp.ChangedNs};
}

// A failure for lack of time depends on how busy the machine was, and a reader process that died
// or ran out of memory may have been caught by what else ran: such a file is read again. (The
// reasons are those of the file's budget, of the picture and scanned-page readers, which say so of
// a page cut short, and of the reader processes.)
bool TimedOut(TPrivacyScanStatus Status, const QString &Reason)
{
    return Status == drFailed &&
           (Reason.contains(QLatin1String("took longer than")) || Reason.startsWith(QLatin1String("The reader stopped")) ||
            Reason.startsWith(QLatin1String("The reader exceeded")));
}

// What a full walk of a root covers: the root itself (a root that is a file), and below it (only
// directly in it when the walk does not recurse).
struct TCovered {
    QByteArray Root;
    QByteArray Prefix; // the root with one '/' at its end
    bool Recursive = true;

    TCovered(QByteArray root, bool recursive)
        : Root(std::move(root)), Prefix(Root.endsWith('/') ? Root : Root + '/'), Recursive(recursive)
    {
    }
    bool Covers(QByteArrayView Name) const
    {
        if (Name == Root)
            return true;
        if (!Name.startsWith(Prefix))
            return false;
        return Recursive || Name.indexOf('/', Prefix.size()) < 0;
    }
};

// The bytes of Path's name (as EncodeFileName gives them), in Buffer: a name of ASCII characters
// alone, the usual one, is its characters, without an allocation once Buffer is large enough.
QByteArrayView NameBytes(const QString &Path, QByteArray &Buffer)
{
    const qsizetype size = Path.size();
    Buffer.resize(size);
    const ushort *in = Path.utf16();
    char *out = Buffer.data();
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] >= 0x80) {
            Buffer = EncodeFileName(Path);
            return Buffer;
        }
        out[i] = char(in[i]);
    }
    return Buffer;
}

// How a file's reports are kept in the index: nothing at all for the usual file, whose one report
// is the drScanning of its own path (most files hold no number), else a mark and the records.
constexpr char kRecordsMark = 'R';

bool Usual(const TScanReport &Report, const QString &Path)
{
    return Report.Status == drScanning && Report.Path == Path && !Report.Item && Report.Percent == 0 &&
           Report.Reason.isEmpty();
}

// The reports kept for the file at Path; false when they do not decode (the file is read again).
bool KeptReports(const QByteArray &Kept, const QString &Path, std::vector<TScanReport> &Reports)
{
    Reports.clear();
    if (Kept.isEmpty()) {
        Reports.push_back(TScanReport{drScanning, Path, nullptr, 0, QString()});
        return true;
    }
    if (Kept.front() != kRecordsMark)
        return false;
    try {
        Reports = ReadScanReports(QByteArrayView(Kept).sliced(1));
    } catch (const EScanReportRecord &) {
        Reports.clear();
        return false;
    }
    return true;
}

void Pass(const std::vector<TScanReport> &Reports, const TPrivacyScanCallback &Record)
{
    for (const TScanReport &r : Reports) {
        bool cancel = false;
        Record(r.Status, r.Path, r.Item, cancel, r.Percent, r.Reason);
        if (cancel)
            return;
    }
}

} // namespace

class TScanIndexSession::TReader final : public IQueuedFileReader {
public:
    TReader(std::shared_ptr<TScanIndexSession> Session, std::unique_ptr<IQueuedFileReader> Inner)
        : m_session(std::move(Session)), m_inner(std::move(Inner))
    {
    }
    // What this worker saw and read reaches the session when it is done (before the end of the
    // file phase), so that the workers do not wait for each other file by file.
    ~TReader() override { m_session->Merge(m_local); }

    void ReadFile(const TItem &Item, const TSearchItems &SearchItems,
                  const TPrivacyScanCallback &Record) override
    {
        TToldFile told;
        if (!m_told.empty() && m_told.front().Path == Item.Path) {
            told = std::move(m_told.front());
            m_told.pop_front();
        } else {
            m_told.clear();
            told = Look(Item);
        }
        const QByteArray &name = told.Name;
        m_session->Seen(name);
        if (const TIndexedFile *stored = told.Stored) {
            std::vector<TScanReport> reports;
            // Reports that do not decode: the file is read instead, and what it gives now kept.
            if (KeptReports(stored->Reports, Item.Path, reports)) {
                ++m_local.Counts.Replayed;
                Pass(reports, Record);
                return;
            }
        }

        QByteArray records(1, kRecordsMark);
        int count = 0;
        bool usual = true;
        bool keep = true;
        const TPrivacyScanCallback recordAndKeep = [&](TPrivacyScanStatus status, const QString &path,
                                                       const IPrivacyItemPtr &item, bool &cancel, int percent,
                                                       const QString &reason) {
            Record(status, path, item, cancel, percent, reason);
            if (cancel || TimedOut(status, reason))
                keep = false;
            if (keep && !IsFileProgress(status, percent)) {
                const TScanReport report{status, path, item, percent, reason};
                usual = usual && ++count == 1 && Usual(report, Item.Path);
                AppendScanReport(records, report);
            }
        };
        m_inner->ReadFile(Item, SearchItems, recordAndKeep);
        if (usual && count == 1)
            records.clear();
        // A file the scan's cancel cut short was not read whole.
        const TScanLimits limits = CurrentScanLimits();
        if (limits.Cancel && limits.Cancel->load())
            keep = false;
        ++m_local.Counts.Read;
        m_session->Keep(Item, name, keep, std::move(records), m_local);
    }

    // A file to be replayed needs no reader: only the others are passed on.
    bool Ahead(const TItem &Item, const TSearchItems &SearchItems) override
    {
        TToldFile told = Look(Item);
        if (!told.Stored && !m_inner->Ahead(Item, SearchItems))
            return false;
        m_told.push_back(std::move(told));
        return true;
    }

private:
    // A file and whether its stored reports are replayed, as it was when it was told of.
    // (The index's files stay where they are while the workers read.)
    struct TToldFile {
        QString Path;
        QByteArray Name;
        const TIndexedFile *Stored = nullptr;
    };
    TToldFile Look(const TItem &Item)
    {
        TToldFile told{Item.Path, EncodeFileName(Item.Path), nullptr};
        told.Stored = m_session->Stored(Item, told.Name);
        return told;
    }

    std::deque<TToldFile> m_told; // the files told of ahead, in order
    const std::shared_ptr<TScanIndexSession> m_session;
    const std::unique_ptr<IQueuedFileReader> m_inner;
    TWorkerShare m_local;
};

TScanIndexSession::TScanIndexSession(QString IndexPath, TScanIndexUse Use, qint64 ScanStartNs)
    : m_path(std::move(IndexPath)), m_use(Use),
      m_trustBeforeNs(ScanStartNs ? ScanStartNs - kIndexTrustMarginNs : 0)
{
}

TScanIndexSession::~TScanIndexSession()
{
    if (m_opener.joinable())
        m_opener.join();
}

TQueuedFileReaderFactory TScanIndexSession::Readers(TQueuedFileReaderFactory Inner,
                                                    const TSearchItems &SearchItems, bool Ocr)
{
    {
        const std::lock_guard lock(m_mutex);
        m_key = ScanIndexKey(SearchItems, Ocr);
        m_criteria = int(SearchItems.size());
        if (!m_trustBeforeNs)
            m_trustBeforeNs = NowNs() - kIndexTrustMarginNs;
    }
    // Loading what the index holds takes a while for a large one: it goes on while the walk
    // lists, and the first file queued waits for it.
    if (!m_opener.joinable())
        m_opener = std::thread([this] { OpenOnce(); });
    std::shared_ptr<TScanIndexSession> self = shared_from_this();
    return [self, Inner = std::move(Inner)]() -> std::unique_ptr<IQueuedFileReader> {
        self->OpenOnce();
        return std::make_unique<TReader>(self, MakeQueuedFileReader(Inner));
    };
}

void TScanIndexSession::OpenOnce()
{
    const std::lock_guard lock(m_mutex);
    OpenLocked();
}

void TScanIndexSession::OpenLocked()
{
    if (m_opened || m_finished)
        return;
    m_opened = true;
    QString warning;
    m_index = TScanIndex::Open(m_path, m_key, warning, m_criteria);
    if (!warning.isEmpty())
        m_note = warning;
    if (!m_index)
        m_without = warning == ScanIndexBusyWarning() ? TWithout::Busy : TWithout::Unusable;
}

void TScanIndexSession::Seen(const QByteArray &Name) const
{
    if (const TIndexedFile *file = m_index ? m_index->Find(Name) : nullptr)
        std::atomic_ref<bool>(file->Seen).store(true, std::memory_order_relaxed);
}

const TIndexedFile *TScanIndexSession::Stored(const TItem &Item, QByteArrayView Name) const
{
    // The index's files do not change while the workers read (it is opened before the first
    // reader is made and let go after the last has gone): no lock.
    if (m_use != TScanIndexUse::Replay || !m_index)
        return nullptr;
    const TIndexedFile *file = m_index->Find(Name);
    return file && file->Stamp == StampOf(Item) ? file : nullptr;
}

bool TScanIndexSession::Known(const TItem &Item)
{
    if (m_use != TScanIndexUse::Replay)
        return false;
    OpenOnce();
    const TIndexedFile *stored = Stored(Item, NameBytes(Item.Path, m_knownName));
    if (!stored)
        return false;
    if (!stored->Reports.isEmpty()) {
        std::vector<TScanReport> reports;
        if (!KeptReports(stored->Reports, Item.Path, reports))
            return false; // a worker reads it
    }
    std::atomic_ref<bool>(stored->Seen).store(true, std::memory_order_relaxed);
    ++m_knownCount;
    const std::lock_guard lock(m_knownMutex);
    m_known.push_back(stored);
    return true;
}

void TScanIndexSession::Replay(const TItem &Item, const TPrivacyScanCallback &Record)
{
    const TIndexedFile *stored = nullptr;
    {
        const std::lock_guard lock(m_knownMutex);
        if (!m_known.empty()) {
            stored = m_known.front();
            m_known.pop_front();
        }
    }
    if (!stored)
        return;
    // The usual file: no records to decode.
    if (stored->Reports.isEmpty()) {
        bool cancel = false;
        Record(drScanning, Item.Path, nullptr, cancel, 0, QString());
        return;
    }
    std::vector<TScanReport> reports;
    // Known said yes to this very file, and what it checked does not change before Finish.
    if (KeptReports(stored->Reports, Item.Path, reports))
        Pass(reports, Record);
}

void TScanIndexSession::Keep(const TItem &Item, const QByteArray &Name, bool Whole, QByteArray Reports,
                             TWorkerShare &Share)
{
    if (!m_index)
        return;
    const bool trusted = Item.Stamp.ModifiedNs < m_trustBeforeNs && Item.Stamp.ChangedNs < m_trustBeforeNs;
    if (Whole && trusted)
        Share.Kept.push_back({Name, TIndexedFile{StampOf(Item), std::move(Reports)}});
    else if (m_index->Find(Name))
        Share.Kept.push_back({Name, std::nullopt}); // what was kept of it before no longer stands
    if (Share.Kept.size() >= kWorkerBatch)
        Write(Share);
}

void TScanIndexSession::Write(TWorkerShare &Share)
{
    const std::lock_guard lock(m_mutex);
    for (auto &[name, file] : Share.Kept) {
        if (!m_index || !m_index->Error().isEmpty())
            break;
        bool written = true;
        if (file) {
            written = m_index->Put(name, std::move(*file));
            if (written)
                ++m_counts.Kept;
        } else {
            written = m_index->Remove({name});
        }
        if (!written && m_note.isEmpty())
            m_note = m_index->Error();
    }
    Share.Kept.clear();
}

void TScanIndexSession::Merge(TWorkerShare &Share)
{
    Write(Share);
    const std::lock_guard lock(m_mutex);
    m_counts.Replayed += Share.Counts.Replayed;
    m_counts.Read += Share.Counts.Read;
}

void TScanIndexSession::Finish(const QList<TScanRoot> &Roots, bool Complete)
{
    if (m_opener.joinable())
        m_opener.join();
    const std::lock_guard lock(m_mutex);
    // A scan that read no file still tells the index which files are gone.
    if (Complete)
        OpenLocked();
    m_finished = true;
    if (!m_index)
        return;
    // The files indexed under the roots that this scan did not come across are gone (every
    // worker has merged by now, and the walk has ended).
    if (Complete) {
        std::vector<TCovered> roots;
        for (const TScanRoot &root : Roots)
            if (!root.Path.isEmpty())
                roots.emplace_back(EncodeFileName(QDir::cleanPath(QFileInfo(root.Path).absoluteFilePath())),
                                   root.Recursive);
        std::vector<QByteArray> gone;
        const TIndexedFiles &files = m_index->Files();
        for (qsizetype i = 0; i < files.Size(); ++i) {
            if (files.FileAt(i).Seen)
                continue;
            const QByteArrayView name = files.NameAt(i);
            for (const TCovered &root : roots)
                if (root.Covers(name)) {
                    gone.push_back(name.toByteArray());
                    break;
                }
        }
        m_index->Remove(gone);
    }
    m_counts.Replayed += m_knownCount.load();
    m_knownCount = 0;
    {
        const std::lock_guard knownLock(m_knownMutex);
        m_known.clear();
    }
    if (!m_index->Flush() && m_note.isEmpty())
        m_note = m_index->Error();
    m_index.reset(); // lets the index go for the next scan
}

QString TScanIndexSession::Note() const
{
    const std::lock_guard lock(m_mutex);
    return m_note;
}

TScanIndexSession::TWithout TScanIndexSession::Without() const
{
    const std::lock_guard lock(m_mutex);
    return m_without;
}

TScanIndexSession::TCounts TScanIndexSession::Counts() const
{
    const std::lock_guard lock(m_mutex);
    return m_counts;
}

} // namespace qv
