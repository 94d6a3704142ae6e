#include "core/Privacy/IndexedFileReader.h"

#include "core/Index/ScanIndex.h"
#include "core/Privacy/QueuedFileReader.h"
#include "core/Scan/ScanBudget.h"
#include "core/Scan/ScanReportRecords.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>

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

// Whether Name lies in what a full walk of Root covers: the root itself (a root that is a file),
// and below it (only directly in it when the walk does not recurse).
bool Covers(const QByteArray &Root, bool Recursive, const QByteArray &Name)
{
    if (Name == Root)
        return true;
    const QByteArray prefix = Root.endsWith('/') ? Root : Root + '/';
    if (!Name.startsWith(prefix))
        return false;
    return Recursive || Name.indexOf('/', prefix.size()) < 0;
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
        const QByteArray &stored = told.Reports;
        if (told.Stored) {
            std::vector<TScanReport> reports;
            bool decoded = true;
            try {
                reports = ReadScanReports(stored);
            } catch (const EScanReportRecord &) {
                decoded = false; // read the file instead, and keep what it gives now
            }
            if (decoded) {
                m_local.Seen.insert(name);
                ++m_local.SeenIndexed;
                ++m_local.Counts.Replayed;
                for (const TScanReport &r : reports) {
                    bool cancel = false;
                    Record(r.Status, r.Path, r.Item, cancel, r.Percent, r.Reason);
                    if (cancel)
                        return;
                }
                return;
            }
        }
        m_local.Seen.insert(name);
        if (m_session->Indexed(name))
            ++m_local.SeenIndexed;

        QByteArray records;
        bool keep = true;
        const TPrivacyScanCallback recordAndKeep = [&](TPrivacyScanStatus status, const QString &path,
                                                       const IPrivacyItemPtr &item, bool &cancel, int percent,
                                                       const QString &reason) {
            Record(status, path, item, cancel, percent, reason);
            if (cancel || TimedOut(status, reason))
                keep = false;
            if (keep)
                AppendScanReport(records, TScanReport{status, path, item, percent, reason});
        };
        m_inner->ReadFile(Item, SearchItems, recordAndKeep);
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
    struct TToldFile {
        QString Path;
        QByteArray Name;
        bool Stored = false;
        QByteArray Reports;
    };
    TToldFile Look(const TItem &Item)
    {
        TToldFile told{Item.Path, EncodeFileName(Item.Path), false, {}};
        told.Stored = m_session->Stored(Item, told.Name, told.Reports);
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

TScanIndexSession::~TScanIndexSession() = default;

TQueuedFileReaderFactory TScanIndexSession::Readers(TQueuedFileReaderFactory Inner,
                                                    const TSearchItems &SearchItems, bool Ocr)
{
    {
        const std::lock_guard lock(m_mutex);
        m_key = ScanIndexKey(SearchItems, Ocr);
        if (!m_trustBeforeNs)
            m_trustBeforeNs = NowNs() - kIndexTrustMarginNs;
    }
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
    m_index = TScanIndex::Open(m_path, m_key, warning);
    if (!warning.isEmpty())
        m_note = warning;
}

bool TScanIndexSession::Indexed(const QByteArray &Name) const
{
    return m_index && m_index->Find(Name);
}

bool TScanIndexSession::Stored(const TItem &Item, const QByteArray &Name, QByteArray &Reports)
{
    // The index's files do not change while the workers read (it is opened before the first
    // reader is made and let go after the last has gone): no lock.
    if (m_use != TScanIndexUse::Replay || !m_index)
        return false;
    const TIndexedFile *file = m_index->Find(Name);
    if (!file || file->Stamp != StampOf(Item))
        return false;
    Reports = file->Reports;
    return true;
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
    if (m_seen.isEmpty())
        m_seen.swap(Share.Seen);
    else
        m_seen.unite(Share.Seen);
    m_seenIndexed += Share.SeenIndexed;
    m_counts.Replayed += Share.Counts.Replayed;
    m_counts.Read += Share.Counts.Read;
}

void TScanIndexSession::Finish(const QList<TScanRoot> &Roots, bool Complete)
{
    const std::lock_guard lock(m_mutex);
    // A scan that read no file still tells the index which files are gone.
    if (Complete)
        OpenLocked();
    m_finished = true;
    if (!m_index)
        return;
    // Every file the index held was handed on again (the usual rescan): none is gone.
    if (Complete && m_seenIndexed < m_index->Size()) {
        std::vector<std::pair<QByteArray, bool>> roots;
        for (const TScanRoot &root : Roots)
            if (!root.Path.isEmpty())
                roots.emplace_back(EncodeFileName(QDir::cleanPath(QFileInfo(root.Path).absoluteFilePath())),
                                   root.Recursive);
        std::vector<QByteArray> gone;
        for (const QByteArray &name : m_index->Names()) {
            if (m_seen.contains(name))
                continue;
            for (const auto &[root, recursive] : roots)
                if (Covers(root, recursive, name)) {
                    gone.push_back(name);
                    break;
                }
        }
        m_index->Remove(gone);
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

TScanIndexSession::TCounts TScanIndexSession::Counts() const
{
    const std::lock_guard lock(m_mutex);
    return m_counts;
}

} // namespace qv
