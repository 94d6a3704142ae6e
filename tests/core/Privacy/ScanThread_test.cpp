// The scan thread: reports crossing to the starting thread in order while the scan goes on,
// cancelling, a second start, the ignore list on the way, and the error end.

#include "FakeHandler.h"
#include "PdfWriter.h"
#include "ScanRecorder.h"
#include "TestSupport.h"

#include "core/Common/LangText.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/IgnoreList.h"
#include "core/Privacy/SandboxedFileReader.h"
#include "core/Privacy/ScanThread.h"
#include "core/Shell/Settings.h"
#include "platform/DateTime.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using qvtest::Criterion;
using qvtest::FakeHandler;

namespace {

using qvtest::Report;

class ScanThreadTest : public ::testing::Test, public qvtest::ScanRecorder {
protected:
    void SetUp() override
    {
        // An invalid temporary folder has an empty path, and the paths built from root would then
        // begin at the top of the real file system.
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        savedDataFolder = UserDataFolder();
        SetUserDataFolder(root + QStringLiteral("/data"));
        // Must follow the change of folder: a list still in memory would belong to the previous
        // data folder.
        ForgetIgnoreList();
        RegisterExtensions({QStringLiteral(".txt"), QStringLiteral(".log")}, txt);
    }
    void TearDown() override
    {
        // RunScan returns early, without waiting for the thread, when its assertion fails. Waiting
        // here keeps the thread from outliving the handler, the table and the folder, which are
        // destroyed after TearDown.
        WaitForScanThreadEnd();
        ForgetIgnoreList();
        SetUserDataFolder(savedDataFolder);
    }

    void Make(const QString &rel, const QByteArray &data) { qvtest::WriteFile(root + "/tree/" + rel, data); }

    TPrivacyScanOptions Options(const QStringList &criteria = {QStringLiteral("4321")})
    {
        TPrivacyScanOptions o;
        o.Roots = QList<TScanRoot>{{root + QStringLiteral("/tree"), true}};
        TSearchItems items;
        for (const QString &c : criteria)
            items.append(Criterion(c));
        o.SearchItems = items;
        // The fake handlers exist only in this program.
        o.Readers = InProcessFileReaders();
        return o;
    }

    QTemporaryDir tmp;
    QString root;
    QString savedDataFolder;
    // As a member it exists before SetUp registers the fake and goes away after TearDown, so the
    // registrations stay inside its scope.
    TScopedHandlerTable table;
    std::shared_ptr<FakeHandler> txt = std::make_shared<FakeHandler>();
};

TEST_F(ScanThreadTest, EveryReportReachesTheStartingThreadInOrder)
{
    Make("a.txt", "card 4321 and again 4321");
    Make("sub/b.log", "nothing here");
    Make("sub/c.doc", "4321"); // no handler
    RunScan(Options());
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports.first().status, drStarted);
    EXPECT_EQ(reports.first().percent, 0);
    // drStarted is delivered before the scan counts as running, which is why the loop below leaves
    // out the first report as well as the last.
    EXPECT_FALSE(reports.first().running);
    EXPECT_EQ(reports.last().status, drFinished);
    EXPECT_EQ(reports.last().path, QString());
    EXPECT_EQ(reports.last().percent, 100);
    EXPECT_FALSE(reports.last().running); // cleared before the client sees drFinished
    EXPECT_FALSE(ScanRunning());
    for (qsizetype i = 0; i < reports.size(); ++i) {
        EXPECT_TRUE(reports[i].onStartingThread) << i;
        if (i > 0 && i + 1 < reports.size()) {
            EXPECT_TRUE(reports[i].running) << i;
        }
    }
    // One report per match, not per file: a.txt holds the number twice, while c.doc holds it too
    // but has no handler.
    EXPECT_EQ(Of(drFound).size(), 2);
    EXPECT_EQ(Of(drFound).first().item->Location(), root + "/tree/a.txt");
    EXPECT_EQ(Of(drFinished).size(), 1);
    // A file counts once it was scanned, with or without a finding: a.txt and b.log.
    EXPECT_EQ(LastScanFileCount(), 2);
    EXPECT_EQ(txt->finalized, 2); // once per registered extension
}

TEST_F(ScanThreadTest, TheScanGoesOnWhileAReportIsHandled)
{
    for (int i = 0; i < 20; ++i)
        Make(QStringLiteral("f%1.txt").arg(i), "4321");
    bool allReadMeanwhile = false;
    RunScan(Options(), [&](const Report &r, bool &) {
        // The recorder appends a report before it calls the hook, so the size is 1 exactly while
        // the first finding is handled. Later findings return at once.
        if (r.status != drFound || Of(drFound).size() != 1)
            return;
        // While the client is busy with the first finding, the scan reads the other files.
        for (int waited = 0; waited < 5000 && !allReadMeanwhile; waited += 10) {
            // Sleeping blocks this thread's event loop, so no further report can be handled
            // meanwhile. If the scan waited for the client after each report, the count would stay
            // below 20 and the loop would give up after 500 rounds of 10 ms.
            QThread::msleep(10);
            allReadMeanwhile = txt->callbacksReturned >= 20;
        }
    });
    EXPECT_TRUE(allReadMeanwhile);
    // Every report still arrives, each file's finding after its drScanning.
    ASSERT_EQ(Of(drFound).size(), 20);
    // The check on the direct predecessor works because each file holds a single match; a second
    // one would follow the first finding instead.
    for (qsizetype i = 1; i < reports.size(); ++i) {
        if (reports[i].status == drFound) {
            EXPECT_EQ(reports[i - 1].status, drScanning) << i;
            EXPECT_EQ(reports[i - 1].path, reports[i].item->Location()) << i;
        }
    }
}

TEST_F(ScanThreadTest, CancelAtStartSendsCancelledAndStartsNothing)
{
    Make("a.txt", "4321");
    RunScan(Options(), [](const Report &r, bool &cancel) { cancel = r.status == drStarted; });
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].status, drCancelled);
    EXPECT_EQ(reports[1].percent, 100);
    EXPECT_EQ(reports[1].path, QString());
    EXPECT_FALSE(ScanRunning());
    EXPECT_TRUE(txt->checked.isEmpty());
    // The handlers are finalized only by a scan that really started; compare the error end, where
    // both registrations are finalized.
    EXPECT_EQ(txt->finalized, 0);
}

TEST_F(ScanThreadTest, CancelDuringTheWalkScansNoFile)
{
    for (int i = 0; i < 5; ++i)
        Make(QStringLiteral("d%1/f.txt").arg(i), "4321");
    qvtest::WriteFile(root + "/single.txt", "4321");
    TPrivacyScanOptions o = Options();
    // A root that is itself a file lies outside the walked tree, so this also shows that a
    // cancelled walk leaves such files unread.
    o.Roots->append({root + "/single.txt", true});
    RunScan(o, [](const Report &r, bool &cancel) { cancel = r.status == drScanning; });
    // No file is read once the walk's reports have been answered with cancel, and nothing but
    // the end follows the cancel.
    EXPECT_TRUE(txt->checked.isEmpty());
    EXPECT_TRUE(Of(drFound).isEmpty());
    ASSERT_EQ(Of(drScanning).size(), 1);
    EXPECT_TRUE(Of(drScanning)[0].path.startsWith(root + "/tree/d"));
    // drStarted, one drScanning and the end. A cancel after the start ends with drFinished, while
    // drCancelled answers a cancel at drStarted.
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports.last().status, drFinished);
    EXPECT_EQ(reports.last().percent, 100);
    EXPECT_EQ(LastScanFileCount(), 0);
}

// With several threads the workers read files while the walk still lists; a cancel answered
// at a folder's report leaves every file queued after that report unread, passes on no report of
// any file, and the scan ends with nothing but drFinished after it.
TEST_F(ScanThreadTest, ACancelDuringAParallelWalkReadsNothingQueuedAfterIt)
{
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 3; ++j)
            Make(QStringLiteral("d%1/e%2/f.txt").arg(i).arg(j), "4321");
    // The order the walk meets the folders in, from a walk on one thread.
    TPrivacyScanOptions o = Options();
    o.Threads = 1;
    RunScan(o);
    QStringList folders;
    for (const Report &r : Of(drScanning))
        if (!r.path.endsWith(QLatin1String(".txt")))
            folders << r.path;
    ASSERT_EQ(folders.size(), 60 * 4);
    for (int threads : {2, 8}) {
        for (qsizetype at : {qsizetype(1), folders.size() / 2, folders.size() - 1}) {
            reports.clear();
            {
                QMutexLocker lock(&txt->mutex);
                txt->checked.clear();
            }
            o.Threads = threads;
            const QString cancelAt = folders[at];
            RunScan(o, [&](const Report &r, bool &cancel) { cancel = r.path == cancelAt; });
            // Read at most: the files of the folders the walk had entered before it.
            const QStringList before = folders.mid(0, at);
            QStringList checked;
            {
                QMutexLocker lock(&txt->mutex);
                checked = txt->checked;
            }
            for (const QString &file : checked) {
                const QString folder = QFileInfo(file).path();
                EXPECT_TRUE(before.contains(folder))
                    << file.toStdString() << " read after a cancel at " << cancelAt.toStdString() << ", "
                    << threads << " threads";
            }
            EXPECT_TRUE(Of(drFound).isEmpty());
            ASSERT_GE(reports.size(), 2);
            EXPECT_EQ(reports[reports.size() - 2].path, cancelAt);
            EXPECT_EQ(reports.last().status, drFinished);
            EXPECT_EQ(LastScanFileCount(), 0);
            WaitForScanThreadEnd();
        }
    }
}

// While the walk still lists, the workers read far past the first files: here the client holds
// on to the report of a folder that the walk meets after 300 queued files, so the walk cannot
// end (and the reports of those files cannot be passed on) until it returns; meanwhile the
// workers read many more files than a window of sixteen each, and the reports are whole after.
TEST_F(ScanThreadTest, WhileTheWalkListsTheWorkersReadFarPastTheFirstFiles)
{
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i)
        Make(QStringLiteral("first/f%1.txt").arg(i), "4321");
    qvtest::WriteFile(root + "/second/inner/g.txt", "4321");
    TPrivacyScanOptions o = Options();
    o.Roots = QList<TScanRoot>{{root + "/tree/first", true}, {root + "/second", true}};
    o.Threads = 2;
    const QString held = root + "/second/inner";
    qsizetype readWhileHeld = -1;
    RunScan(o, [&](const Report &r, bool &) {
        if (r.status != drScanning || r.path != held)
            return;
        // Waits (20 s at most, a guard, not a measure) until the workers have read 100 files.
        for (int i = 0; i < 4000; ++i) {
            {
                QMutexLocker lock(&txt->mutex);
                readWhileHeld = txt->checked.size();
            }
            if (readWhileHeld >= 100)
                break;
            QThread::msleep(5);
        }
    });
    EXPECT_GE(readWhileHeld, 100) << "the workers stopped at the first files while the walk listed";
    EXPECT_EQ(Of(drFound).size(), kFiles + 1);
    EXPECT_EQ(reports.last().status, drFinished);
    EXPECT_EQ(LastScanFileCount(), kFiles + 1);
}

TEST_F(ScanThreadTest, CancelDuringTheFilePhaseLetsTheCurrentFileFinish)
{
    Make("a.txt", "4321 4321 4321");
    Make("b.txt", "4321");
    Make("c.txt", "4321");
    bool cancelNow = false;
    RunScan(Options(), [&](const Report &r, bool &cancel) {
        // Once the first finding has set the flag it stays set, so every later report is answered
        // with cancel too.
        cancelNow = cancelNow || r.status == drFound;
        cancel = cancelNow;
    });
    // The file in progress is matched to its end: all of its findings arrive; the files after it
    // (which the scan may have read ahead) show nothing.
    QSet<QString> scanned; // the queue's drScanning and the handler's own name the same file
    for (const Report &r : Of(drScanning))
        scanned.insert(r.path);
    ASSERT_EQ(scanned.size(), 1);
    const QString first = Of(drScanning).first().path;
    // Which file comes first is not fixed, so the expected count is taken from its content: three
    // for a.txt, one for b.txt or c.txt.
    const QByteArray content = qvtest::ReadFile(first);
    EXPECT_EQ(Of(drFound).size(), content.count("4321"));
    for (const Report &r : Of(drFound))
        EXPECT_EQ(r.item->Location(), first);
    EXPECT_EQ(reports.last().status, drFinished);
    EXPECT_EQ(LastScanFileCount(), 1);
}

TEST_F(ScanThreadTest, ASecondStartWhileOneRunsDoesNothing)
{
    Make("a.txt", "4321");
    int secondCalls = 0;
    bool tried = false;
    RunScan(Options(), [&](const Report &r, bool &) {
        // The attempt waits for drScanning because ScanRunning() is still false during drStarted.
        // The flag limits it to one try.
        if (r.status == drScanning && !tried) {
            tried = true;
            EXPECT_TRUE(ScanRunning());
            StartPrivacyScan([&](TPrivacyScanStatus, const QString &, const IPrivacyItemPtr &, bool &,
                                 int, const QString &) { ++secondCalls; },
                             Options());
        }
    });
    EXPECT_TRUE(tried);
    // The refused client hears nothing at all, not even drCancelled.
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(txt->checked.size(), 1);
    // After drFinished a new scan starts.
    reports.clear();
    RunScan(Options());
    EXPECT_EQ(Of(drFound).size(), 1);
    EXPECT_EQ(txt->checked.size(), 2);
}

TEST_F(ScanThreadTest, IgnoredFindingsNeverReachTheClient)
{
    Make("a.txt", "4321");
    Make("b.txt", "4321");
    // The finding is built by hand before any scan, so the entry has to match by location and
    // value, not by object.
    AddToIgnoreList(*qvtest::MakeFinding(root + "/tree/a.txt", QStringLiteral("4321")));
    RunScan(Options());
    ASSERT_EQ(Of(drFound).size(), 1);
    EXPECT_EQ(Of(drFound).first().item->Location(), root + "/tree/b.txt");
    // In a later run (the list read again from its file) too.
    ForgetIgnoreList();
    reports.clear();
    RunScan(Options());
    ASSERT_EQ(Of(drFound).size(), 1);
    EXPECT_EQ(Of(drFound).first().item->Location(), root + "/tree/b.txt");
}

TEST_F(ScanThreadTest, AFindingIgnoredDuringTheScanIsDroppedFromThenOn)
{
    Make("a.txt", "4321 4321 4321");
    RunScan(Options(), [](const Report &r, bool &) {
        if (r.status == drFound)
            AddToIgnoreList(*r.item);
    });
    // The scan may have matched all three before the client handles the first, so findings already
    // on their way have to be checked against the list as well.
    EXPECT_EQ(Of(drFound).size(), 1);
    // The key is location, value and "0" joined without separators, ending in "a.txt43210" here.
    // The three matches share it, so one entry covers them.
    EXPECT_EQ(IgnoreListKeys(), QStringList{root + "/tree/a.txt" + "4321" + "0"});
}

TEST_F(ScanThreadTest, AHandlerFailureEndsTheScanWithTheErrorReport)
{
    Make("a.txt", "4321");
    txt->throwOnCheck = true;
    RunScan(Options());
    ASSERT_EQ(Of(drScanError).size(), 1);
    EXPECT_EQ(Of(drScanError).first().reason, QStringLiteral("handler exploded"));
    EXPECT_TRUE(Of(drScanError).first().path.isEmpty());
    ASSERT_EQ(Of(drFinished).size(), 1);
    // Guards the index size() - 2 below.
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports[reports.size() - 2].status, drScanError);
    EXPECT_EQ(reports.last().status, drFinished);
    EXPECT_TRUE(reports.last().path.isEmpty());
    EXPECT_TRUE(reports.last().reason.isEmpty());
    // An end after an error keeps percent at 0, unlike the 100 of a completed or cancelled scan.
    EXPECT_EQ(reports.last().percent, 0);
    EXPECT_FALSE(ScanRunning());
    EXPECT_EQ(txt->finalized, 2); // the handlers are finalized all the same
}

TEST_F(ScanThreadTest, RootsThatAreFilesOrMissingOrSpecial)
{
    Make("one.txt", "4321");
    Make("two.txt", "4321");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/tree/fifo.txt").constData(), 0600), 0);
    TPrivacyScanOptions o = Options();
    o.Roots = QList<TScanRoot>{{root + "/tree/one.txt", true},
                               {root + "/missing", true},
                               {root + "/tree/fifo.txt", true},
                               {root + "/tree/../tree/two.txt", true}};
    RunScan(o);
    // The workers may hand the two files to the handler in either order; the reports still come
    // in the order of the roots.
    QStringList checked = txt->checked;
    checked.sort();
    EXPECT_EQ(checked, (QStringList{root + "/tree/one.txt", root + "/tree/two.txt"}));
    ASSERT_EQ(Of(drFound).size(), 2);
    EXPECT_EQ(Of(drFound).at(0).item->Location(), root + "/tree/one.txt");
    EXPECT_EQ(Of(drFound).at(1).item->Location(), root + "/tree/two.txt");
}

TEST_F(ScanThreadTest, AFifoInTheTreeDoesNotHangTheScan)
{
    Make("a.txt", "4321");
    // Here the walk itself comes across the FIFO, instead of being given it as a root. A scan that
    // opened it would hang until the recorder's timeout.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/tree/x.txt").constData(), 0600), 0);
    RunScan(Options());
    EXPECT_EQ(txt->checked, QStringList{root + "/tree/a.txt"});
    EXPECT_EQ(reports.last().status, drFinished);
}

TEST_F(ScanThreadTest, WalkPercentagesFollowTheRoots)
{
    for (const char *r : {"r0/sub/a.txt", "r1/sub/a.txt", "r2/sub/a.txt", "r3/sub/a.txt"})
        Make(QString::fromLatin1(r), "x");
    TPrivacyScanOptions o = Options();
    // An empty list to append to; leaving Roots unset would mean the default folders.
    o.Roots = QList<TScanRoot>{};
    for (int i = 0; i < 4; ++i)
        o.Roots->append({root + QStringLiteral("/tree/r%1").arg(i), true});
    RunScan(o);
    QList<int> walk;
    for (const Report &r : Of(drScanning))
        if (r.path.endsWith("/sub"))
            walk.append(r.percent);
    EXPECT_EQ(walk, (QList<int>{0, 25, 50, 75}));
}

} // namespace

namespace {

// The scan, not the window that shows it, records when it ran and how many result rows it
// passed on, so that a scan from the command line shows on the home page too.
TEST_F(ScanThreadTest, EveryEndIsRecordedInTheSettingsBeforeTheClientSeesIt)
{
    const QString key = SettingsKeyPath();
    // A value neither scan would produce, so an untouched setting can be told from a written one.
    RegWriteInteger(HKEY_CURRENT_USER, key, QStringLiteral("IDScanFound"), 99);
    Make("a.txt", "4321 4321 4321"); // three findings, one row
    Make("b.txt", "4321 and 5555");  // two rows
    Make("c.txt", "4321");           // ignored below
    AddToIgnoreList(*qvtest::MakeFinding(root + "/tree/c.txt", QStringLiteral("4321")));
    const double before = DateTime::Now().days;
    int foundWhenFinished = -1;
    RunScan(Options({QStringLiteral("4321"), QStringLiteral("5555")}), [&](const Report &r, bool &) {
        // Read inside the callback, since a look after RunScan could not show that the value was
        // stored before drFinished arrived.
        if (r.status == drFinished)
            foundWhenFinished = RegReadInteger(HKEY_CURRENT_USER, key, QStringLiteral("IDScanFound"));
    });
    // Three reports from a.txt and two from b.txt. The rows below number 3, because the repeats in
    // a.txt share one row and c.txt adds none.
    EXPECT_EQ(Of(drFound).size(), 5);
    EXPECT_EQ(foundWhenFinished, 3);
    for (const char *name : {"IDScanDate", "LastScanDate"})
        EXPECT_GE(RegReadDateTime(HKEY_CURRENT_USER, key, QString::fromLatin1(name)).days, before) << name;

    // A scan the client cancels at its start never ran: nothing is recorded.
    RegWriteInteger(HKEY_CURRENT_USER, key, QStringLiteral("IDScanFound"), 99);
    RunScan(Options(), [](const Report &r, bool &cancel) { cancel = r.status == drStarted; });
    EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, key, QStringLiteral("IDScanFound")), 99);
}

} // namespace

// A file that takes long to read: a content stream of millions of tokens with a number at its
// end. A cancel asked while it is read (as the window's Cancel and the first Ctrl-C ask it)
// reaches into its reader: the scan ends, the file is neither reported as failed nor read on to
// its number, and the file after it is not started. The same with one thread and with several.
TEST_F(ScanThreadTest, ACancelReachesIntoAFileThatTakesLongToRead)
{
    RegisterExtensions({QStringLiteral(".pdf")}, std::make_shared<TOfficeHandler>());
    Make("a.pdf", qvtest::SimplePdf({QByteArray("BT ET ").repeated(7000000) + "BT (card 4321) Tj ET"},
                                    qvtest::PdfWriter::Table, true));
    Make("b.txt", "card 4321");
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        reports.clear();
        TPrivacyScanOptions options = Options();
        options.Threads = threads;
        bool asked = false;
        RunScan(options, [&](const Report &r, bool &) {
            if (r.status == drScanning && r.path.endsWith(QLatin1String("a.pdf")) && !asked) {
                asked = true;
                QTimer::singleShot(100, [] { RequestScanCancel(); });
            }
        });
        EXPECT_TRUE(asked);
        ASSERT_FALSE(reports.isEmpty());
        EXPECT_EQ(reports.last().status, drFinished);
        for (const Report &r : std::as_const(reports)) {
            EXPECT_NE(r.status, drFailed) << r.path.toStdString() << ": " << r.reason.toStdString();
            EXPECT_NE(r.status, drFound) << r.path.toStdString();
            EXPECT_FALSE(r.path.endsWith(QLatin1String("b.txt")));
        }
    }
}

// The time limit of a scan's files: the slow one is one failed report with the reason, the
// next file is read as ever.
TEST_F(ScanThreadTest, AFileOverTheScansTimeLimitFailsAndTheScanGoesOn)
{
    RegisterExtensions({QStringLiteral(".pdf")}, std::make_shared<TOfficeHandler>());
    Make("a.pdf", qvtest::SimplePdf({QByteArray("BT ET ").repeated(300000) + "BT (card 4321) Tj ET"},
                                    qvtest::PdfWriter::Table, true));
    Make("b.txt", "card 4321");
    TPrivacyScanOptions options = Options();
    options.FileTimeLimitMs = 1;
    RunScan(options);
    QStringList seen;
    for (const Report &r : std::as_const(reports)) {
        if (r.status == drFailed)
            seen << "failed " + QFileInfo(r.path).fileName() + ": " + r.reason;
        else if (r.status == drFound)
            seen << "found " + QFileInfo(r.path).fileName();
    }
    EXPECT_EQ(seen, QStringList({"failed a.pdf: Reading the file took longer than 1 ms", "found b.txt"}));
}
