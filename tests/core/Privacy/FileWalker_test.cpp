// The handler table, the scan roots and the folder walk.

#include "FakeHandler.h"
#include "TestSupport.h"

#include "core/Common/LangText.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/FileWalker.h"
#include "platform/FileNames.h"
#include "platform/SafeOpen.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <span>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv;
using qvtest::FakeHandler;

namespace {

// --- Handler table -------------------------------------------------------------------------

struct ExtensionCase {
    // The name handed to the lookup. It need not exist on disk, because the table works from the
    // text alone; the cases mix bare names with full paths and include an empty name.
    const char *fileName;
    // The text the lookup must write back, dot included and ASCII letters lowered. It is expected
    // even where no handler fits: "/x/backup.tar.gz" must yield ".gz" together with no handler.
    const char *extension;
    const char *handler; // "txt", "zip", "log" or "" for none
};

// Each parameter gets a fresh fixture, so the four registrations in SetUp start from a new table
// for every case. The three handlers are told apart by pointer identity, which is why they are
// distinct objects of the same class.
class GetExtensionHandlerTest : public ::testing::TestWithParam<ExtensionCase> {
protected:
    void SetUp() override
    {
        RegisterExtensions({QStringLiteral(".txt"), QStringLiteral(".ini")}, txt);
        RegisterExtensions({QStringLiteral(".zip")}, zip);
        RegisterExtensions({QStringLiteral(".log")}, log);
        RegisterExtensions({QStringLiteral(".txt")}, zip); // a later entry never wins
    }
    // Constructed before SetUp runs, so the registrations land in this temporary table. Its
    // destructor puts the former table back, which keeps these entries out of other tests.
    TScopedHandlerTable table;
    IExtensionHandlerPtr txt = std::make_shared<FakeHandler>();
    IExtensionHandlerPtr zip = std::make_shared<FakeHandler>();
    IExtensionHandlerPtr log = std::make_shared<FakeHandler>();
};

TEST_P(GetExtensionHandlerTest, FindsTheFirstEntryOfTheLowerCasedLastExtension)
{
    const ExtensionCase &c = GetParam();
    // A marker no lookup would produce. For "/x/README" the expected extension is empty, so the
    // case passes only if the function overwrites the out parameter even when it finds nothing.
    QString ext = QStringLiteral("unset");
    const IExtensionHandlerPtr h = GetExtensionHandler(QString::fromUtf8(c.fileName), &ext);
    EXPECT_EQ(ext, QString::fromUtf8(c.extension));
    // Turns the pointer into a label so that a failed case prints a readable name. "other" catches
    // a handler that is none of the three; a null result becomes the empty string the table uses
    // for no handler.
    const std::string which = h == txt ? "txt" : h == zip ? "zip" : h == log ? "log" : h ? "other" : "";
    EXPECT_EQ(which, c.handler);
}

// The edge cases fix what counts as the extension: a dot in a folder name ("/x.d/README") does
// not, a final dot gives "." on its own, and a name that starts with its one dot ("/x/.txt") is
// all extension.
INSTANTIATE_TEST_SUITE_P(
    Table, GetExtensionHandlerTest,
    ::testing::Values(ExtensionCase{"a.txt", ".txt", "txt"},
                      ExtensionCase{"/home/u/NOTES.TXT", ".txt", "txt"},
                      ExtensionCase{"/x/y.Ini", ".ini", "txt"}, ExtensionCase{"/x/b.ZIP", ".zip", "zip"},
                      ExtensionCase{"/x/report.txt.log", ".log", "log"},
                      ExtensionCase{"/x/backup.tar.gz", ".gz", ""}, ExtensionCase{"/x/README", "", ""},
                      ExtensionCase{"/x.d/README", "", ""}, ExtensionCase{"/x/trailing.", ".", ""},
                      ExtensionCase{"/x/.txt", ".txt", "txt"},
                      // Only ASCII letters are lowered: a non-ASCII capital stays as it is.
                      ExtensionCase{"/x/a.TXÄ", ".txÄ", ""}, ExtensionCase{"", "", ""}));

// The parameter is a whole list, not one extension, so that a list mixing good and bad entries can
// be tested as a unit.
class RegisterExtensionsErrorTest : public ::testing::TestWithParam<QStringList> {};

TEST_P(RegisterExtensionsErrorTest, RefusesTheWholeListWithTheFixedMessage)
{
    TScopedHandlerTable table;
    auto handler = std::make_shared<FakeHandler>();
    try {
        RegisterExtensions(GetParam(), handler);
        // FAIL() returns from the test body, so the lookup after the catch block runs only when an
        // error was really raised.
        FAIL() << "no error raised";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "RegisterExtensions: invalid extension");
    }
    // This matters for the list {".txt", "log"}: the valid entry comes first, and a registration
    // that added entries while checking them would leave ".txt" behind. The lookup must find
    // nothing, so a refused list changes nothing.
    EXPECT_EQ(GetExtensionHandler(QStringLiteral("a.txt")), nullptr);
}

// The bad forms are an extension without its dot, a dot with nothing after it, a null string, and
// a valid extension followed by an invalid one.
INSTANTIATE_TEST_SUITE_P(Bad, RegisterExtensionsErrorTest,
                         ::testing::Values(QStringList{QStringLiteral("txt")},
                                           QStringList{QStringLiteral(".")}, QStringList{QString()},
                                           QStringList{QStringLiteral(".txt"), QStringLiteral("log")}));

TEST(FinalizeHandlers, CallsEveryEntryInOrderAndIgnoresFailures)
{
    TScopedHandlerTable table;
    auto failing = std::make_shared<FakeHandler>();
    failing->throwOnFinalize = true;
    auto multi = std::make_shared<FakeHandler>();
    // The throwing handler is registered first on purpose. If its exception ended the loop, the
    // three entries of the second handler would never be finalized and its count would stay at 0.
    RegisterExtensions({QStringLiteral(".eml")}, failing);
    RegisterExtensions({QStringLiteral(".txt"), QStringLiteral(".log"), QStringLiteral(".ini")}, multi);
    FinalizeHandlers();
    EXPECT_EQ(failing->finalized, 1);
    // Finalizing goes by table entry, not by distinct handler, so a handler registered for several
    // extensions must tolerate being finalized repeatedly.
    EXPECT_EQ(multi->finalized, 3); // once per registered extension
}

TEST(ScopedHandlerTable, PutsTheFormerTableBack)
{
    auto outer = std::make_shared<FakeHandler>();
    TScopedHandlerTable a;
    RegisterExtensions({QStringLiteral(".qvx")}, outer);
    {
        // The inner table starts empty instead of as a copy of the outer one, so ".qvx" is unknown
        // until the block ends and the outer table returns with its entry intact.
        TScopedHandlerTable b;
        EXPECT_EQ(GetExtensionHandler(QStringLiteral("a.qvx")), nullptr);
    }
    EXPECT_EQ(GetExtensionHandler(QStringLiteral("a.qvx")), outer);
}

// --- Mount table and roots -------------------------------------------------------------------

TEST(LocalDiskMountPoints, KeepsLocalDiskFileSystemsAndDecodesEscapes)
{
    // The table holds one mount per line: device, mount point, type, options. Blanks and
    // backslashes in a path are written as octal escapes: \040 is 32, a space, and \134 is 92, a
    // backslash. The doubled backslashes in the literal put one real backslash into the data.
    const QByteArray table = "proc /proc proc rw 0 0\n"
                             "/dev/sda1 / ext4 rw,relatime 0 0\n"
                             "tmpfs /tmp tmpfs rw 0 0\n"
                             "/dev/sdb1 /media/u/My\\040Disk vfat rw 0 0\n"
                             "srv:/x /mnt/nfs nfs4 rw 0 0\n"
                             "overlay /var/lib/docker/x overlay rw 0 0\n"
                             "/dev/sdc1 /mnt/back\\134slash btrfs rw 0 0\n"
                             "garbage\n"
                             "\n";
    // The ext4, vfat and btrfs lines stay, in table order and with their escapes decoded. The
    // proc, tmpfs, nfs4 and overlay mounts are dropped, and the one-word and empty lines are
    // passed over without an error.
    EXPECT_EQ(LocalDiskMountPoints(table),
              (QStringList{QStringLiteral("/"), QStringLiteral("/media/u/My Disk"),
                           QStringLiteral("/mnt/back\\slash")}));
}

TEST(BuildScanRoots, FollowsTheDesktopFoldersInOrder)
{
    QTemporaryDir tmp;
    const QString home = tmp.path();
    QDir().mkpath(home + QStringLiteral("/Dropbox"));
    // The file sets the desktop folders to names other than the usual ones, so a builder that
    // ignored it would fail. $HOME inside the values has to be expanded from the environment
    // variable set below.
    qvtest::WriteFile(home + QStringLiteral("/cfg/user-dirs.dirs"),
                      "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                      "XDG_DOWNLOAD_DIR=\"$HOME/Down\"\n");
    // All three variables must be in place before BuildScanRoots is called, since it is to take
    // its folders from them and not from the account that runs the tests.
    qvtest::EnvGuard h("HOME", home.toUtf8());
    qvtest::EnvGuard c("XDG_CONFIG_HOME", (home + QStringLiteral("/cfg")).toUtf8());
    qvtest::EnvGuard d("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    const QList<TScanRoot> roots = BuildScanRoots();
    // An ASSERT, not an EXPECT, because the loop below indexes the first nine roots and a shorter
    // list would be read past its end.
    ASSERT_GE(roots.size(), 9);
    // Order is part of the contract. Docs, Desk and Down are listed although the test never
    // creates them.
    const QStringList expected = {home + "/Docs",         home + "/Dropbox", home + "/Desk",
                                  home + "/Down",         home + "/data",    home + "/cfg",
                                  home + "/.thunderbird", QStringLiteral("/"), home + "/data/Trash/files"};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(roots[i].Path, expected[i]) << i;
        // Of these nine roots "/" alone is not recursive: its own files are looked at, but the
        // walk does not descend from it into the whole system.
        EXPECT_EQ(roots[i].Recursive, expected[i] != QStringLiteral("/")) << i;
    }
    // The rest are trash folders of mounted disks that exist.
    for (qsizetype i = expected.size(); i < roots.size(); ++i) {
        EXPECT_TRUE(roots[i].Path.endsWith(QStringLiteral("/files"))) << roots[i].Path.toStdString();
        EXPECT_TRUE(QFileInfo(roots[i].Path).isDir());
    }
}

// --- Walk ------------------------------------------------------------------------------------

class WalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        // The data folder is a process-wide setting, so the old value has to be read before the
        // next line replaces it. TearDown restores it for the tests that follow.
        savedDataFolder = UserDataFolder();
        SetUserDataFolder(root + QStringLiteral("/.qvdata-elsewhere"));
        // Removes the folder if setting it as the data folder created it, so that walks of root
        // meet no extra subfolder. rmdir takes only an empty folder and merely returns false if
        // there is none.
        QDir(root).rmdir(QStringLiteral(".qvdata-elsewhere"));
        RegisterExtensions({QStringLiteral(".txt")}, txt);
        zip->container = true;
        RegisterExtensions({QStringLiteral(".zip"), QStringLiteral(".7z")}, zip);
    }
    void TearDown() override { SetUserDataFolder(savedDataFolder); }

    // Takes a path relative to root; parent folders need not exist beforehand. The default content
    // is one byte, which the tests with size limits rely on to keep ordinary files below the
    // limit.
    void Make(const QString &rel, const QByteArray &data = "x") { qvtest::WriteFile(root + "/" + rel, data); }

    // Walks root and returns the queued paths relative to root, sorted.
    QStringList Walk(const QString &folder, bool recursive = true)
    {
        // Records every report with its status and full path. The percentage and the reason are
        // dropped, so tests that need those bring their own callback.
        TPrivacyScanCallback cb = [this](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &,
                                         bool &cancel, int, const QString &) {
            reports.append({s, p});
            cancel = cancelAt.contains(p);
        };
        // The queue is emptied for each walk, but reports is not. A test that walks twice and
        // checks reports after the second walk has to clear them itself.
        queue.Clear();
        CollectFiles(folder, recursive, 7, cb, queue);
        QStringList out;
        for (const TItem &item : queue.Items())
            out.append(QDir(root).relativeFilePath(item.Path));
        // The file system lists names in no promised order, so the result is sorted to make it
        // comparable. Tests that care about the order read the queue directly.
        out.sort();
        return out;
    }
    // Gives the path of every report, whatever its status, in the order they came. Skipped files
    // are therefore in the list as well as folders.
    QStringList ReportedFolders() const
    {
        QStringList out;
        for (const auto &r : reports)
            out.append(QDir(root).relativeFilePath(r.second));
        return out;
    }

    // Owns the tree on disk and deletes it when the fixture goes. It must outlive every use of
    // root in the test.
    QTemporaryDir tmp;
    // The folder all relative names hang from. It is normally tmp's path, but a test may point it
    // elsewhere before creating files.
    QString root;
    QString savedDataFolder;
    TScopedHandlerTable table;
    // Kept as FakeHandler pointers, not as the interface, so that tests can read what the handler
    // recorded, such as the files it checked and the extensions it was given.
    std::shared_ptr<FakeHandler> txt = std::make_shared<FakeHandler>();
    std::shared_ptr<FakeHandler> zip = std::make_shared<FakeHandler>();
    TFileQueue queue;
    QList<QPair<TPrivacyScanStatus, QString>> reports;
    QStringList cancelAt;
};

TEST_F(WalkTest, QueuesFilesWithHandlersAndReportsEachSubfolder)
{
    Make("a.txt");
    Make("b.doc");
    Make("sub/c.TXT");
    Make("sub/deeper/d.zip");
    Make("noext");
    // "b.doc" and "noext" have no handler and are left out silently. "c.TXT" is queued, because
    // the lookup lowers the extension while the path keeps its spelling.
    EXPECT_EQ(Walk(root), (QStringList{"a.txt", "sub/c.TXT", "sub/deeper/d.zip"}));
    QStringList folders = ReportedFolders();
    folders.sort();
    // The folder the walk starts from is not reported, just the ones it meets below it.
    EXPECT_EQ(folders, (QStringList{"sub", "sub/deeper"}));
    for (const auto &r : reports)
        EXPECT_EQ(r.first, drScanning);
    for (const TItem &item : queue.Items()) {
        EXPECT_EQ(item.Handler,
                  item.Extension == ".txt" ? IExtensionHandlerPtr(txt) : IExtensionHandlerPtr(zip));
        // The extension stored in the item is the lowered one: "sub/c.TXT" carries ".txt".
        EXPECT_EQ(item.Extension,
                  item.Path.endsWith(".zip") ? QStringLiteral(".zip") : QStringLiteral(".txt"));
    }
}

TEST(FileQueue, AddAllQueuesARunInOrderWithOneCall)
{
    TFileQueue queue;
    QList<QStringList> calls;
    // The paths are copied out of the span during the call, so the test does not depend on the
    // span staying valid after OnAdd returns.
    queue.OnAdd = [&](std::span<const TItem> run) {
        QStringList paths;
        for (const TItem &item : run)
            paths << item.Path;
        calls << paths;
    };
    const auto file = [](const QString &path) {
        TItem item;
        item.Path = path;
        return item;
    };
    queue.Add(file("a"));
    // AddAll takes the items out of the caller's vector and leaves it empty, so one vector can be
    // filled and handed over again and again.
    std::vector<TItem> run{file("b"), file("c")};
    queue.AddAll(run);
    EXPECT_TRUE(run.empty());
    queue.AddAll(run); // nothing to add: no call
    QStringList queued;
    for (const TItem &item : queue.Items())
        queued << item.Path;
    EXPECT_EQ(queued, (QStringList{"a", "b", "c"}));
    // One inner list per call: {"a"} from Add and {"b", "c"} from the first AddAll. The AddAll
    // with an empty vector must leave no third entry.
    EXPECT_EQ(calls, (QList<QStringList>{{"a"}, {"b", "c"}}));
}

// Each of the walk's reports finds queued exactly the files before it in walk order (so a
// cancel answered to it leaves every later file unqueued), also where a large folder's files
// are queued in runs and its entries looked at on several threads.
TEST_F(WalkTest, EachReportFindsQueuedExactlyTheFilesBeforeIt)
{
    // Enough entries in one folder for queuing in runs to show. The three subfolders are placed
    // among them so that their reports fall between files.
    for (int i = 0; i < 1300; ++i)
        Make(QStringLiteral("n%1.txt").arg(i));
    for (int i : {3, 250, 600})
        Make(QStringLiteral("s%1/in.txt").arg(i));
    // At 100 bytes this is the one regular file above the limit of 50 that the walk below is
    // given; the others here have one byte. It has to appear as skipped at its own place in the
    // order.
    Make("large.txt", QByteArray(100, 'x'));
    Make("other.dat");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.txt").constData(), 0600), 0);
    // The walk's order: the folder's listing order, a subfolder's file right after its report.
    QStringList expected;
    // The expected order is read from the folder itself, since no order can be assumed. This works
    // because nothing is added to or removed from the folder between this listing and the walks.
    DIR *dir = ::opendir(QFile::encodeName(root).constData());
    ASSERT_TRUE(dir);
    while (const dirent *e = ::readdir(dir)) {
        const QString name = QString::fromLatin1(e->d_name);
        if (name == "." || name == ".." || name == "other.dat")
            continue;
        // The subfolders are the only names here that begin with "s", so the first letter is
        // enough to tell them apart. Each one gives two entries: its report, then the file inside
        // it.
        if (name.startsWith('s'))
            expected << "scanning " + name << "queued " + name + "/in.txt";
        else if (name == "large.txt" || name == "pipe.txt")
            expected << "skipped " + name;
        else
            expected << "queued " + name;
    }
    ::closedir(dir);
    for (int threads : {1, 3}) {
        TFileQueue q;
        size_t runs = 0, added = 0;
        q.OnAdd = [&](std::span<const TItem> run) {
            ++runs;
            added += run.size();
        };
        QStringList seen;
        // Counts the queued files already copied into seen. Each call of showQueued adds just
        // those that arrived since the last one, which merges queue and reports into one time
        // line.
        size_t shown = 0;
        const auto showQueued = [&] {
            for (; shown < q.Items().size(); ++shown)
                seen << "queued " + QDir(root).relativeFilePath(q.Items()[shown].Path);
        };
        const TPrivacyScanCallback cb = [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &,
                                            bool &, int, const QString &) {
            // Must come before the report is noted. A file still held back in an unfinished run
            // would then show up after the report instead of before it, and the comparison with
            // expected would fail.
            showQueued();
            seen << QString(s == drScanning  ? "scanning "
                            : s == drSkipped ? "skipped "
                                             : "other ") +
                        QDir(root).relativeFilePath(p);
        };
        EXPECT_FALSE(CollectFiles(root, true, 0, cb, q, 50, threads));
        // Picks up the files queued after the last report, which no callback has flushed into
        // seen.
        showQueued();
        EXPECT_EQ(seen, expected) << threads << " listing threads";
        EXPECT_EQ(added, q.Items().size()) << "every file passes OnAdd once";
        // 1303 files are queued: 1300 in the folder and one in each of the three subfolders. One
        // OnAdd call per file would make the two numbers equal, so fewer calls prove that runs are
        // used.
        EXPECT_LT(runs, q.Items().size()) << "files go to the queue in runs";
    }
}

TEST_F(WalkTest, WithoutRecursionOnlyTheFolderItself)
{
    Make("a.txt");
    Make("sub/c.txt");
    EXPECT_EQ(Walk(root, false), QStringList{"a.txt"});
    // Without recursion a subfolder is not even reported, since nothing is going to happen with
    // it.
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(WalkTest, OnlyTheUsersSizeLimitLeavesFilesOut)
{
    // Creates the file empty and then stretches it to the wanted size, so no large buffer has to
    // be written.
    auto sized = [this](const QString &rel, qint64 size) {
        Make(rel, QByteArray());
        QFile f(root + "/" + rel);
        ASSERT_TRUE(f.resize(size));
    };
    sized("exact.txt", 1048576);
    sized("over.txt", 1048577);
    sized("big.zip", 2 * 1048576);
    sized("big.7z", 1048577);
    // No limit: any size is queued.
    EXPECT_EQ(Walk(root), (QStringList{"big.7z", "big.zip", "exact.txt", "over.txt"}));
    EXPECT_TRUE(reports.isEmpty());

    // A limit of exactly one file's size: that file is read, one byte more is passed over
    // and said so, archives included.
    std::vector<std::pair<QString, QString>> skipped;
    const TPrivacyScanCallback cb = [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &,
                                        bool &, int, const QString &reason) {
        if (s == drSkipped)
            skipped.emplace_back(QDir(root).relativeFilePath(p), reason);
    };
    queue.Clear();
    // The limit equals the size of "exact.txt", 1048576 bytes. "over.txt" and "big.7z" exceed it
    // by a single byte, so the comparison has to be strictly greater.
    CollectFiles(root, true, 0, cb, queue, 1048576);
    ASSERT_EQ(queue.Items().size(), 1u);
    EXPECT_EQ(queue.Items()[0].Path, root + "/exact.txt");
    // Sorted because the skipped reports come in listing order, which differs between file
    // systems.
    std::sort(skipped.begin(), skipped.end());
    const QString reason = "Larger than the limit of 1048576 bytes";
    EXPECT_EQ(skipped, (std::vector<std::pair<QString, QString>>{
                           {"big.7z", reason}, {"big.zip", reason}, {"over.txt", reason}}));

    // A file named on its own follows the same limit.
    skipped.clear();
    queue.Clear();
    // The first limit is exactly the file's size of 1048577 bytes, so the file is queued; the
    // second is one byte less, so it is skipped. That leaves one queued item and one report from
    // two calls.
    CollectSingleFile(root + "/over.txt", queue, cb, 1048577);
    CollectSingleFile(root + "/over.txt", queue, cb, 1048576);
    EXPECT_EQ(queue.Items().size(), 1u);
    EXPECT_EQ(skipped, (std::vector<std::pair<QString, QString>>{{"over.txt", reason}}));
}

TEST_F(WalkTest, NeverQueuesFifosSocketsOrSymbolicLinks)
{
    Make("real.txt");
    Make("outside/secret.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/x.txt").constData(), 0600), 0);
    // A socket named like a text file.
    const QByteArray sockPath = QFile::encodeName(root + "/s.txt");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, not just as long: the structure was zeroed, and the
    // byte left over is the terminator the copy does not write.
    ASSERT_LT(size_t(sockPath.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
    // Binding is what creates the socket's name in the folder. The descriptor stays open until the
    // checks are done.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_TRUE(QFile::link(root + "/real.txt", root + "/link-to-file.txt"));
    Make("tree/inner.txt");
    ASSERT_TRUE(QFile::link(root + "/outside", root + "/tree/link-to-folder"));
    // A link back to its own parent. A walk that followed it would find "inner.txt" again under
    // ever longer paths.
    ASSERT_TRUE(QFile::link(root + "/tree", root + "/tree/loop"));
    ASSERT_TRUE(QFile::link(root + "/tree/loop2", root + "/tree/loop2")); // points at itself
    const QStringList queued = Walk(root + "/tree");
    EXPECT_EQ(queued, QStringList{"tree/inner.txt"});
    // Nothing is entered; the links to folders are said to be passed over (the link that
    // leads nowhere is nothing to read).
    QStringList skipped;
    for (const auto &r : reports) {
        // "tree" holds no real subfolder, so a drScanning report here would mean that a link to a
        // folder had been entered.
        EXPECT_EQ(r.first, drSkipped) << r.second.toStdString();
        skipped << QDir(root).relativeFilePath(r.second);
    }
    skipped.sort();
    EXPECT_EQ(skipped, (QStringList{"tree/link-to-folder", "tree/loop"}));
    // Needed because the next walk adds to reports, and the links in "tree" would otherwise be
    // counted twice.
    reports.clear();
    EXPECT_EQ(Walk(root), (QStringList{"outside/secret.txt", "real.txt", "tree/inner.txt"}));
    // Under names a handler reads: the FIFO, the socket and the link to a file are passed over
    // too, each said once.
    skipped.clear();
    for (const auto &r : reports)
        if (r.first == drSkipped)
            skipped << QDir(root).relativeFilePath(r.second);
    skipped.sort();
    EXPECT_EQ(skipped,
              (QStringList{"link-to-file.txt", "s.txt", "tree/link-to-folder", "tree/loop", "x.txt"}));
    ::close(sock);
}

TEST_F(WalkTest, AFolderGivenAsASymbolicLinkIsWalkedButNothingBelowIsFollowed)
{
    Make("target/a.txt");
    Make("elsewhere/b.txt");
    ASSERT_TRUE(QFile::link(root + "/elsewhere", root + "/target/link"));
    ASSERT_TRUE(QFile::link(root + "/target", root + "/docs"));
    // The link is resolved for the starting folder alone, and the queued path keeps the name the
    // caller gave, "docs", not "target". "b.txt" stays out because it can be reached only through
    // the link inside.
    EXPECT_EQ(Walk(root + "/docs"), QStringList{"docs/a.txt"});
}

TEST_F(WalkTest, NeverWalksTheDataFolder)
{
    Make("docs/mine.txt");
    Make("docs/Quorvane/ignorelist.txt");
    Make("docs/Quorvane/sub/x.txt");
    SetUserDataFolder(root + "/docs/Quorvane");
    EXPECT_EQ(Walk(root + "/docs"), QStringList{"docs/mine.txt"});
    // Reported before it is skipped, like any subfolder, but nothing below it; and said to be
    // passed over.
    EXPECT_FALSE(ReportedFolders().contains("docs/Quorvane/sub"));
    EXPECT_TRUE(reports.contains(QPair<TPrivacyScanStatus, QString>(drSkipped, root + "/docs/Quorvane")));
    queue.Clear();
    // Naming the data folder as the start of the walk does not get round the rule: nothing is
    // queued then either.
    EXPECT_EQ(Walk(root + "/docs/Quorvane"), QStringList{});

    // Known by what it is, not by how its name is spelled: a data folder named through a link.
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/docs/Quorvane").constData(),
                        QFile::encodeName(root + "/alias").constData()),
              0);
    // The data folder is now spelled "alias" while the walk meets it as "docs/Quorvane". Comparing
    // path text would miss the match and queue "ignorelist.txt".
    SetUserDataFolder(root + "/alias");
    queue.Clear();
    EXPECT_EQ(Walk(root + "/docs"), QStringList{"docs/mine.txt"});
}

// Names are bytes: a name that is not UTF-8 is walked and queued like any other, spelled so
// that its bytes come back when the file is opened.
TEST_F(WalkTest, NamesThatAreNotUtf8AreWalkedAsBytes)
{
    Make("ünïcode.txt");
    const QByteArray base = QFile::encodeName(root);
    // Uses open() with raw bytes, because a name such as "bad\xff.txt" has no faithful UTF-8
    // spelling to go through QFile with.
    auto touch = [](const QByteArray &path) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    };
    touch(base + "/bad\xff.txt");
    touch(base + "/bad\xfe.doc");
    ASSERT_EQ(::mkdir((base + "/dir\xe9j\xe0").constData(), 0700), 0);
    touch(base + "/dir\xe9j\xe0/inside.txt");
    Walk(root);
    QList<QByteArray> queued;
    for (const TItem &item : queue.Items()) {
        EXPECT_EQ(item.Handler, txt);
        // Converts the path back to bytes, so the check compares what would reach the system and
        // not how the name looks as text.
        queued.append(EncodeFileName(item.Path));
    }
    std::sort(queued.begin(), queued.end());
    // Sorted by byte value: "b", "d", then 0xC3, the first byte of "ü" in UTF-8. "bad\xfe.doc" is
    // missing because ".doc" has no handler, not because of its name.
    EXPECT_EQ(queued, (QList<QByteArray>{base + "/bad\xff.txt", base + "/dir\xe9j\xe0/inside.txt",
                                         base + "/" + QStringLiteral("ünïcode.txt").toUtf8()}));
    // A byte that is not valid UTF-8 is kept as the lone surrogate 0xDC00 plus the byte: 0xE9
    // becomes U+DCE9 and 0xE0 becomes U+DCE0. Valid text cannot contain these, so the way back is
    // unambiguous.
    EXPECT_TRUE(ReportedFolders().contains(QStringLiteral("dir") + QChar(0xDCE9) + "j" + QChar(0xDCE0)));
}

// Folders deeper than the walk goes, and paths longer than the system takes in one piece.
TEST_F(WalkTest, DeepFoldersAreReportedAndLongPathsWalked)
{
    // 25 levels of 200-character names: about 5,000 bytes, past PATH_MAX.
    const QByteArray name(200, 'd');
    // The tree is built from open folders with mkdirat and openat, one short name at a time. mkdir
    // with the full path would fail once that path passes PATH_MAX.
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    QString deep = root;
    for (int level = 0; level < 25; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.constData(), 0700), 0);
        // The child is opened before the parent is closed, since it can be named only relative to
        // the parent. One descriptor is carried from level to level, however deep the tree gets.
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deep += "/" + QString::fromLatin1(name);
    }
    const int file = ::openat(fd, "x.txt", O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "ABCD\n", 5), 5);
    ::close(file);
    ::close(fd);
    // Checks the premise: 25 levels of 201 bytes, slash included, make 5025 bytes on top of root.
    // If the path fitted into PATH_MAX, the test would prove nothing about long paths.
    ASSERT_GT(QFile::encodeName(deep).size(), PATH_MAX);
    Walk(root);
    ASSERT_EQ(queue.Items().size(), 1u);
    EXPECT_EQ(queue.Items()[0].Path, deep + "/x.txt");
    // The file is read by that path too.
    QString error;
    // Queuing the path is of no use if it cannot be opened later, so the opening function has to
    // cope with the same length.
    EXPECT_NE(OpenRegularFileForReading(deep + "/x.txt", &error), nullptr) << error.toStdString();

    // 1,030 levels: the walk stops at 1,024 and says where.
    queue.Clear();
    reports.clear();
    const QString tall = root + "/tall";
    ASSERT_TRUE(QDir().mkpath(tall));
    fd = ::open(QFile::encodeName(tall).constData(), O_RDONLY | O_DIRECTORY);
    // Short names make this tree deep without long paths: 1030 levels add 2060 bytes. It tests the
    // depth limit apart from the path length.
    for (int level = 0; level < 1030; ++level) {
        ASSERT_EQ(::mkdirat(fd, "t", 0700), 0);
        const int next = ::openat(fd, "t", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    Walk(tall);
    QStringList failed;
    for (const auto &r : reports)
        if (r.first == drFailed)
            failed.append(r.second);
    ASSERT_EQ(failed.size(), 1);
    // The folders at levels 1 to 1024 below "tall" are entered, and the one at level 1025 is the
    // path reported as failed. One report is enough, since nothing beneath that folder is looked
    // at.
    EXPECT_EQ(failed.first(), tall + QString("/t").repeated(1025));
    // rm works from open folders too; QTemporaryDir's clean-up would stop at the long paths.
    EXPECT_EQ(QProcess::execute("rm", {"-rf", root + "/" + QString::fromLatin1(name), tall}), 0);
}

// A queued file is read only if it is still the file the walk saw.
TEST_F(WalkTest, AFileSwappedAfterTheWalkIsNotRead)
{
    Make("outside/secret.txt", "card 4111 1111 1111 1234\n");
    Make("tree/link.txt", "nothing");
    Make("tree/swapped.txt", "nothing");
    Make("tree/other.txt", "card 4111 1111 1111 1234\n");
    Make("tree/kept.txt", "card 4111 1111 1111 1234\n");
    Walk(root + "/tree");
    ASSERT_EQ(queue.Items().size(), 4u);
    const QByteArray tree = QFile::encodeName(root + "/tree");
    // The name "link.txt" stays, but it now leads to a file outside the tree that holds the card
    // line. Following it would report a find from a place the walk never visited.
    ASSERT_EQ(::unlink(tree + "/link.txt"), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/outside/secret.txt").constData(), tree + "/link.txt"), 0);
    // The rename puts a different file under the name "swapped.txt", card line included. The walk
    // saw another file there, so it must be refused although it is a regular file at a queued
    // path.
    ASSERT_EQ(::rename(tree + "/other.txt", tree + "/swapped.txt"), 0);
    // A new file under the old name. The original "other.txt" still exists as "swapped.txt", so
    // the two cannot share an inode and the change can be noticed.
    Make("tree/other.txt", "nothing");

    const IExtensionHandlerPtr text = std::make_shared<TPlainTextHandler>();
    // The fixture queued these items with its fake handler, which is swapped here for one that
    // really reads text. Items() gives read-only access, hence the cast; the queue itself is not
    // const.
    for (const TItem &item : queue.Items())
        const_cast<TItem &>(item).Handler = text;
    QMap<QString, QString> failed;
    QStringList found;
    TPrivacyScanCallback cb = [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &,
                                  int, const QString &reason) {
        if (s == drFailed)
            failed.insert(QDir(root).relativeFilePath(p), reason);
        if (s == drFound)
            found.append(QDir(root).relativeFilePath(item->Location()));
    };
    ProcessFileQueue(queue, {qvtest::Criterion("1234", ptCreditCard)}, cb);
    // Three names in "tree" now lead to the card line: "link.txt", "swapped.txt" and "kept.txt".
    // Just the last is still the file that was queued, so it is the one find allowed.
    EXPECT_EQ(found, QStringList{"tree/kept.txt"});
    // The keys come out sorted because QMap orders them. Each refused file is reported as failed,
    // so the user learns that it was not read.
    EXPECT_EQ(failed.keys(), (QStringList{"tree/link.txt", "tree/other.txt", "tree/swapped.txt"}));
    EXPECT_TRUE(failed.value("tree/link.txt").contains("symbolic link")) << failed.value("tree/link.txt").toStdString();
    EXPECT_TRUE(failed.value("tree/swapped.txt").contains("Replaced")) << failed.value("tree/swapped.txt").toStdString();
}

TEST_F(WalkTest, CancelStopsTheFolderWhoseSubfolderWasAboutToBeEntered)
{
    Make("a/s1/f.txt");
    Make("a/s2/f.txt");
    Make("a/s3/f.txt");
    Make("b/s/f.txt");
    // Cancel at the first subfolder of a, whichever the system lists first.
    TPrivacyScanCallback cb = [&](TPrivacyScanStatus, const QString &p, const IPrivacyItemPtr &, bool &cancel,
                                  int, const QString &) {
        // The status is stored as drScanning whatever was passed in, since this test looks at the
        // paths alone.
        reports.append({drScanning, p});
        cancel = p.startsWith(root + "/a/s");
    };
    CollectFiles(root, true, 0, cb, queue);
    const QStringList folders = ReportedFolders();
    EXPECT_EQ(folders.filter(QRegularExpression("^a/s")).size(), 1) << folders.join(' ').toStdString();
    EXPECT_TRUE(folders.contains("b/s")); // the enclosing folder goes on to its next subfolder
    // "a" has no files of its own, and the subfolder whose report was answered with cancel is not
    // entered, so no path below "a" may reach the queue.
    for (const TItem &item : queue.Items())
        EXPECT_FALSE(item.Path.startsWith(root + "/a/")) << item.Path.toStdString();
}

TEST_F(WalkTest, ASingleFileRootFollowsTheSameRules)
{
    Make("one.txt");
    Make("one.doc");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo.txt").constData(), 0600), 0);
    CollectSingleFile(root + "/one.txt", queue);
    CollectSingleFile(root + "/one.doc", queue);
    CollectSingleFile(root + "/fifo.txt", queue);
    CollectSingleFile(root + "/missing.txt", queue);
    // Four calls, one item: ".doc" has no handler, the FIFO is not a regular file and the last
    // name does not exist. Without a callback the refusals are silent.
    ASSERT_EQ(queue.Items().size(), 1u);
    EXPECT_EQ(queue.Items()[0].Path, root + "/one.txt");
    // Named on its own, the FIFO is said to be passed over, with the reason.
    QStringList said;
    // The path and the reason go into one arg() call, which fills both places in a single pass.
    // Chained calls would treat a "%3" inside the path as a placeholder.
    CollectSingleFile(root + "/fifo.txt", queue,
                      [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &, bool &, int,
                          const QString &reason) { said << QString("%1 %2 %3").arg(int(s)).arg(p, reason); });
    EXPECT_EQ(said,
              QStringList{QString("%1 %2 Not a regular file").arg(int(drSkipped)).arg(root + "/fifo.txt")});
    EXPECT_EQ(queue.Items().size(), 1u);
}

TEST_F(WalkTest, ProcessFileQueueReportsEachFileWithItsShareOfTheWork)
{
    for (int i = 0; i < 4; ++i)
        Make(QStringLiteral("f%1.txt").arg(i));
    Walk(root);
    QList<int> percentages;
    TPrivacyScanCallback cb = [&](TPrivacyScanStatus s, const QString &, const IPrivacyItemPtr &, bool &,
                                  int pct, const QString &) {
        // The report for the first file carries 0 percent and is left out here, so four files
        // leave three numbers.
        if (s == drScanning && pct != 0)
            percentages.append(pct);
    };
    EXPECT_EQ(ProcessFileQueue(queue, {}, cb), 4);
    // The share counts the files finished before the one being reported: 1 of 4, 2 of 4 and 3 of 4
    // give 25, 50 and 75. 100 is never reported as a file starts.
    EXPECT_EQ(percentages, (QList<int>{25, 50, 75}));
    // Processing uses the queue up, so a second call would have nothing to do.
    EXPECT_TRUE(queue.Items().empty());
    EXPECT_EQ(txt->checked.size(), 4);
    EXPECT_EQ(txt->extensions, QStringList(4, QStringLiteral(".txt")));
}

// Root may read any folder, so a folder it may not read is shown by a helper that walks the
// tree as an unprivileged user.
TEST_F(WalkTest, SurvivesAFolderItMayNotRead)
{
    // The helper walks as "nobody" when started as root: the tree must sit where that user may
    // pass through every parent, which a temporary folder inside a 0700 home is not.
    qvtest::OtherUserFolder shared;
    if (::geteuid() == 0) {
        if (!shared.isValid())
            GTEST_SKIP() << "cannot walk a tree as another user here: " << shared.whyNot().toStdString();
        // Has to happen before the first Make, because every path below is built from root.
        root = shared.path();
    }
    Make("open/a.txt");
    Make("closed/b.txt");
    Make("z.txt");
    // Every folder on the way must let other users pass, or the helper would fail before it
    // reached "closed". The files get 0644 for the same reason.
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/open").constData(), 0755), 0);
    // Mode 0000 shuts out the owner as well, so the folder is unreadable to an ordinary user who
    // runs the tests. It is set after "b.txt" has been written, which would be impossible
    // afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/closed").constData(), 0000), 0);
    for (const char *f : {"/open/a.txt", "/z.txt"})
        ASSERT_EQ(::chmod(QFile::encodeName(root + f).constData(), 0644), 0);
    QStringList args;
    if (::geteuid() == 0)
        args << QStringLiteral("--as-nobody");
    args << root;
    // The helper gets its own data folder through the environment, since the fixture's setting
    // lives in this process only. Straight after the run "closed" is opened again, before any
    // ASSERT can leave the test, so that clean-up can remove it.
    const auto r = qvtest::RunProgram(qvtest::BinPath(QStringLiteral("qv_helper_walk_tree")), args,
                                      {QStringLiteral("QUORVANE_DATA_DIR=") + root + "/.data"});
    ::chmod(QFile::encodeName(root + "/closed").constData(), 0700);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The helper's output is narrowed to the lines that name queued files. Whatever else it prints
    // does not affect the comparison.
    QStringList queued =
        QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^queued "));
    queued.sort();
    EXPECT_EQ(queued, (QStringList{"queued " + root + "/open/a.txt", "queued " + root + "/z.txt"}));
}

// A tree of many folders for walks on several listing threads: folders nested a few levels
// and one chain deeper, files with and without handlers, a symbolic link to a folder, a FIFO
// named like text, an empty folder and the data folder inside the tree.
class ListedWalkTest : public WalkTest {
protected:
    void SetUp() override
    {
        // The base SetUp goes first: it sets root, registers the handlers and saves the old data
        // folder, all of which the code below builds on.
        WalkTest::SetUp();
        for (int i = 0; i < 40; ++i) {
            const QString p = QStringLiteral("p%1").arg(i);
            Make(p + "/f.txt");
            Make(p + "/g.zip");
            Make(p + "/h.dat");
            // The shape varies with i, so that listings differ in size and finish at different
            // times. For i = 9, 9 % 5 gives the folders q0 to q3, and q3 holds r0, r1 and r2.
            for (int j = 0; j < i % 5; ++j) {
                Make(p + QStringLiteral("/q%1/f.txt").arg(j));
                for (int k = 0; k < j; ++k)
                    Make(p + QStringLiteral("/q%1/r%2/x.txt").arg(j).arg(k));
            }
        }
        QString chain = QStringLiteral("p9");
        for (int d = 0; d < 30; ++d) {
            chain += QStringLiteral("/c%1").arg(d);
            Make(chain + "/deep.txt");
        }
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("p11/empty")));
        // A folder large enough to be looked at in pieces on several threads: files with and
        // without handlers and subfolders among them, in the listing's own order.
        for (int i = 0; i < 2600; ++i) {
            const QString name = QStringLiteral("big/n%1").arg(i);
            if (i % 250 == 7)
                Make(name + "/inner.txt");
            else
                Make(name + (i % 3 == 0 ? ".dat" : i % 3 == 1 ? ".txt" : ".zip"));
        }
        ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/big/fifo.txt").constData(), 0600), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(root + "/p0").constData(),
                            QFile::encodeName(root + "/p3/back").constData()),
                  0);
        ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/p5/pipe.txt").constData(), 0600), 0);
        // Replaces the data folder set by the base SetUp. It exists, since 7 % 5 gives p7 the
        // folders q0 and q1, and the trailing slash checks that spelling does not matter.
        SetUserDataFolder(root + QStringLiteral("/p7/q1/"));
    }

    // Every report of a walk of root on the given listing threads, then what it queued, in order.
    QStringList Listed(int threads, const QString &cancelAtFolder = QString())
    {
        QStringList out;
        const TPrivacyScanCallback cb = [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &,
                                            bool &cancel, int percent, const QString &reason) {
            // Each report becomes one line of status, path, percentage and reason. Two walks are
            // then equal only if all four agree for every report and the reports come in the same
            // order.
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(int(s))
                       .arg(QDir(root).relativeFilePath(p))
                       .arg(percent)
                       .arg(reason);
            cancel = !cancelAtFolder.isEmpty() && p == root + "/" + cancelAtFolder;
        };
        // A local queue rather than the fixture's, so that calls with different thread counts do
        // not mix their items.
        TFileQueue q;
        const bool cancelled = CollectFiles(root, true, 7, cb, q, 0, threads);
        out << QStringLiteral("cancelled %1").arg(cancelled);
        for (const TItem &item : q.Items())
            out << "queued " + QDir(root).relativeFilePath(item.Path);
        return out;
    }
};

int ThreadsOfThisProcess()
{
    // Linux shows one folder per running thread under /proc/self/task, so the number of entries is
    // the thread count at this moment.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST_F(ListedWalkTest, FoldersListedOnManyThreadsGiveTheWalkOfOne)
{
    const QStringList one = Listed(1);
    // These checks on the single-threaded result make sure the tree really holds each special
    // case. Without them two equally empty walks would pass the comparison below.
    ASSERT_GT(one.filter(QRegularExpression(QStringLiteral("^1\\|"))).size(), 100) << "many folders";
    ASSERT_EQ(one.filter(QStringLiteral("Symbolic link to a folder")).size(), 1);
    ASSERT_EQ(one.filter(QStringLiteral("own data folder")).size(), 1);
    ASSERT_EQ(one.filter(QStringLiteral("p5/pipe.txt")).size(), 1);
    ASSERT_EQ(one.filter(QStringLiteral("c29/deep.txt")).size(), 1);
    // Of 2600 indexes, 867 are divisible by 3, which leaves 1733. Eight of the 11 subfolders fall
    // among those, and 1733 - 8 = 1725.
    ASSERT_EQ(one.filter(QRegularExpression(QStringLiteral("^queued big/n\\d+\\.(txt|zip)$"))).size(), 1725);
    ASSERT_EQ(one.filter(QStringLiteral("big/fifo.txt")).size(), 1);
    // The large folder's files are queued in the order its listing gives them.
    QStringList listed;
    if (DIR *dir = ::opendir(QFile::encodeName(root + "/big").constData())) {
        while (const dirent *e = ::readdir(dir)) {
            const QString name = QString::fromLatin1(e->d_name);
            // The pattern drops the subfolders, whose names have no extension, the ".dat" files
            // and the FIFO, so that the list holds just what should be queued from this folder.
            if (QRegularExpression(QStringLiteral("^n\\d+\\.(txt|zip)$")).match(name).hasMatch())
                listed << "queued big/" + name;
        }
        ::closedir(dir);
    }
    EXPECT_EQ(one.filter(QRegularExpression(QStringLiteral("^queued big/n\\d+\\.(txt|zip)$"))), listed);
    // The thread count may change the speed but nothing that can be seen: reports, their order and
    // the queue must equal those of one thread, with few threads as well as with many.
    for (int threads : {2, 8, 64})
        EXPECT_EQ(Listed(threads), one) << threads << " listing threads";
}

TEST_F(ListedWalkTest, ACancelDuringAParallelWalkStopsWhereAWalkOnOneThreadStops)
{
    // Taken before the first walk, so that the final comparison shows any thread that a cancelled
    // walk left running.
    const int before = ThreadsOfThisProcess();
    // The cancel is answered at different depths: at two top-level folders, inside the deep chain,
    // and at a nested folder. p22 has a q1 because 22 % 5 gives q0 and q1.
    for (const char *folder : {"p0", "p9/c0/c1/c2", "p22/q1", "p39"}) {
        const QStringList one = Listed(1, QString::fromLatin1(folder));
        // Proves that the folder was met and the answer taken. With a mistyped name nothing would
        // be cancelled, and the comparison would test an ordinary walk.
        ASSERT_TRUE(one.contains("cancelled 1")) << folder;
        // Nothing after the answer: the cancelled folder's report ends the walk's reports.
        ASSERT_TRUE(one.filter(QRegularExpression(QStringLiteral("^\\d")))
                        .constLast()
                        .startsWith(QStringLiteral("1|") + folder + "|"))
            << folder;
        for (int threads : {2, 8})
            EXPECT_EQ(Listed(threads, QString::fromLatin1(folder)), one)
                << folder << ", " << threads << " threads";
    }
    // The listing threads end with the walk.
    EXPECT_EQ(ThreadsOfThisProcess(), before);
}

} // namespace
