// quorvane-cli scan with the scan index, and index status and clear, as a separate program over
// a temporary tree, data folder and cache folder.

#include "TestSupport.h"

#include "core/Shell/Settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Runs the command-line program over a small tree that is built anew for each test. Data, config
// and cache folders all lie under one temporary root, so no test sees the index of another or of
// the user who runs it.
class IndexCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        tree = root + "/tree";
        // Has to be the place the program derives from the XDG_CACHE_HOME that Run passes. The
        // tests write, read and look for the index here directly, and the first one compares this
        // path with the one that status prints.
        indexPath = root + "/cache/Quorvane/scan-index.sqlite";
        qvtest::WriteFile(tree + "/a.txt", "card 4111 1111 1111 1234\n");
        qvtest::WriteFile(tree + "/sub/b.log", "ssn 123-45-6789\n");
        // The name promises gzip and the content is not, so this file supplies the failure that
        // the scans have to report. The file after it holds no number at all: it adds to the count
        // of files but not to the findings.
        qvtest::WriteFile(tree + "/c.txt.gz", "not gzip\n");
        qvtest::WriteFile(tree + "/d.txt", "nothing\n");
        QFile::copy(QStringLiteral(QV_FIXTURES_DIR "/mail/zip.eml"), tree + "/sub/m.eml");
    }

    // Each call is a new process, so whatever one call passes on to the next goes through the
    // folders named here. That is what makes a second scan a true test of the index on disk.
    qvtest::ProcessResult Run(const QStringList &args)
    {
        return qvtest::RunProgram(qvtest::BinPath("quorvane-cli"), args,
                                  {"QUORVANE_DATA_DIR=" + root + "/data",
                                   "XDG_CONFIG_HOME=" + root + "/config",
                                   "XDG_CACHE_HOME=" + root + "/cache"},
                                  60000);
    }

    // The two criteria are fixed here so that repeated scans belong to the same set in the index;
    // extra takes further options, and the tree comes last. A test that needs other criteria calls
    // Run itself.
    qvtest::ProcessResult Scan(const QStringList &extra = {})
    {
        return Run(
            QStringList{"scan", "--criterion", "credit-card:1234", "--criterion", "social-security:6789"} +
            extra + QStringList{tree});
    }

    QTemporaryDir tmp;
    QString root, tree, indexPath;
};

// The first scan fills the index and its output becomes the reference. Every later form of the
// same scan has to print the same bytes: with the index, with --full, on three threads, and once
// more after the index is cleared.
TEST_F(IndexCliTest, RescansPrintWhatAFullScanPrintsAndStatusCountsTheFiles)
{
    // Files are trusted as unchanged only when their times are two seconds older than the scan.
    QThread::msleep(2100);
    const qvtest::ProcessResult first = Scan({"--json"});
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    EXPECT_TRUE(first.err.isEmpty()) << first.err.constData();
    // Makes sure that the reference output holds a failure, so the comparisons below also show
    // that a rescan repeats failures and not just findings.
    EXPECT_TRUE(first.out.contains("\"event\":\"failed\"")) << first.out.constData();

    const qvtest::ProcessResult status = Run({"index", "status"});
    ASSERT_EQ(status.exitCode, 0) << status.err.constData();
    EXPECT_TRUE(status.out.contains("Scan index: " + indexPath.toUtf8() + "\n")) << status.out.constData();
    // The five are a.txt, sub/b.log, c.txt.gz, d.txt and sub/m.eml. The unreadable archive and the
    // file without a number count as well, and the mail counts once, whatever it contains.
    EXPECT_TRUE(status.out.contains("\nFiles: 5\n")) << status.out.constData();
    // The first digit must be 1 to 9, so a reported size of 0 bytes does not match.
    EXPECT_TRUE(
        QRegularExpression("\nSize: [1-9][0-9]* bytes").match(QString::fromUtf8(status.out)).hasMatch())
        << status.out.constData();
    EXPECT_TRUE(status.out.contains("(just now)")) << status.out.constData();

    // The output is compared as bytes, so the order of the events counts too: three threads may
    // not reorder them.
    for (const QStringList &extra :
         {QStringList{"--json"}, QStringList{"--json", "--full"}, QStringList{"--json", "--threads", "3"}}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const qvtest::ProcessResult again = Scan(extra);
        EXPECT_EQ(again.exitCode, first.exitCode);
        EXPECT_EQ(again.out, first.out);
        EXPECT_TRUE(again.err.isEmpty()) << again.err.constData();
    }
    // The human form too.
    EXPECT_EQ(Scan().out, Scan({"--full"}).out);

    // Clearing removes the file itself. Status then answers with exit code 1 and a message on
    // standard output, and the scan after it starts from nothing and still has to match the
    // reference.
    const qvtest::ProcessResult cleared = Run({"index", "clear"});
    EXPECT_EQ(cleared.exitCode, 0) << cleared.err.constData();
    EXPECT_FALSE(QFile::exists(indexPath));
    const qvtest::ProcessResult none = Run({"index", "status"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.startsWith("No scan index yet")) << none.out.constData();
    EXPECT_EQ(Scan({"--json"}).out, first.out);
}

TEST_F(IndexCliTest, ADamagedIndexIsSetAsideWithOneWarning)
{
    // Put in place before the first scan, so that the scan meets a file of the right name whose
    // content is no database.
    qvtest::WriteFile(indexPath, QByteArray(4096, 'x'));
    const qvtest::ProcessResult first = Scan({"--json"});
    EXPECT_EQ(first.exitCode, 0);
    const QString err = QString::fromUtf8(first.err);
    // The count of line breaks is the count of warnings: one for the whole index, not one for each
    // file scanned.
    EXPECT_EQ(err.count('\n'), 1) << qPrintable(err);
    EXPECT_TRUE(err.startsWith("quorvane-cli: warning: The scan index " + indexPath + " could not be read"))
        << qPrintable(err);
    // The damaged file is kept under another name. The next scan must therefore run without a
    // warning, and print what the first one printed.
    EXPECT_TRUE(QFile::exists(indexPath + ".set-aside"));
    const qvtest::ProcessResult second = Scan({"--json"});
    EXPECT_EQ(second.out, first.out);
    EXPECT_TRUE(second.err.isEmpty()) << second.err.constData();
}

// A scan without the index reads every file and leaves the index exactly as it was, also under
// other criteria (which would otherwise key the index anew).
TEST_F(IndexCliTest, AScanWithoutTheIndexLeavesItAlone)
{
    // This scan creates the index; without it there would be nothing that the later scans could
    // leave alone.
    const qvtest::ProcessResult first = Scan({"--json"});
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    const QByteArray before = qvtest::ReadFile(indexPath);
    const QByteArray statusBefore = Run({"index", "status"}).out;
    // Guards the comparison further down: if no index had been written, two empty reads would be
    // equal and prove nothing.
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(Scan({"--json", "--no-index"}).out, first.out);
    const qvtest::ProcessResult other =
        Run({"scan", "--json", "--no-index", "--criterion", "credit-card:9999", tree});
    // Exit code 1 stands for a scan that ran and found nothing, unlike the 2 for wrong usage
    // below. The broken archive fails whatever the criteria are, hence one failure beside zero
    // findings.
    EXPECT_EQ(other.exitCode, 1) << other.err.constData(); // nothing found
    EXPECT_TRUE(other.out.endsWith("\"findings\":0,\"failed\":1,\"skipped\":0}\n")) << other.out.constData();
    EXPECT_EQ(qvtest::ReadFile(indexPath), before);
    EXPECT_EQ(Run({"index", "status"}).out, statusBefore);
    // Each pair contradicts itself, as --no-index cannot go with an option that concerns the index
    // or the scheduled scan. Looking for the option's name in the message tells this refusal from
    // other usage errors with the same exit code.
    for (const QStringList &wrong : {QStringList{"--no-index", "--full"}, QStringList{"--no-index", "--scheduled"}}) {
        const qvtest::ProcessResult r = Run(QStringList{"scan"} + wrong);
        EXPECT_EQ(r.exitCode, 2) << wrong.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("--no-index")) << r.err.constData();
    }
}

// A one-off scan with other criteria keeps its own files beside those of the usual criteria, and
// status shows each set by a digest and its count of criteria.
TEST_F(IndexCliTest, AScanWithOtherCriteriaLeavesTheFilesOfTheUsualOnes)
{
    QThread::msleep(2100); // files are kept only when their times are two seconds older than the scan
    const qvtest::ProcessResult first = Scan({"--json"});
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    // Kept in a variable because the same command runs again at the end, where its output has to
    // equal that of its first run.
    const QStringList other{"scan", "--json", "--criterion", "credit-card:9999", tree};
    const qvtest::ProcessResult oneOff = Run(other);
    EXPECT_EQ(oneOff.exitCode, 1) << oneOff.err.constData(); // nothing found
    EXPECT_TRUE(oneOff.err.isEmpty()) << oneOff.err.constData();

    const QString status = QString::fromUtf8(Run({"index", "status"}).out);
    // The tree still has five files. Each set of criteria keeps its own entry for each file, so
    // two sets make 2 * 5 = 10.
    EXPECT_TRUE(status.contains("\nFiles: 10\n")) << qPrintable(status);
    // The set with one criterion is expected first; it is the one used last. The closing $ right
    // after the second line means that a third set, or any other text behind it, makes the match
    // fail. The two groups catch the digests.
    const QRegularExpression line("\nCriteria sets kept: 2 of 4\n"
                                  "  ([0-9a-f]{8}): 1 criterion, 5 files, last used \\d{4}-\\d\\d-\\d\\d "
                                  "\\d\\d:\\d\\d:\\d\\d \\(just now\\)\n"
                                  "  ([0-9a-f]{8}): 2 criteria, 5 files, last used \\d{4}-\\d\\d-\\d\\d "
                                  "\\d\\d:\\d\\d:\\d\\d \\(just now\\)\n$");
    const QRegularExpressionMatch match = line.match(status);
    ASSERT_TRUE(match.hasMatch()) << qPrintable(status);
    // Different criteria must give different digests, or the two lines could not be told apart.
    EXPECT_NE(match.captured(1), match.captured(2));

    // Both sets scan again as they did the first time, and both stay.
    EXPECT_EQ(Scan({"--json"}).out, first.out);
    EXPECT_EQ(Run(other).out, oneOff.out);
    // Still two: the repeated scans went back to the sets they had made and did not add new ones.
    EXPECT_TRUE(Run({"index", "status"}).out.contains("\nCriteria sets kept: 2 of 4\n"));
    // Clearing takes both sets at once, so status has no index left to describe.
    EXPECT_EQ(Run({"index", "clear"}).exitCode, 0);
    EXPECT_EQ(Run({"index", "status"}).exitCode, 1);
}

// A missing subcommand, an unknown one and one argument too many. The message has to begin with
// the command's own name, so a general usage text would not pass.
TEST_F(IndexCliTest, UsageErrors)
{
    for (const QStringList &args :
         {QStringList{"index"}, QStringList{"index", "show"}, QStringList{"index", "status", "extra"}}) {
        const qvtest::ProcessResult r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("quorvane-cli: index ")) << r.err.constData();
    }
}

} // namespace

namespace {

// The timer's scan and the schedule command, in a home of the test's own.
class ScheduleCliTest : public ::testing::Test {
protected:
    // Documents is made here because the scheduled scans below are given no folder, and the tests
    // expect them to find what is put there.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        home = tmp.path() + "/home";
        ASSERT_TRUE(QDir().mkpath(home + "/Documents"));
    }

    // Every folder the program derives from the environment is moved under the temporary one, and
    // XDG_RUNTIME_DIR is overridden too, so the schedule and settings of the person running the
    // tests stay out of it. Entries of extraEnv are appended last.
    qvtest::ProcessResult Run(const QStringList &args, const QStringList &extraEnv = {})
    {
        return qvtest::RunProgram(
            qvtest::BinPath("quorvane-cli"), args,
            QStringList{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                        "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share",
                        "QUORVANE_DATA_DIR=" + tmp.path() + "/data", "XDG_RUNTIME_DIR="} +
                extraEnv,
            120000);
    }

    QTemporaryDir tmp;
    QString home;
};

// Turning the schedule off is refused just like turning it on: all three words give the same
// message and exit code 1.
TEST_F(ScheduleCliTest, WithoutAUserManagerTheScheduleIsNotChanged)
{
    for (const char *what : {"daily", "weekly", "off"}) {
        const qvtest::ProcessResult r = Run({"schedule", what});
        EXPECT_EQ(r.exitCode, 1) << what;
        EXPECT_EQ(r.err,
                  "quorvane-cli: No systemd user session is running here: the schedule was not changed\n");
    }
    // The refusal has to come before anything is written. A unit file left behind would be a
    // schedule that the message says was not changed.
    EXPECT_FALSE(QDir(home + "/.config/systemd").exists());
    const qvtest::ProcessResult status = Run({"schedule", "status"});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_EQ(status.out, "Scheduled scans: off\nLast scheduled scan: never\n");
    // An unknown or missing word is wrong usage, exit code 2, and is told apart from the 1 for a
    // system that cannot carry out a valid request.
    EXPECT_EQ(Run({"schedule", "hourly"}).exitCode, 2);
    EXPECT_EQ(Run({"schedule"}).exitCode, 2);
}

// Three scheduled scans in a row, each compared with the one before it. The order matters: the
// files added between the second and the third are new only because the second ran without them.
TEST_F(ScheduleCliTest, AScheduledScanSaysHowManyFilesAreNewSinceTheLastOne)
{
    // Saved as a setting because a scheduled scan takes no --criterion, as the end of this test
    // checks.
    ASSERT_EQ(Run({"criteria", "add", "credit-card", "1234"}).exitCode, 0);
    qvtest::WriteFile(home + "/Documents/a.txt", "card 4111 1111 1111 1234\n");
    const qvtest::ProcessResult first = Run({"scan", "--scheduled"});
    EXPECT_EQ(first.exitCode, 0) << first.err.constData();
    EXPECT_TRUE(first.out.contains("/Documents/a.txt")) << first.out.constData();
    // The first scan has none before it to compare with, so it lists a.txt without calling it new.
    EXPECT_FALSE(first.out.contains("did not report")) << first.out.constData();

    // The same files again: nothing new.
    EXPECT_FALSE(Run({"scan", "--scheduled"}).out.contains("did not report"));

    qvtest::WriteFile(home + "/Documents/b.txt", "card 4111 1111 1111 1234\n");
    qvtest::WriteFile(home + "/Documents/c.txt", "card 4111 1111 1111 1234\n");
    const qvtest::ProcessResult third = Run({"scan", "--scheduled"});
    EXPECT_EQ(third.exitCode, 0);
    // Two and not three: a.txt was already reported by the earlier scans.
    EXPECT_TRUE(third.out.endsWith("2 files hold a number that the last scheduled scan did not report\n"))
        << third.out.constData();
    {
        // What the desktop program's home page shows of the last scan: this one, whichever way
        // it ran.
        const qvtest::EnvGuard config("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        EXPECT_TRUE(qv::RegValueExists(qv::HKEY_CURRENT_USER, qv::SettingsKeyPath(), "IDScanDate"));
        // Here it is all three files, a.txt, b.txt and c.txt: the saved result counts what the
        // scan found, not what was new.
        EXPECT_EQ(qv::RegReadInteger(qv::HKEY_CURRENT_USER, qv::SettingsKeyPath(), "IDScanFound"), 3);
    }

    const qvtest::ProcessResult status = Run({"schedule", "status"});
    // The time has replaced the word "never" that status prints before any scheduled scan has run.
    EXPECT_TRUE(QRegularExpression("\nLast scheduled scan: 20[0-9][0-9]-[01][0-9]-[0-3][0-9] [0-9:]{8}\n$")
                    .match(QString::fromUtf8(status.out))
                    .hasMatch())
        << status.out.constData();
    // Its own criteria and folders only.
    EXPECT_EQ(Run({"scan", "--scheduled", home}).exitCode, 2);
    EXPECT_EQ(Run({"scan", "--scheduled", "--criterion", "credit-card:1234"}).exitCode, 2);
}

} // namespace

namespace {

// The desktop notification of a scheduled scan that finds new files, through a notification
// service of the test's own on a session bus of its own (dbus-run-session). The command-line
// program is copied into a folder beside a stand-in for the desktop program, which it starts when
// the notification is clicked.
class ScheduledNotificationTest : public ScheduleCliTest {
protected:
    // The base class comes first, as it makes the home folder used below. The order at the end
    // counts too: the criterion is saved, a.txt written and one scan run, so that only files a
    // test adds later are new.
    void SetUp() override
    {
        ScheduleCliTest::SetUp();
        // Empty when the program is not installed. Only the test that needs a session bus is
        // skipped then; the other runs its scans directly.
        runSession = QStandardPaths::findExecutable("dbus-run-session");
        bin = tmp.path() + "/bin";
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QFile::copy(qvtest::BinPath("quorvane-cli"), bin + "/quorvane-cli"));
        // The scan reads its files in the reader program installed beside it.
        ASSERT_TRUE(QFile::copy(qvtest::BinPath("quorvane-reader"), bin + "/quorvane-reader"));
        marker = tmp.path() + "/desktop-started";
        qvtest::WriteFile(bin + "/quorvane", "#!/bin/sh\necho \"$@\" > '" + marker.toUtf8() + "'\n");
        ASSERT_TRUE(
            QFile::setPermissions(bin + "/quorvane", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Run uses the program at its usual place and Scheduled the copy. Both get the same home
        // and data folders, so the copy sees this criterion.
        ASSERT_EQ(Run({"criteria", "add", "credit-card", "1234"}).exitCode, 0);
        qvtest::WriteFile(home + "/Documents/a.txt", "card 4111 1111 1111 1234\n");
        ASSERT_EQ(Scheduled({}).exitCode, 0);
    }

    // scan --scheduled with the copied program; with a mode, under a session bus whose
    // notification service answers so.
    qvtest::ProcessResult Scheduled(const QString &mode, const QStringList &extraEnv = {})
    {
        const QString cli = bin + "/quorvane-cli";
        if (mode.isEmpty())
            return RunWith(cli, {"scan", "--scheduled"}, extraEnv);
        // The helper gets the file to record in, the answer to give and then the whole scan
        // command, all within the session that dbus-run-session sets up.
        return RunWith(runSession,
                       {"--", qvtest::BinPath("qv_helper_notification_server"), record, mode, cli, "scan",
                        "--scheduled"},
                       extraEnv);
    }

    // Passes the same environment as Run but lets the caller choose the program, which may be the
    // copy or the bus launcher.
    qvtest::ProcessResult RunWith(const QString &program, const QStringList &args,
                                  const QStringList &extraEnv)
    {
        return qvtest::RunProgram(
            program, args,
            QStringList{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                        "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share",
                        "QUORVANE_DATA_DIR=" + tmp.path() + "/data", "XDG_RUNTIME_DIR="} +
                extraEnv,
            120000);
    }

    QString runSession, bin, marker;
    // Only a placeholder for scans without a mode, which do not use it. A test that passes a mode
    // sets its own path first.
    QString record = QDir::tempPath() + "/unused";
};

TEST_F(ScheduledNotificationTest, NewFilesAreNotifiedAndTheClickOpensTheDesktopProgram)
{
    if (runSession.isEmpty())
        GTEST_SKIP() << "dbus-run-session is not installed: no session bus can be started for the test";
    record = tmp.path() + "/notifications";

    qvtest::WriteFile(home + "/Documents/b.txt", "card 4111 1111 1111 1234\n");
    const qvtest::ProcessResult clicked = Scheduled("click");
    EXPECT_EQ(clicked.exitCode, 0) << clicked.err.constData();
    EXPECT_TRUE(clicked.out.endsWith("1 file holds a number that the last scheduled scan did not report\n"))
        << clicked.out.constData();
    // The whole line is compared, which also fixes the singular wording for one file and the
    // action behind the click.
    EXPECT_EQ(
        qvtest::ReadFile(record),
        "Quorvane|quorvane|A new file holds one of your ID numbers|The scheduled scan found it; the last "
        "one did not. Open Quorvane to see the results.|default,Show the results|org.quorvane.Quorvane\n");
    // It is started on its own, and may take a moment.
    for (int i = 0; i < 400 && !QFile::exists(marker); ++i)
        QThread::msleep(50);
    // The shell creates the marker before echo writes into it, so a file that exists may still be
    // empty. That is why a second wait, for content, follows before the content is compared.
    EXPECT_TRUE(QFile::exists(marker)) << "the desktop program was not started";
    // On the results of the saved scan, not on its home page.
    for (int i = 0; i < 100 && qvtest::ReadFile(marker).isEmpty(); ++i)
        QThread::msleep(50);
    EXPECT_EQ(qvtest::ReadFile(marker), "--results\n");

    // Closed without a click: nothing is started.
    QFile::remove(marker);
    // Both files must go before the next scan, so that what is read afterwards can only come from
    // that scan.
    QFile::remove(record);
    qvtest::WriteFile(home + "/Documents/c.txt", "card 4111 1111 1111 1234\n");
    qvtest::WriteFile(home + "/Documents/d.txt", "card 4111 1111 1111 1234\n");
    const qvtest::ProcessResult closed = Scheduled("close");
    EXPECT_EQ(closed.exitCode, 0) << closed.err.constData();
    EXPECT_TRUE(
        qvtest::ReadFile(record).startsWith("Quorvane|quorvane|2 new files hold one of your ID numbers|"));
    // That nothing starts can only be seen after waiting a while, since a program started by the
    // scan would show up late.
    QThread::msleep(500);
    EXPECT_FALSE(QFile::exists(marker));

    // Nothing new: no notification.
    QFile::remove(record);
    // The helper would answer with a click here as well, so a missing record shows that no
    // notification was sent at all.
    EXPECT_EQ(Scheduled("click").exitCode, 0);
    EXPECT_FALSE(QFile::exists(record));
}

// The bus address names a socket that does not exist. The failed notification may cost only a
// warning: exit code, findings and the line about new files stay as in any other scan, and the
// desktop program is not started.
TEST_F(ScheduledNotificationTest, WithoutASessionBusTheScanSaysSoAndEndsAsUsual)
{
    qvtest::WriteFile(home + "/Documents/b.txt", "card 4111 1111 1111 1234\n");
    const qvtest::ProcessResult r =
        Scheduled({}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + tmp.path() + "/no-bus"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.endsWith("1 file holds a number that the last scheduled scan did not report\n"));
    EXPECT_TRUE(r.err.startsWith("quorvane-cli: warning: the desktop notification could not be shown ("))
        << r.err.constData();
    EXPECT_FALSE(QFile::exists(marker));
}

} // namespace
