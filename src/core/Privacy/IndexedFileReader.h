#pragma once
// One scan's use of the scan index: each worker's reader replays the stored reports of a file
// that has not changed since it was indexed, and reads every other file through the reader it
// wraps, keeping its reports for the next scan.

#include "core/Privacy/FileWalker.h"
#include "core/Privacy/KnownFileReports.h"

#include "core/Index/ScanIndex.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace qv {

// How a scan uses the index.
enum class TScanIndexUse {
    Replay,  // replay unchanged files, read the others and keep their reports
    Refresh, // read every file and keep its reports (a full rescan)
};

// A file is trusted as unchanged next time only when both its times lie at least this long before
// the scan that indexed it began: a change within a file system's time granularity (two seconds
// on the coarsest) must not hide behind the same times.
inline constexpr qint64 kIndexTrustMarginNs = 2'000'000'000;

// Made with std::make_shared (its readers hold on to it). As IKnownFileReports it lets a file
// phase on several threads pass an unchanged file's reports on without handing it to a worker.
class TScanIndexSession final : public IKnownFileReports,
                                public std::enable_shared_from_this<TScanIndexSession> {
public:
    // The index at IndexPath. ScanStartNs: when the scan began (when Readers is called, if 0),
    // against which a file's times are judged. The index is opened when Readers is called, on a
    // thread of its own, while the scan starts walking.
    explicit TScanIndexSession(QString IndexPath, TScanIndexUse Use = TScanIndexUse::Replay,
                               qint64 ScanStartNs = 0);
    ~TScanIndexSession() override;
    TScanIndexSession(const TScanIndexSession &) = delete;
    TScanIndexSession &operator=(const TScanIndexSession &) = delete;

    // The factory of the workers' readers of a scan for these criteria with this choice of
    // reading pictures (what the index is keyed by): each wraps a reader of Inner (in this
    // process when Inner is empty). Called once, when the scan starts; starts opening the index.
    TQueuedFileReaderFactory Readers(TQueuedFileReaderFactory Inner, const TSearchItems &SearchItems,
                                     bool Ocr);

    // The end of the file phase. Complete: every root was walked and every queued file handed to
    // its reader (no cancel, no failure of the scan); then the files indexed under the roots that
    // this scan did not queue are dropped. Writes what is waiting and lets the index go, so that
    // the next scan can use it.
    void Finish(const QList<TScanRoot> &Roots, bool Complete);

    // Whether the index holds Item unchanged (opening the index the first time); then Replay
    // passes its reports on. Known and Replay are each called on one thread at a time.
    bool Known(const TItem &Item) override;
    void Replay(const TItem &Item, const TPrivacyScanCallback &Record) override;

    // What the user should know: why the index was set aside or not used, or could not be written.
    // Empty when all went well.
    QString Note() const;

    // Whether the scan ran without the index, and why (what the home page says of the last scan).
    enum class TWithout {
        No,       // the index was used (or never needed: the scan queued no file)
        Busy,     // another scan was using it
        Unusable, // it could not be created or read
    };
    TWithout Without() const;

    struct TCounts {
        qint64 Replayed = 0; // files whose reports came from the index
        qint64 Read = 0;     // files read
        qint64 Kept = 0;     // files whose reports were kept for the next scan
    };
    TCounts Counts() const;

private:
    class TReader;
    friend class TReader;

    // Opens the index the first time (any thread; the second with m_mutex held).
    void OpenOnce();
    void OpenLocked();
    // What one worker's reader gathers on its own: its counts, and what it keeps until there is
    // a batch to write.
    struct TWorkerShare {
        TCounts Counts;
        std::vector<std::pair<QByteArray, std::optional<TIndexedFile>>> Kept; // none: drop it
    };
    static constexpr size_t kWorkerBatch = 512;

    // Marks the file of this name as come across, when the index holds it (no lock, as Stored).
    void Seen(const QByteArray &Name) const;
    // The stored file, unchanged since; null when there is none.
    const TIndexedFile *Stored(const TItem &Item, QByteArrayView Name) const;
    // Whole: the file ended normally; its reports are kept when its times can be trusted.
    void Keep(const TItem &Item, const QByteArray &Name, bool Whole, QByteArray Reports, TWorkerShare &Share);
    // Writes what Share keeps to the index.
    void Write(TWorkerShare &Share);
    // Takes in what a worker gathered, when its reader goes.
    void Merge(TWorkerShare &Share);

    const QString m_path;
    const TScanIndexUse m_use;
    qint64 m_trustBeforeNs = 0;
    QByteArray m_key;   // set by Readers, before any worker runs
    int m_criteria = 0; // how many criteria the key stands for

    std::thread m_opener; // opens the index (joined by Finish and the destructor)
    mutable std::mutex m_mutex;
    bool m_opened = false;
    bool m_finished = false;
    std::unique_ptr<TScanIndex> m_index;
    QString m_note;
    TWithout m_without = TWithout::No;
    TCounts m_counts;
    // The files Known said yes to, waiting for Replay (in queue order), and how many there were.
    std::mutex m_knownMutex;
    std::deque<const TIndexedFile *> m_known;
    std::atomic<qint64> m_knownCount{0};
    QByteArray m_knownName; // Known's name of the file, kept for the next one
};

} // namespace qv
