/*
 * Drives the real settings window against the settings store: a test writes a value, builds the
 * window, checks what the controls show, changes them and presses OK or cancels, then reads the
 * store back. The value has to be written before the window is built, because the controls are
 * expected to show it right after construction. Stored values outlive a test within the process,
 * so the fixtures put defaults back in TearDown. Where a schedule is saved, recording functions
 * take the place of the service manager, and replies to modal windows are queued before the click
 * that opens them.
 */
#include "../Privacy/PrivacyGuiTest.h"

#include "core/Index/ScanIndex.h"
#include "core/Privacy/ScanThread.h"
#include "core/Shell/FileTimeLimit.h"
#include "core/Shell/ScanSchedule.h"
#include "core/Shell/Settings.h"
#include "gui/Common/SecureStorageOptIn.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Privacy/IgnoreListWindow.h"
#include "gui/Shell/SettingsWindow.h"
#include "platform/KeyStore.h"
#include "GuiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpinBox>

using namespace qv;

namespace {

class SettingsWindowTest : public qvtest::PrivacyGuiTest {
protected:
    // Reads the raw number from the store, without going through the window or
    // SecureStorageOffered, so a test can hold both against it.
    static qint32 Stored()
    {
        return RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kSecureStorageValue));
    }
    static void Store(qint32 value)
    {
        ASSERT_TRUE(RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kSecureStorageValue), value));
    }
    void TearDown() override
    {
        // Off, as a fresh profile has it, for the tests that follow in this process.
        RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kSecureStorageValue), 0);
        // The base class is torn down last, in the reverse order of set-up.
        PrivacyGuiTest::TearDown();
    }
};

// The before and after fields are raw stored numbers, while check is the state the box is left in,
// not a click that toggles it.
struct OptInCase {
    const char *name;
    qint32 before;
    bool check;
    bool ok; // OK, else Cancel
    qint32 after;
};

class SecureStorageOptInSetting : public SettingsWindowTest, public testing::WithParamInterface<OptInCase> {};

// The box shows what is stored; OK stores what it shows, Cancel changes nothing.
TEST_P(SecureStorageOptInSetting, OkStoresTheBoxAndCancelChangesNothing)
{
    const OptInCase &c = GetParam();
    Store(c.before);
    TfrmSettings window;
    EXPECT_EQ(window.chkSecureStorage->isChecked(), c.before == 1);
    window.chkSecureStorage->setChecked(c.check);
    if (c.ok)
        window.btnOkClick();
    else
        window.CloseModal(mrCancel);
    EXPECT_EQ(Stored(), c.after);
    // The function that reports the opt-in must agree with the stored number: true after a stored
    // 1, false after a stored 0.
    EXPECT_EQ(SecureStorageOffered(false), c.after == 1);
}

// Both Cancel rows leave the box opposite to the stored value, so a window that saved on Cancel
// would fail: CancelKeepsOff stores 0, ticks the box, cancels and must still find 0. The row names
// become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Answers, SecureStorageOptInSetting,
                         testing::Values(OptInCase{"TurnedOn", 0, true, true, 1},
                                         OptInCase{"TurnedOff", 1, false, true, 0},
                                         OptInCase{"CancelKeepsOff", 0, true, false, 0},
                                         OptInCase{"CancelKeepsOn", 1, false, false, 1}),
                         [](const testing::TestParamInfo<OptInCase> &info) { return std::string(info.param.name); });

struct OcrCase {
    const char *name;
    bool before;
    bool shown;
    bool check;
    bool ok; // OK, else Cancel
    bool after;
};

// This setting is on by default, unlike secure storage, so it needs a reset of its own before the
// inherited one turns secure storage off.
class OcrSettingTest : public SettingsWindowTest, public testing::WithParamInterface<OcrCase> {
protected:
    void TearDown() override
    {
        // On, as a fresh profile has it.
        RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kOcrSettingValue), true);
        SettingsWindowTest::TearDown();
    }
};

// Whether scans read pictures: the box shows the setting; OK stores the box, Cancel changes
// nothing.
TEST_P(OcrSettingTest, OkStoresTheBoxAndCancelChangesNothing)
{
    const OcrCase &c = GetParam();
    ASSERT_TRUE(
        RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kOcrSettingValue), c.before));
    TfrmSettings window;
    EXPECT_EQ(window.chkOcr->isChecked(), c.shown);
    window.chkOcr->setChecked(c.check);
    if (c.ok)
        window.btnOkClick();
    else
        window.CloseModal(mrCancel);
    EXPECT_EQ(OcrSetting(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Answers, OcrSettingTest,
                         testing::Values(OcrCase{"TurnedOff", true, true, false, true, false},
                                         OcrCase{"TurnedOn", false, false, true, true, true},
                                         OcrCase{"CancelKeepsOff", false, false, true, false, false},
                                         OcrCase{"CancelKeepsOn", true, true, false, false, true}),
                         [](const testing::TestParamInfo<OcrCase> &info) {
                             return std::string(info.param.name);
                         });

struct SizeLimitCase {
    const char *name;
    // Kept in bytes and in 64 bits, since a limit may exceed 4 GiB, while the box counts in whole
    // MiB.
    qint64 stored;   // bytes before the window opens
    int shown;       // what the box shows, MiB (0: "No limit")
    int entered;     // what the user leaves in the box
    qint64 after;    // bytes stored after OK
};

class SizeLimitSetting : public SettingsWindowTest, public testing::WithParamInterface<SizeLimitCase> {
protected:
    void TearDown() override
    {
        // Zero means no limit, so files of any size are read again by the tests that follow.
        WriteMaxFileSize(0);
        SettingsWindowTest::TearDown();
    }
};

// The box shows the limit in MB, rounded up; OK stores what was entered, in bytes, and a limit the
// user did not touch stays exactly as it was stored (set to the byte on the command line, say).
TEST_P(SizeLimitSetting, TheBoxShowsAndStoresTheLimit)
{
    const SizeLimitCase &c = GetParam();
    ASSERT_TRUE(WriteMaxFileSize(c.stored));
    TfrmSettings window;
    EXPECT_EQ(window.spnMaxFileSize->value(), c.shown);
    // At zero the box shows words in place of a number, so the text is checked as well as the
    // value.
    if (c.shown == 0) {
        EXPECT_EQ(window.spnMaxFileSize->text(), QStringLiteral("No limit"));
    }
    // When entered equals shown, this leaves the box's value as it was, which is how the untouched
    // case is played.
    window.spnMaxFileSize->setValue(c.entered);
    window.btnOkClick();
    EXPECT_EQ(ReadMaxFileSize(), c.after);
}

// 1500000 bytes are about 1.43 MiB, so the box shows 2. Left at 2, OK must keep 1500000 and not
// write 2097152; changed to 3, it must write 3145728. In the last row 5 GiB shows as 5120, and the
// shifts start from qint64 because 5 << 30 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Limits, SizeLimitSetting,
    testing::Values(SizeLimitCase{"NoneToTen", 0, 0, 10, 10 << 20},
                    SizeLimitCase{"TenToNone", 10 << 20, 10, 0, 0},
                    SizeLimitCase{"BytesKeptWhenUntouched", 1500000, 2, 2, 1500000},
                    SizeLimitCase{"BytesReplacedWhenChanged", 1500000, 2, 3, 3 << 20},
                    SizeLimitCase{"AboveFourGiB", qint64(5) << 30, 5120, 6144, qint64(6) << 30}),
    [](const testing::TestParamInfo<SizeLimitCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsWindowTest, TheIgnoredFindingsButtonOpensTheirList)
{
    TfrmSettings window;
    // The reply has to be in place before the click, because the list opens as a modal window and
    // the reply is what closes it. The cast gives null for a window of another type, which leaves
    // listed false.
    qvtest::ModalAnswerer answers;
    bool listed = false;
    answers.Then([&](QWidget *w) {
        auto *list = qobject_cast<TfrmIgnoreList *>(w);
        listed = list != nullptr;
        if (list)
            list->btnClose->PerformClick();
    });
    window.btnIgnored->PerformClick();
    EXPECT_TRUE(listed);
    EXPECT_TRUE(answers.Unexpected.isEmpty());
}

} // namespace

// The scan's settings: the time one file may take, the schedule and the scan index.
namespace {

// Resets the time limit, the unit files and the record of the last scheduled scan both before and
// after a test, so a test starts with the schedule off whatever ran earlier.
class ScanSettingsTest : public qvtest::PrivacyGuiTest {
protected:
    void SetUp() override
    {
        PrivacyGuiTest::SetUp();
        RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kFileTimeLimitValue), 120);
        QDir(SystemdUserFolder()).removeRecursively();
        ForgetLastScheduledScan();
    }
    void TearDown() override
    {
        RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kFileTimeLimitValue), 120);
        QDir(SystemdUserFolder()).removeRecursively();
        ForgetLastScheduledScan();
        PrivacyGuiTest::TearDown();
    }
    // Deletes the value instead of writing an empty date, because its absence is what stands for
    // no scheduled scan so far. KeyStore takes one full path, so the root and the key are joined
    // first.
    static void ForgetLastScheduledScan()
    {
        KeyStore::DeleteValue(RegFullKeyPath(HKEY_CURRENT_USER, SettingsKeyPath()),
                              QString::fromLatin1(kLastScheduledScanValue));
    }
    // A window whose schedule goes to a stand-in service manager.
    void Prepare(TfrmSettings &window)
    {
        // The functions capture the fixture and look at its members when called, so a test can set
        // available before or after this call. The window must not outlive the fixture.
        window.Systemd.Available = [this] { return available; };
        // Joins the arguments of a call into one string, so a test can compare whole commands and
        // their order, and returns 0 as a successful systemctl does.
        window.Systemd.Systemctl = [this](const QStringList &arguments, QString &) {
            calls << arguments.join(' ');
            return 0;
        };
        // A fixed path, so the ExecStart line in the written service file can be compared as text.
        window.ScanProgram = "/opt/quorvane/bin/quorvane-cli";
    }
    bool available = true;
    QStringList calls;
};

TEST_F(ScanSettingsTest, TheTimeLimitIsStoredInSeconds)
{
    struct Case {
        qint64 stored;
        qint64 read;
    };
    // Both ends of the range, 0 and 86400 seconds (one day), are kept, while 86401 lies outside it
    // and reads as the default 120. A new window is built for each value.
    for (const Case c : {Case{0, 0}, Case{30, 30}, Case{86400, 86400}, Case{86401, 120}}) {
        RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kFileTimeLimitValue), qint32(c.stored));
        EXPECT_EQ(ReadFileTimeLimitSeconds(), c.read) << c.stored;
        TfrmSettings window;
        EXPECT_EQ(window.spnFileTimeLimit->value(), c.read);
    }
    TfrmSettings window;
    window.spnFileTimeLimit->setValue(45);
    window.btnOkClick();
    EXPECT_EQ(ReadFileTimeLimitSeconds(), 45);
}

TEST_F(ScanSettingsTest, AScheduleChosenIsWrittenAndOffRemovesIt)
{
    {
        TfrmSettings window;
        Prepare(window);
        EXPECT_EQ(window.cmbSchedule->currentText(), "Off");
        // The enum value is used as the index, so the entries of the box must stand in the order
        // of TScanSchedule.
        window.cmbSchedule->setCurrentIndex(int(TScanSchedule::Weekly));
        window.btnOkClick();
        // The reload comes first, because systemd must read the new unit files before it can
        // enable the timer.
        EXPECT_EQ(calls, (QStringList{"daemon-reload", "enable --now quorvane-scan.timer"}));
        EXPECT_TRUE(qvtest::ReadFile(SystemdUserFolder() + "/quorvane-scan.service")
                        .contains("ExecStart=\"/opt/quorvane/bin/quorvane-cli\" scan --scheduled"));
    }
    // Emptied so that the next checks see only the calls of their own window.
    calls.clear();
    {
        TfrmSettings window;
        Prepare(window);
        EXPECT_EQ(window.cmbSchedule->currentText(), "Weekly");
        // OK without a change leaves the service manager alone.
        window.btnOkClick();
        EXPECT_TRUE(calls.isEmpty());
    }
    {
        TfrmSettings window;
        Prepare(window);
        window.cmbSchedule->setCurrentIndex(int(TScanSchedule::Off));
        window.btnOkClick();
        // Removal runs the other way round: the timer is disabled while its unit file still
        // exists, and the reload follows once the files are gone.
        EXPECT_EQ(calls, (QStringList{"disable --now quorvane-scan.timer", "daemon-reload"}));
        EXPECT_FALSE(QFile::exists(SystemdUserFolder() + "/quorvane-scan.timer"));
    }
}

// The line under the schedule says what `quorvane-cli schedule status` says of the last
// scheduled scan.
TEST_F(ScanSettingsTest, TheScheduleShowsWhenTheLastScheduledScanRan)
{
    const QString description = "The saved IDs, in the usual folders, at low priority.";
    {
        TfrmSettings window;
        Prepare(window);
        EXPECT_EQ(window.lblScheduleStatus->text(), description);
        window.cmbSchedule->setCurrentIndex(int(TScanSchedule::Daily));
        window.btnOkClick();
    }
    {
        TfrmSettings window;
        EXPECT_EQ(window.cmbSchedule->currentText(), "Daily");
        EXPECT_EQ(window.lblScheduleStatus->text(), "No scheduled scan has run yet.");
        EXPECT_EQ(window.lblScheduleStatus->toolTip(), description);
    }
    // The stored time is 03:04:05 and the line shows 03:04, so the seconds are dropped, not
    // rounded.
    ASSERT_TRUE(RegWriteDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kLastScheduledScanValue),
                                 DateTime::FromQDateTime(QDateTime(QDate(2026, 12, 31), QTime(3, 4, 5)))));
    TfrmSettings window;
    EXPECT_EQ(window.lblScheduleStatus->text(), "Last scheduled scan: 2026-12-31 03:04");
    // Its whole text fits.
    EXPECT_LE(window.lblScheduleStatus->sizeHint().width(), window.lblScheduleStatus->width());
}

TEST_F(ScanSettingsTest, WithoutAUserManagerTheWindowSaysSoAndChangesNothing)
{
    available = false;
    TfrmSettings window;
    Prepare(window);
    window.cmbSchedule->setCurrentIndex(int(TScanSchedule::Daily));
    qvtest::ModalAnswerer answers;
    answers.Message();
    window.btnOkClick();
    EXPECT_EQ(answers.Texts, QStringList{"No systemd user session is running here: the schedule was not changed"});
    EXPECT_TRUE(calls.isEmpty());
    // SetUp removed the folder, so its absence shows that no unit file was written before the
    // refusal.
    EXPECT_FALSE(QDir(SystemdUserFolder()).exists());
}

TEST_F(ScanSettingsTest, ClearTheScanIndexDeletesIt)
{
    QString warning;
    // The returned index is released at the end of this check, so the file exists but nothing
    // holds it when the button is pressed.
    ASSERT_TRUE(TScanIndex::Open(ScanIndexPath(), "key", warning)) << qPrintable(warning);
    ASSERT_TRUE(QFile::exists(ScanIndexPath()));
    TfrmSettings window;
    qvtest::ModalAnswerer answers;
    answers.Message();
    window.btnClearIndex->PerformClick();
    EXPECT_EQ(answers.Texts, QStringList{"The scan index is cleared: the next scan reads every file."});
    EXPECT_FALSE(QFile::exists(ScanIndexPath()));

    // While a scan holds it, it stays, and the window says why.
    std::unique_ptr<TScanIndex> held = TScanIndex::Open(ScanIndexPath(), "key", warning);
    // Unlike the first index, this one stays open until the test ends, so the second click finds
    // it in use.
    ASSERT_TRUE(held);
    // A new answerer, so its texts hold only the refusal and not the earlier message.
    qvtest::ModalAnswerer busy;
    busy.Message();
    window.btnClearIndex->PerformClick();
    EXPECT_EQ(busy.Texts, QStringList{"A scan is using the scan index; clear it when the scan has ended"});
    EXPECT_TRUE(QFile::exists(ScanIndexPath()));
}

} // namespace
