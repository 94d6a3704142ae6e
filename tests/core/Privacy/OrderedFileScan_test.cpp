// The file phase on several threads: the same reports in the same order as one thread gives,
// whatever the number of threads and however tight the bounds, and a cancel that stops the
// workers within their file and leaves no thread behind.

#include "FakeHandler.h"
#include "ScanRecorder.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include "core/Privacy/OrderedFileScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <vector>

using namespace qv;
using qvtest::Criterion;

namespace {

QString Line(TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &item, int percent,
             const QString &reason)
{
    QString line = QStringLiteral("%1|%2|%3|%4").arg(int(s)).arg(path).arg(percent).arg(reason);
    if (item)
        line += QStringLiteral("|%1|%2|%3|%4")
                    .arg(item->Location(), item->Value(), item->ArchiveName())
                    .arg(int(item->ItemType()));
    return line;
}

// A tree of every kind of file a scan meets: text with findings, archives (one nested, one
// damaged), mails, office documents and workbooks from the fixtures, files no handler reads, a
// FIFO and a symbolic link named like text, and enough small files to fill the workers' window
// many times over.
class OrderedScanTest : public qvtest::RealScanTest {
protected:
    void SetUp() override
    {
        qvtest::RealScanTest::SetUp();
        tree = root + QStringLiteral("/tree");
        QDirIterator it(QStringLiteral(QV_FIXTURES_DIR), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString rel = QDir(QStringLiteral(QV_FIXTURES_DIR)).relativeFilePath(from);
            QDir().mkpath(QFileInfo(tree + "/fixtures/" + rel).path());
            ASSERT_TRUE(QFile::copy(from, tree + "/fixtures/" + rel)) << rel.toStdString();
        }
        for (int i = 0; i < 120; ++i) {
            QByteArray text = QByteArray("row ") + QByteArray::number(i) + " card 4111 1111 1111 1234\n";
            for (int j = 0; j < i % 7; ++j)
                text += "again 4111-1111-1111-1234 and SSN 078-05-6789\n";
            qvtest::WriteFile(tree + QStringLiteral("/d%1/f%2.txt").arg(i % 9).arg(i), text);
        }
        const QByteArray inner = qvtest::BuildZip({{"deep/x.txt", "4111 1111 1111 1234"}}).bytes;
        qvtest::WriteFile(tree + "/a.zip",
                          qvtest::BuildZip({{"one.txt", "4111 1111 1111 1234\n078-05-6789"},
                                            {"inner.zip", inner},
                                            {"two.html", "<p>4111<b>1111</b>1111 1234</p>"}})
                              .bytes);
        qvtest::WriteFile(tree + "/broken.zip", "PK\x03\x04 this is not an archive");
        qvtest::WriteFile(tree + "/m.eml",
                          "From: a@b\r\nSubject: card\r\nContent-Type: text/plain\r\n\r\n4111 1111 1111 1234\r\n");
        qvtest::WriteFile(tree + "/empty.txt", "");
        qvtest::WriteFile(tree + "/picture.png", "4111 1111 1111 1234");
        ASSERT_EQ(::mkfifo(QFile::encodeName(tree + "/pipe.txt").constData(), 0600), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(tree + "/d1/f1.txt").constData(),
                            QFile::encodeName(tree + "/link.txt").constData()),
                  0);
        items = {Criterion("1234", ptCreditCard), Criterion("6789", ptSocialSecurity), Criterion("4111")};
    }

    QStringList Stream(int threads)
    {
        reports.clear();
        TPrivacyScanOptions o;
        o.Roots = QList<TScanRoot>{{tree, true}};
        o.SearchItems = items;
        o.Threads = threads;
        RunScan(o);
        QStringList out;
        for (const qvtest::Report &r : reports)
            out << Line(r.status, r.path, r.item, r.percent, r.reason);
        return out;
    }

    // The file phase alone over the queue of a walk of the tree.
    QStringList FilePhase(int threads, const TOrderedScanBounds &bounds = {})
    {
        TFileQueue queue;
        const TPrivacyScanCallback none = [](TPrivacyScanStatus, const QString &, const IPrivacyItemPtr &, bool &,
                                             int, const QString &) {};
        CollectFiles(tree, true, 0, none, queue);
        QStringList out;
        const TPrivacyScanCallback record = [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item,
                                                bool &, int pct, const QString &reason) {
            out << Line(s, p, item, pct, reason);
        };
        const int handed = threads == 0 ? ProcessFileQueue(queue, items, record)
                                        : ProcessFileQueueOrdered(queue, items, record, threads, nullptr, {}, bounds);
        out << QStringLiteral("handed %1").arg(handed);
        return out;
    }

    QString tree;
    TSearchItems items;
};

} // namespace

TEST_F(OrderedScanTest, EveryNumberOfThreadsGivesTheSameReportsInTheSameOrder)
{
    const QStringList one = Stream(1);
    ASSERT_GT(one.filter(QStringLiteral("2|")).size(), 200) << "the tree should give many findings";
    ASSERT_GE(one.filter(QRegularExpression(QStringLiteral("^5\\|"))).size(), 1) << "and a failed file";
    for (int threads : {2, 8}) {
        const QStringList many = Stream(threads);
        ASSERT_EQ(many.size(), one.size()) << threads << " threads";
        for (qsizetype i = 0; i < one.size(); ++i)
            ASSERT_EQ(many[i], one[i]) << threads << " threads, report " << i;
    }
}

// The tree grown to many folders, so that the scan's workers read the first files while the
// walk is still listing the rest (and the walk lists folders on several threads): folders a few
// levels deep holding text, archives, mails, a file no handler reads, a link to a folder and an
// empty folder, besides the fixtures above. Every report, with its percentage, is the same.
TEST_F(OrderedScanTest, ATreeListedWhileItIsReadGivesTheSameReportsOnAnyNumberOfThreads)
{
    const QByteArray zip =
        qvtest::BuildZip({{"in.txt", "4111 1111 1111 1234"}, {"b.html", "<i>078-05-6789</i>"}}).bytes;
    for (int i = 0; i < 150; ++i) {
        const QString folder = tree + QStringLiteral("/many/g%1/h%2").arg(i % 12).arg(i);
        qvtest::WriteFile(folder + "/t.txt", "card 4111 1111 1111 1234 row " + QByteArray::number(i) + "\n");
        if (i % 5 == 0)
            qvtest::WriteFile(folder + "/deeper/a.zip", zip);
        if (i % 7 == 0)
            qvtest::WriteFile(folder + "/m.eml", "Subject: x\r\n\r\nSSN 078-05-6789\r\n");
        if (i % 11 == 0)
            qvtest::WriteFile(folder + "/skip.bin", "4111 1111 1111 1234");
        if (i % 13 == 0) {
            ASSERT_TRUE(QDir().mkpath(folder + "/empty"));
        }
    }
    ASSERT_EQ(::symlink(QFile::encodeName(tree + "/many/g0").constData(),
                        QFile::encodeName(tree + "/many/g1/back").constData()),
              0);
    const QStringList one = Stream(1);
    ASSERT_EQ(one.filter(QRegularExpression(QStringLiteral("^1\\|.*/many/g\\d+/h\\d+\\|"))).size(), 150)
        << "every folder is reported";
    ASSERT_GT(one.filter(QStringLiteral("/many/")).filter(QRegularExpression(QStringLiteral("^2\\|"))).size(),
              150);
    for (int threads : {2, 8}) {
        const QStringList many = Stream(threads);
        ASSERT_EQ(many.size(), one.size()) << threads << " threads";
        for (qsizetype i = 0; i < one.size(); ++i)
            ASSERT_EQ(many[i], one[i]) << threads << " threads, report " << i;
    }
}

TEST_F(OrderedScanTest, TightBoundsChangeNothingButTheWaiting)
{
    const QStringList one = FilePhase(0);
    struct Case {
        int threads;
        TOrderedScanBounds bounds;
    } const cases[] = {{1, {}}, {3, {1, 1}}, {8, {2, 5}}, {8, {50, 100000}}, {2, {7, 3}}, {4, {}}};
    for (const Case &c : cases)
        EXPECT_EQ(FilePhase(c.threads, c.bounds), one)
            << c.threads << " threads, " << c.bounds.FilesAhead << " ahead, " << c.bounds.HeldReports << " held";
}

// The walk hands a folder's files over in runs: any run lengths, readable at once or a run at a
// time, give the reports of files added one by one.
TEST_F(OrderedScanTest, FilesAddedInRunsGiveTheReportsOfFilesAddedOneByOne)
{
    const QStringList one = FilePhase(0);
    TFileQueue queue;
    const TPrivacyScanCallback none = [](TPrivacyScanStatus, const QString &, const IPrivacyItemPtr &, bool &,
                                         int, const QString &) {};
    CollectFiles(tree, true, 0, none, queue);
    const std::span<const TItem> files(queue.Items());
    ASSERT_GT(files.size(), 100u);
    struct Case {
        size_t run;
        int threads;
        bool stagger; // each run readable only after the one before
    } const cases[] = {{1, 2, false}, {3, 8, true}, {64, 2, true}, {64, 8, false}, {100000, 4, false}};
    for (const Case &c : cases) {
        QStringList out;
        const TPrivacyScanCallback record =
            [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &, int pct,
                const QString &reason) { out << Line(s, p, item, pct, reason); };
        TOrderedFileScan scan(items, c.threads); // the default readers: a temporary the scan copies
        quint64 runs = 0;
        for (size_t i = 0; i < files.size(); i += c.run) {
            ++runs;
            scan.Add(files.subspan(i, std::min(c.run, files.size() - i)), c.stagger ? runs : 0);
        }
        for (quint64 r = 1; c.stagger && r <= runs; ++r)
            scan.Readable(r);
        out << QStringLiteral("handed %1").arg(scan.Finish(record));
        EXPECT_EQ(out, one) << "runs of " << c.run << ", " << c.threads << " threads";
    }
}

namespace {

// A handler that keeps reporting until it is told to cancel, and counts the files in progress.
class EndlessHandler : public qvtest::FakeHandler {
public:
    void CheckFile(const QString &, const QString &path, const QString &, QIODevice *, const TSearchItems &items,
                   const TPrivacyScanCallback &callback) override
    {
        ++inProgress;
        ++started;
        bool cancel = false;
        for (int i = 0; i < 1000000 && !cancel; ++i) {
            callback(drFound, path, qvtest::MakeFinding(path, qvtest::CriterionText(items.first())), cancel, 0,
                     QString());
            if (!cancel)
                QThread::usleep(100);
        }
        cancelSeen += cancel;
        --inProgress;
    }

    std::atomic<int> inProgress{0}, started{0}, cancelSeen{0};
};

int ThreadsOfThisProcess()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

TEST(OrderedFileScan, CancelStopsEveryWorkerWithinItsFileAndLeavesNoThread)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    auto handler = std::make_shared<EndlessHandler>();
    TFileQueue queue;
    for (int i = 0; i < 100; ++i) {
        const QString path = tmp.path() + QStringLiteral("/f%1.txt").arg(i);
        qvtest::WriteFile(path, "x");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        queue.Add(TItem{handler, QStringLiteral(".txt"), path, st.st_dev, st.st_ino});
    }
    const int threadsBefore = ThreadsOfThisProcess();
    int findings = 0;
    bool cancelled = false;
    QStringList started;
    const int handed = ProcessFileQueueOrdered(
        queue, {Criterion("1234")},
        [&](TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &, bool &cancel, int, const QString &) {
            if (s == drScanning)
                started << path;
            // Cancel once the first file has made a hundred findings, and from then on.
            if (s == drFound && ++findings >= 100)
                cancelled = true;
            cancel = cancelled;
        },
        4);
    // The queue stopped at the report of the second file, answered with cancel; the first file
    // went on reporting until its handler saw the cancel, and every worker stopped its file at
    // its next report.
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(started.size(), 2);
    EXPECT_GE(findings, 100);
    EXPECT_EQ(handler->inProgress.load(), 0);
    EXPECT_LE(handler->started.load(), 16 * 4 + 1) << "no file beyond the window of sixteen per worker";
    EXPECT_EQ(handler->cancelSeen.load(), handler->started.load()) << "every file in progress ended on the cancel";
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
}

TEST(OrderedFileScan, AHandlerExceptionComesOutWhenItsFileIsReached)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    auto good = std::make_shared<qvtest::FakeHandler>();
    auto bad = std::make_shared<qvtest::FakeHandler>();
    bad->throwOnCheck = true;
    TFileQueue queue;
    for (int i = 0; i < 6; ++i) {
        const QString path = tmp.path() + QStringLiteral("/f%1.txt").arg(i);
        qvtest::WriteFile(path, "1234");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        queue.Add(TItem{i == 3 ? bad : good, QStringLiteral(".txt"), path, st.st_dev, st.st_ino});
    }
    QStringList found;
    EXPECT_THROW(ProcessFileQueueOrdered(queue, {Criterion("1234")},
                                         [&](TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &, bool &,
                                             int, const QString &) {
                                             if (s == drFound)
                                                 found << QFileInfo(path).fileName();
                                         },
                                         3),
                 std::runtime_error);
    // The files before it were passed on whole; nothing after it.
    EXPECT_EQ(found, (QStringList{"f0.txt", "f1.txt", "f2.txt"}));
    EXPECT_TRUE(queue.Items().empty());
}

// The default follows the cores the thread may run on, as taskset narrows them, not the
// machine's count; the test narrows its own thread and puts the mask back.
TEST(OrderedFileScan, DefaultThreadsAreTheCoresOfTheAffinityMask)
{
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    std::vector<int> allowed;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &before))
            allowed.push_back(c);
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(DefaultScanThreads(), int(allowed.size()));
    for (size_t want : {size_t(1), size_t(2)}) {
        if (want > allowed.size())
            continue; // a machine with one core shows the first case only
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (size_t i = 0; i < want; ++i)
            CPU_SET(allowed[i], &narrow);
        ASSERT_EQ(::sched_setaffinity(0, sizeof narrow, &narrow), 0);
        EXPECT_EQ(DefaultScanThreads(), int(want));
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
}
