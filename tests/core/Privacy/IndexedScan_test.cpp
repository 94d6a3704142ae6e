// Rescans through the scan index: whatever changed in the tree between two scans, the reports of
// a rescan are those of a full scan of the same tree, and only unchanged files are replayed.

#include "ScanRecorder.h"
#include "TestSupport.h"

#include "core/Index/ScanIndex.h"
#include "core/Privacy/IndexedFileReader.h"
#include "core/Privacy/QueuedFileReader.h"
#include "core/Privacy/SandboxedFileReader.h"
#include "core/Privacy/ScanThread.h"
#include "core/Shell/Settings.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <random>
#include <signal.h>

using namespace qv;

namespace {

TPrivacySearchItem Item(TPrivacySearchItemType type, const QString &text)
{
    TPrivacySearchItem item;
    item.ItemType = type;
    item.setText(text);
    item.Enabled = true;
    return item;
}

qint64 NowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A scan start well after the files of the test were written, so that all of them may be trusted.
qint64 Later()
{
    return NowNs() + 60'000'000'000;
}

// Every report the client saw, in order, with every field a client can read.
QString Transcript(const QList<qvtest::Report> &reports)
{
    QString out;
    for (const qvtest::Report &r : reports) {
        out += QStringLiteral("%1|%2|%3|%4").arg(int(r.status)).arg(r.path).arg(r.percent).arg(r.reason);
        if (r.item)
            out += QStringLiteral("|%1|%2|%3|%4|%5|%6|%7|%8|%9")
                       .arg(r.item->Location(), r.item->LocationReal(), r.item->ArchiveName())
                       .arg(int(r.item->ItemType()))
                       .arg(r.item->Value())
                       .arg(int(r.item->Check()))
                       .arg(r.item->Ocr())
                       .arg(r.item->AllowOpen())
                       .arg(r.item->AllowShred());
        out += '\n';
    }
    return out;
}

// Sets a file's modification time back to what it was (its change time moves on regardless).
void SetModified(const QString &path, const struct timespec &mtime)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, mtime};
    ASSERT_EQ(::utimensat(AT_FDCWD, EncodeFileName(path).constData(), times, 0), 0);
}

struct timespec ModifiedOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(EncodeFileName(path).constData(), &st), 0);
    return st.st_mtim;
}

class IndexedScanTest : public qvtest::RealScanTest {
protected:
    void SetUp() override
    {
        qvtest::RealScanTest::SetUp();
        indexPath = root + "/cache/Quorvane/scan-index.sqlite";
        MakeTree();
    }

    // Five files: findings in a text file, in another beside a second criterion, in a zip
    // attached to a mail; a file without any; one that fails.
    void MakeTree()
    {
        QDir(root + "/t").removeRecursively();
        QString error;
        ASSERT_TRUE(TScanIndex::Clear(indexPath, error)) << qPrintable(error);
        Make("t/a.txt", "card 4111 1111 1111 1234\n");
        Make("t/b.txt", "card 0000 0000 0000 0000\n");
        Make("t/sub/c.log", "ssn 123-45-6789 and card 4111-1111-1111-1234\n");
        Make("t/bad.gz", "not gzip at all\n");
        QFile::copy(QStringLiteral(QV_FIXTURES_DIR "/mail/zip.eml"), root + "/t/sub/mail.eml");
        items = TSearchItems{Item(ptCreditCard, "1234"), Item(ptSocialSecurity, "6789")};
    }

    TPrivacyScanOptions Options(int threads) const
    {
        TPrivacyScanOptions o;
        o.Roots = QList<TScanRoot>{{root + "/t", true}};
        o.SearchItems = items;
        o.Threads = threads;
        o.Ocr = ocr;
        return o;
    }

    // A scan without the index: what every rescan must equal.
    QString FullScan(int threads = 1)
    {
        reports.clear();
        RunScan(Options(threads));
        return Transcript(reports);
    }

    // A scan through the index at indexPath.
    QString IndexedScan(int threads = 1, TScanIndexUse use = TScanIndexUse::Replay, qint64 start = Later())
    {
        reports.clear();
        TPrivacyScanOptions o = Options(threads);
        session = std::make_shared<TScanIndexSession>(indexPath, use, start);
        o.Index = session;
        RunScan(o);
        return Transcript(reports);
    }

    QStringList IndexedNames()
    {
        QString warning;
        std::unique_ptr<TScanIndex> index = TScanIndex::Open(indexPath, ScanIndexKey(items, ocr), warning);
        EXPECT_TRUE(index) << qPrintable(warning);
        EXPECT_TRUE(warning.isEmpty()) << qPrintable(warning);
        QStringList names;
        if (index)
            for (const QByteArray &n : index->Names())
                names << DecodeFileName(n).mid(root.size() + 1);
        names.sort();
        return names;
    }

    QString indexPath;
    TSearchItems items;
    bool ocr = true;
    std::shared_ptr<TScanIndexSession> session;
};

TEST_F(IndexedScanTest, AnUnchangedTreeIsReplayedAsAFullScanReadsIt)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        QFile::remove(indexPath);
        const QString full = FullScan(threads);
        ASSERT_NE(full.count(QStringLiteral("\n2|")), 0) << "the tree holds findings";
        EXPECT_EQ(IndexedScan(threads), full);
        EXPECT_EQ(session->Counts().Replayed, 0);
        EXPECT_EQ(session->Counts().Read, 5);
        EXPECT_EQ(session->Counts().Kept, 5);
        EXPECT_TRUE(session->Note().isEmpty()) << qPrintable(session->Note());
        const int files = LastScanFileCount();

        EXPECT_EQ(IndexedScan(threads), full);
        EXPECT_EQ(session->Counts().Replayed, 5);
        EXPECT_EQ(session->Counts().Read, 0);
        EXPECT_EQ(LastScanFileCount(), files);
    }
}

TEST_F(IndexedScanTest, CriteriaSetsTakenInTurnKeepEachTheirFiles)
{
    // Five sets of criteria; the first two hold findings in the tree.
    const std::vector<TSearchItems> sets = {
        items,
        {Item(ptCreditCard, "0000")},
        {Item(ptSocialSecurity, "1111")},
        {Item(ptCreditCard, "2222")},
        {Item(ptCreditCard, "3333"), Item(ptSocialSecurity, "4444")},
    };
    std::vector<QString> full;
    for (const TSearchItems &set : sets) {
        items = set;
        full.push_back(FullScan());
    }
    ASSERT_NE(full[0], full[1]);
    ASSERT_NE(full[1].count(QStringLiteral("\n2|")), 0) << "the second set finds something too";

    // Scans with the set numbered, and whether each must replay every file (else read every one).
    struct Step {
        int set;
        bool replayed;
    };
    const std::vector<Step> steps = {
        {0, false}, {1, false}, {0, true}, {1, true}, {0, true}, // two sets in turn keep both
        {2, false}, {3, false}, {1, true},                       // four keys: 0 used least recently
        {4, false},                                              // a fifth drops 0
        {0, false},                                              // read again, dropping 2
        {3, true},  {2, false},                                  // 3 was kept; 2 was dropped
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(QStringLiteral("step %1, set %2").arg(i).arg(steps[i].set).toStdString());
        items = sets[size_t(steps[i].set)];
        EXPECT_EQ(IndexedScan(), full[size_t(steps[i].set)]);
        EXPECT_EQ(session->Counts().Replayed, steps[i].replayed ? 5 : 0);
        EXPECT_EQ(session->Counts().Read, steps[i].replayed ? 0 : 5);
        EXPECT_TRUE(session->Note().isEmpty()) << qPrintable(session->Note());
        // Never more than the bound, and every key kept holds the whole tree.
        const TScanIndexStatus status = TScanIndex::Status(indexPath);
        EXPECT_LE(status.Keys.size(), size_t(kScanIndexKeys));
        EXPECT_EQ(status.Files, qint64(status.Keys.size()) * 5);
        ASSERT_FALSE(status.Keys.empty());
        EXPECT_EQ(status.Keys.front().Criteria, int(items.size()));
    }
    // A scan on several threads replays the kept sets alike.
    items = sets[3];
    const QString full4 = FullScan(4);
    EXPECT_EQ(IndexedScan(4), full4);
    EXPECT_EQ(session->Counts().Replayed, 5);
}

// Each change between two indexed scans; the rescan must print what a full scan prints and read
// exactly the files named.
struct TreeChange {
    const char *name;
    std::function<void()> change;
    int read; // files the rescan must read (the others are replayed)
};

TEST_F(IndexedScanTest, EveryKindOfChangeIsReadAgain)
{
    const auto path = [&](const char *rel) { return root + "/t/" + rel; };
    const std::vector<TreeChange> cases = {
        {"content changed, size and modification time kept",
         [&] {
             const struct timespec m = ModifiedOf(path("b.txt"));
             qvtest::WriteFile(path("b.txt"), "card 4111 1111 1111 1234\n");
             SetModified(path("b.txt"), m);
         },
         1},
        {"renamed", [&] { QFile::rename(path("a.txt"), path("renamed.txt")); }, 1},
        {"replaced by another file of the same name, size and time",
         [&] {
             const struct timespec m = ModifiedOf(path("a.txt"));
             qvtest::WriteFile(path("new.tmp"), "card 4111 1111 1111 9999\n");
             SetModified(path("new.tmp"), m);
             ASSERT_EQ(::rename(qPrintable(path("new.tmp")), qPrintable(path("a.txt"))), 0);
         },
         1},
        {"hard link", [&] { ASSERT_EQ(::link(qPrintable(path("a.txt")), qPrintable(path("link.txt"))), 0); },
         2},
        {"touched only",
         [&] { ASSERT_EQ(::utimensat(AT_FDCWD, qPrintable(path("sub/c.log")), nullptr, 0), 0); }, 1},
        {"added", [&] { Make("t/sub/new.txt", "4111 1111 1111 1234\n"); }, 1},
        {"removed", [&] { QFile::remove(path("sub/mail.eml")); }, 0},
        {"criteria changed", [&] { items[0].setText("9999"); }, 5},
    };
    // One thread replays in the worker's reader; several pass the unchanged files on without a
    // worker.
    for (const int threads : {1, 4})
        for (const TreeChange &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            MakeTree();
            items = TSearchItems{Item(ptCreditCard, "1234"), Item(ptSocialSecurity, "6789")};
            IndexedScan(threads);
            c.change();
            const QString full = FullScan();
            const int files = LastScanFileCount();
            EXPECT_EQ(IndexedScan(threads), full);
            EXPECT_EQ(session->Counts().Read, c.read);
            EXPECT_EQ(session->Counts().Replayed, files - c.read);
            // And the index now stands for the tree as it is: a third scan reads nothing.
            EXPECT_EQ(IndexedScan(threads), full);
            EXPECT_EQ(session->Counts().Read, 0);
        }
}

TEST_F(IndexedScanTest, RemovedFilesLeaveTheIndexAfterAFullWalk)
{
    IndexedScan();
    EXPECT_EQ(IndexedNames(),
              (QStringList{"t/a.txt", "t/b.txt", "t/bad.gz", "t/sub/c.log", "t/sub/mail.eml"}));
    QFile::remove(root + "/t/a.txt");
    ASSERT_TRUE(QDir(root + "/t/sub").removeRecursively());
    IndexedScan();
    EXPECT_EQ(IndexedNames(), (QStringList{"t/b.txt", "t/bad.gz"}));

    // A scan of another root leaves the files of this one where they are.
    Make("u/x.txt", "4111 1111 1111 1234\n");
    TPrivacyScanOptions o = Options(1);
    o.Roots = QList<TScanRoot>{{root + "/u", true}};
    o.Index = std::make_shared<TScanIndexSession>(indexPath, TScanIndexUse::Replay, Later());
    RunScan(o);
    EXPECT_EQ(IndexedNames(), (QStringList{"t/b.txt", "t/bad.gz", "u/x.txt"}));
}

TEST_F(IndexedScanTest, FilesAsNewAsTheScanAreNotTrustedNextTime)
{
    // The files were written just now: a scan starting now keeps none of them.
    const QString full = FullScan();
    EXPECT_EQ(IndexedScan(1, TScanIndexUse::Replay, NowNs()), full);
    EXPECT_EQ(session->Counts().Kept, 0);
    EXPECT_EQ(IndexedScan(1, TScanIndexUse::Replay, NowNs()), full);
    EXPECT_EQ(session->Counts().Replayed, 0);
}

TEST_F(IndexedScanTest, AFullRescanReadsEverythingAndRefreshesTheIndex)
{
    IndexedScan();
    const QString full = FullScan();
    EXPECT_EQ(IndexedScan(1, TScanIndexUse::Refresh), full);
    EXPECT_EQ(session->Counts().Read, 5);
    EXPECT_EQ(session->Counts().Kept, 5);
    EXPECT_EQ(IndexedScan(), full);
    EXPECT_EQ(session->Counts().Replayed, 5);
}

TEST_F(IndexedScanTest, ACancelledScanDropsNothing)
{
    IndexedScan();
    QFile::remove(root + "/t/b.txt");
    TPrivacyScanOptions o = Options(1);
    o.Index = std::make_shared<TScanIndexSession>(indexPath, TScanIndexUse::Replay, Later());
    // Cancelled in the walk (whose answers are all in before any file is read).
    const QString sub = root + "/t/sub";
    reports.clear();
    RunScan(o,
            [&](const qvtest::Report &r, bool &cancel) { cancel = r.status == drScanning && r.path == sub; });
    ASSERT_EQ(Of(drFound).size(), 0u) << qPrintable(Transcript(reports));
    o = {};
    // The walk of a cancelled scan is not taken as the tree: b.txt stays until a whole scan.
    EXPECT_TRUE(IndexedNames().contains("t/b.txt"));
    const QString full = FullScan();
    EXPECT_EQ(IndexedScan(), full);
    EXPECT_FALSE(IndexedNames().contains("t/b.txt"));
}

// A reader that passes on one finding-free report and then the answers the test gives.
class OneReportReader final : public IQueuedFileReader {
public:
    void ReadFile(const TItem &item, const TSearchItems &, const TPrivacyScanCallback &record) override
    {
        bool cancel = false;
        record(drSkipped, item.Path + "/member.txt", nullptr, cancel, 0, "Passed over");
    }
};

TEST_F(IndexedScanTest, AFileWhoseReportWasAnsweredWithCancelIsNotKept)
{
    const QString file = root + "/t/a.txt";
    struct stat st {};
    ASSERT_EQ(::stat(qPrintable(file), &st), 0);
    TItem queued;
    queued.Path = file;
    queued.Device = st.st_dev;
    queued.Inode = st.st_ino;
    queued.Stamp = FileStampOf(st);
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled);
        auto s = std::make_shared<TScanIndexSession>(indexPath, TScanIndexUse::Replay, Later());
        int seen = 0;
        {
            // A worker's reader gives what it kept to the index when it goes, before the end.
            const std::unique_ptr<IQueuedFileReader> reader =
                s->Readers([] { return std::make_unique<OneReportReader>(); }, items, true)();
            reader->ReadFile(queued, items,
                             [&](TPrivacyScanStatus, const QString &, const IPrivacyItemPtr &, bool &cancel, int,
                                 const QString &) {
                                 ++seen;
                                 cancel = cancelled;
                             });
        }
        EXPECT_EQ(seen, 1);
        s->Finish({}, false);
        EXPECT_EQ(IndexedNames().contains("t/a.txt"), !cancelled);
    }
}

TEST_F(IndexedScanTest, ASecondScanWhileTheIndexIsInUseRunsWithoutItAndSaysSo)
{
    const QString full = FullScan();
    QString warning;
    // Another scan (here: this test) holds the index.
    std::unique_ptr<TScanIndex> holder = TScanIndex::Open(indexPath, ScanIndexKey(items, true), warning);
    ASSERT_TRUE(holder) << qPrintable(warning);
    EXPECT_EQ(IndexedScan(), full);
    EXPECT_EQ(session->Note(), "Another scan is using the scan index; this scan reads every file without it");
    EXPECT_EQ(session->Counts().Read, 5);
    EXPECT_EQ(session->Counts().Kept, 0);
    holder.reset();
    EXPECT_EQ(IndexedNames(), QStringList());
}

// The settings remember whether the last scan ran without the index it asked for, and why (the
// home page says so): each way a scan can end up with or without it.
TEST_F(IndexedScanTest, TheSettingsSayWhetherTheLastScanRanWithoutTheIndex)
{
    const QString value = QString::fromLatin1(kScanWithoutIndexValue);
    const auto recorded = [&] { return RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(), value); };
    const QString full = FullScan();
    const QString cacheFolder = QFileInfo(indexPath).absolutePath();
    struct Case {
        const char *name;
        std::function<std::unique_ptr<TScanIndex>()> before; // what it holds stays held during the scan
        bool withIndex;
        int expected;
    };
    const std::vector<Case> cases = {
        {"another scan holds the index",
         [&] {
             QString warning;
             std::unique_ptr<TScanIndex> holder =
                 TScanIndex::Open(indexPath, ScanIndexKey(items, true), warning);
             EXPECT_TRUE(holder) << qPrintable(warning);
             return holder;
         },
         true, int(TScanIndexSession::TWithout::Busy)},
        {"the index is free", [] { return std::unique_ptr<TScanIndex>(); }, true, 0},
        {"its folder cannot be made",
         [&] {
             QDir(cacheFolder).removeRecursively();
             qvtest::WriteFile(cacheFolder, "a file where the folder should be\n");
             return std::unique_ptr<TScanIndex>();
         },
         true, int(TScanIndexSession::TWithout::Unusable)},
        {"a scan that asks for no index", [] { return std::unique_ptr<TScanIndex>(); }, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the other answer, so that the value is seen to be written.
        ASSERT_TRUE(RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), value, c.expected ? 0 : 5));
        const std::unique_ptr<TScanIndex> held = c.before();
        EXPECT_EQ(c.withIndex ? IndexedScan() : FullScan(), full);
        EXPECT_EQ(recorded(), c.expected);
    }
    QFile::remove(cacheFolder);
}

// A reader that fails the scan itself (an exception out of it) at the file named.
class ThrowingReader final : public IQueuedFileReader {
public:
    explicit ThrowingReader(QString at) : m_at(std::move(at)) {}
    void ReadFile(const TItem &item, const TSearchItems &searchItems,
                  const TPrivacyScanCallback &record) override
    {
        if (item.Path.endsWith(m_at))
            throw std::runtime_error("reader broke");
        m_inner->ReadFile(item, searchItems, record);
    }

private:
    QString m_at;
    std::unique_ptr<IQueuedFileReader> m_inner = MakeInProcessFileReader();
};

TEST_F(IndexedScanTest, AScanErrorKeepsWhatWasReadWholeAndDropsNothing)
{
    IndexedScan();
    QFile::remove(root + "/t/b.txt");
    TPrivacyScanOptions o = Options(1);
    o.Readers = [] { return std::make_unique<ThrowingReader>("sub/c.log"); };
    session = std::make_shared<TScanIndexSession>(indexPath, TScanIndexUse::Refresh, Later());
    o.Index = session;
    RunScan(o);
    ASSERT_EQ(Of(drScanError).size(), 1);
    o = {};
    session.reset(); // the scan's share of the index goes with it
    // b.txt stays indexed (the walk was not followed by a whole file phase); c.log keeps what
    // the first scan stored; the next scan equals a full one.
    EXPECT_TRUE(IndexedNames().contains("t/b.txt"));
    const QString full = FullScan();
    EXPECT_EQ(IndexedScan(), full);
    EXPECT_EQ(IndexedNames(), (QStringList{"t/a.txt", "t/bad.gz", "t/sub/c.log", "t/sub/mail.eml"}));
}

// A scan killed at any moment, in the middle of writing the index too, leaves an index that opens
// as it is and whose rescan equals a full scan.
TEST_F(IndexedScanTest, AScanKilledAtAnyMomentLeavesAnIndexThatNeverHidesAChange)
{
    ASSERT_TRUE(QDir(root + "/t").removeRecursively());
    ASSERT_TRUE(QDir().mkpath(root + "/t"));
    items = TSearchItems{Item(ptCreditCard, "1234")};
    ocr = false;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayMs(20, 1500);
    for (int trial = 0; trial < 6; ++trial) {
        const int delay = delayMs(random);
        SCOPED_TRACE(testing::Message() << "killed after " << delay << " ms");
        QProcess rescanner;
        rescanner.start(qvtest::BinPath("qv_helper_index_rescanner"), {root + "/t", indexPath});
        ASSERT_TRUE(rescanner.waitForStarted());
        QThread::msleep(delay);
        ASSERT_EQ(::kill(pid_t(rescanner.processId()), SIGKILL), 0);
        ASSERT_TRUE(rescanner.waitForFinished());
        EXPECT_EQ(rescanner.exitStatus(), QProcess::CrashExit)
            << rescanner.readAllStandardError().constData();

        IndexedNames(); // opens without a warning: not damaged
        const QString full = FullScan(2);
        EXPECT_EQ(IndexedScan(2), full);
        EXPECT_TRUE(session->Note().isEmpty()) << qPrintable(session->Note());
    }
}

// A rescan in which every file is unchanged starts no reader process: the reader program given
// here would leave a mark and fail the scan.
TEST_F(IndexedScanTest, ARescanOfAnUnchangedTreeStartsNoReaderProcess)
{
    const QString mark = root + "/reader-started";
    const QString program = root + "/marking-reader";
    qvtest::WriteFile(program, QByteArray("#!/bin/sh\ntouch '") + mark.toUtf8() + "'\nexit 1\n");
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        QFile::remove(indexPath);
        const QString full = FullScan(threads);
        IndexedScan(threads);
        ASSERT_EQ(session->Counts().Kept, 5);

        reports.clear();
        TPrivacyScanOptions o = Options(threads);
        TSandboxOptions sandbox;
        sandbox.Program = program;
        o.Readers = SandboxedFileReaders(sandbox);
        session = std::make_shared<TScanIndexSession>(indexPath, TScanIndexUse::Replay, Later());
        o.Index = session;
        RunScan(o);
        EXPECT_EQ(Transcript(reports), full);
        EXPECT_EQ(session->Counts().Replayed, 5);
        EXPECT_FALSE(QFile::exists(mark));
    }
    // The mark does show a reader that was started: a scan that reads a file leaves it.
    reports.clear();
    TPrivacyScanOptions o = Options(4);
    TSandboxOptions sandbox;
    sandbox.Program = program;
    o.Readers = SandboxedFileReaders(sandbox);
    RunScan(o);
    EXPECT_TRUE(QFile::exists(mark));
}

// The usual file (no number, nothing failed) keeps no bytes in the index; a file whose kept
// reports do not decode is read again, on one thread or several, and kept anew.
TEST_F(IndexedScanTest, KeptReportsThatDoNotDecodeAreReadAgain)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        QFile::remove(indexPath);
        const QString full = FullScan(threads);
        IndexedScan(threads);
        const QByteArray a = EncodeFileName(QString(root + "/t/a.txt"));
        {
            QString warning;
            std::unique_ptr<TScanIndex> index =
                TScanIndex::Open(indexPath, ScanIndexKey(items, ocr), warning);
            ASSERT_TRUE(index) << qPrintable(warning);
            ASSERT_TRUE(index->Find(a));
            EXPECT_FALSE(index->Find(a)->Reports.isEmpty()) << "a.txt holds a number";
            const TIndexedFile *b = index->Find(EncodeFileName(QString(root + "/t/b.txt")));
            ASSERT_TRUE(b);
            EXPECT_TRUE(b->Reports.isEmpty());
            const TIndexedStamp stamp = index->Find(a)->Stamp;
            ASSERT_TRUE(index->Put(a, TIndexedFile{stamp, QByteArray("R\x02\xff\xff\xff\xff")}));
            const QByteArray c = EncodeFileName(QString(root + "/t/sub/c.log"));
            ASSERT_TRUE(index->Find(c));
            ASSERT_TRUE(index->Put(c, TIndexedFile{index->Find(c)->Stamp, QByteArray("not a mark")}));
        }
        EXPECT_EQ(IndexedScan(threads), full);
        EXPECT_EQ(session->Counts().Read, 2);
        EXPECT_EQ(session->Counts().Replayed, 3);
        EXPECT_EQ(session->Counts().Kept, 2);
        EXPECT_EQ(IndexedScan(threads), full);
        EXPECT_EQ(session->Counts().Read, 0);
    }
}

} // namespace
