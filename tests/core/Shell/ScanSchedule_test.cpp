// The schedule's unit files in a temporary XDG_CONFIG_HOME, and the systemctl calls that go with
// them through a stand-in for the user's service manager.

#include "TestSupport.h"

#include "core/Shell/ScanSchedule.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Fixture that lets the schedule functions write real unit files under a temporary folder while no
// real systemctl runs. The systemd member carries two callbacks, one that answers whether a user
// manager is there and one that records its arguments instead of starting a process.
class ScanScheduleTest : public ::testing::Test {
protected:
    // The callbacks capture this and read available and failWith when they are called, so a test
    // can change either member after SetUp and the next SetScanSchedule sees it.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        config = std::make_unique<qvtest::EnvGuard>("XDG_CONFIG_HOME", tmp.path().toUtf8());
        folder = tmp.path() + "/systemd/user";
        systemd.Available = [this] { return available; };
        // The joined arguments make one string per call, so calls shows both content and order. A
        // non-empty failWith becomes the command's output together with exit code 1.
        systemd.Systemctl = [this](const QStringList &arguments, QString &output) {
            calls << arguments.join(' ');
            output = failWith;
            return failWith.isEmpty() ? 0 : 1;
        };
    }

    // Declared before config, so it is destroyed after it: the folder outlives the guard that
    // points the variable at it.
    QTemporaryDir tmp;
    std::unique_ptr<qvtest::EnvGuard> config;
    QString folder;
    TSystemdUser systemd;
    bool available = true;
    QString failWith;
    QStringList calls;
};

TEST_F(ScanScheduleTest, DailyAndWeeklyWriteTheUnitsAndEnableTheTimer)
{
    // Weekly runs over the units that Daily left, without an Off in between, so the second pass
    // also covers replacing a schedule. Clearing calls keeps the exact list comparison valid for
    // both passes.
    for (const TScanSchedule s : {TScanSchedule::Daily, TScanSchedule::Weekly}) {
        const QString name = ScanScheduleName(s);
        SCOPED_TRACE(name.toStdString());
        calls.clear();
        QString message;
        ASSERT_TRUE(SetScanSchedule(s, "/opt/my apps/quorvane-cli", systemd, message)) << qPrintable(message);
        EXPECT_EQ(message, "Scans run " + name + ", with the saved criteria over the default folders");
        EXPECT_EQ(calls, (QStringList{"daemon-reload", "enable --now quorvane-scan.timer"}));
        const QByteArray service = qvtest::ReadFile(folder + "/quorvane-scan.service");
        // The newlines on both sides make this match a whole line. The quotes keep the path with
        // its space a single word for systemd.
        EXPECT_TRUE(service.contains("\nExecStart=\"/opt/my apps/quorvane-cli\" scan --scheduled\n"))
            << service.constData();
        for (const char *line : {"\nType=oneshot\n", "\nNice=19\n", "\nIOSchedulingClass=idle\n",
                                 "\nCPUSchedulingPolicy=idle\n", "\nSuccessExitStatus=1\n"})
            EXPECT_TRUE(service.contains(line)) << line;
        const QByteArray timer = qvtest::ReadFile(folder + "/quorvane-scan.timer");
        EXPECT_TRUE(timer.contains("\nOnCalendar=" + name.toUtf8() + "\n")) << timer.constData();
        EXPECT_TRUE(timer.contains("\nPersistent=true\n"));
        EXPECT_TRUE(timer.contains("\nWantedBy=timers.target\n"));
        // CurrentScanSchedule gets no TSystemdUser, so its answer cannot come from the recorded
        // calls.
        EXPECT_EQ(CurrentScanSchedule(), s);
    }
}

TEST_F(ScanScheduleTest, OffDisablesTheTimerAndRemovesTheUnits)
{
    QString message;
    ASSERT_TRUE(SetScanSchedule(TScanSchedule::Weekly, "/usr/bin/quorvane-cli", systemd, message));
    calls.clear();
    ASSERT_TRUE(SetScanSchedule(TScanSchedule::Off, "/usr/bin/quorvane-cli", systemd, message))
        << qPrintable(message);
    EXPECT_EQ(message, "Scheduled scans are off");
    // The timer is disabled before the reload, the reverse of switching on, where the reload has
    // to make the new unit known before it can be enabled.
    EXPECT_EQ(calls, (QStringList{"disable --now quorvane-scan.timer", "daemon-reload"}));
    EXPECT_FALSE(QFile::exists(folder + "/quorvane-scan.timer"));
    EXPECT_FALSE(QFile::exists(folder + "/quorvane-scan.service"));
    EXPECT_EQ(CurrentScanSchedule(), TScanSchedule::Off);
    // Off again: nothing to disable.
    calls.clear();
    ASSERT_TRUE(SetScanSchedule(TScanSchedule::Off, "/usr/bin/quorvane-cli", systemd, message));
    EXPECT_EQ(message, "No scan was scheduled");
    EXPECT_EQ(calls, QStringList{"daemon-reload"});
}

TEST_F(ScanScheduleTest, WithoutAUserManagerNothingChanges)
{
    QString message;
    ASSERT_TRUE(SetScanSchedule(TScanSchedule::Daily, "/usr/bin/quorvane-cli", systemd, message));
    const QByteArray timer = qvtest::ReadFile(folder + "/quorvane-scan.timer");
    available = false;
    calls.clear();
    // Both a change and a switch-off must be refused before the first systemctl call and before
    // the files are touched: calls stays empty and the timer keeps its bytes.
    for (const TScanSchedule s : {TScanSchedule::Weekly, TScanSchedule::Off}) {
        EXPECT_FALSE(SetScanSchedule(s, "/usr/bin/quorvane-cli", systemd, message));
        EXPECT_EQ(message, "No systemd user session is running here: the schedule was not changed");
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(qvtest::ReadFile(folder + "/quorvane-scan.timer"), timer);
    EXPECT_EQ(CurrentScanSchedule(), TScanSchedule::Daily);
}

TEST_F(ScanScheduleTest, AFailedSystemctlSaysWhat)
{
    failWith = "Failed to connect to bus";
    QString message;
    EXPECT_FALSE(SetScanSchedule(TScanSchedule::Daily, "/usr/bin/quorvane-cli", systemd, message));
    EXPECT_EQ(message, "systemctl --user daemon-reload failed (1): Failed to connect to bus");
}

TEST(ScheduledScanService, QuotesTheProgramAsSystemdReadsIt)
{
    // In the expected line the quote and the backslash gain a backslash, while % and $ are
    // doubled, because systemd would otherwise expand them as a specifier and a variable.
    const QByteArray service = ScheduledScanService("/home/a \"b\"/100%/$HOME/q\\cli");
    EXPECT_TRUE(
        service.contains("\nExecStart=\"/home/a \\\"b\\\"/100%%/$$HOME/q\\\\cli\" scan --scheduled\n"))
        << service.constData();
}

TEST(ScanScheduleNames, RoundTrip)
{
    for (const TScanSchedule s : {TScanSchedule::Off, TScanSchedule::Daily, TScanSchedule::Weekly})
        EXPECT_EQ(ScanScheduleFromName(ScanScheduleName(s)), s);
    // An unknown name must give a result that tests as false, not one of the schedules.
    EXPECT_FALSE(ScanScheduleFromName("hourly"));
}

} // namespace
