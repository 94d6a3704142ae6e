/*
 * Builds the modal settings dialog and writes its values back to the settings store. The
 * constructor fills each control from the stored value, and edits stay in the controls until OK.
 * Then btnOkClick stores them one by one, with the scan schedule last, and closes only when every
 * step succeeded. Two values are remembered as first shown, the file size and the schedule, so
 * that OK touches them only when the user changed them. Clearing the scan index and opening the
 * ignored findings act at once, apart from OK and Cancel.
 */
#include "gui/Shell/SettingsWindow.h"

#include "core/Common/LangText.h"
#include "core/Index/ScanIndex.h"
#include "core/Privacy/ScanThread.h"
#include "core/Shell/FileTimeLimit.h"
#include "core/Shell/Settings.h"
#include "gui/Common/SecureStorageOptIn.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/PageLook.h"
#include "gui/Privacy/IgnoreListWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLabel>
#include <QSpinBox>

namespace qv {

namespace {

// A 64-bit constant, so that byte counts computed with it are 64-bit too: the largest box value,
// 1048576, times this is 2^40, far beyond a 32-bit int.
constexpr qint64 kMiB = 1024 * 1024;

// The command-line program beside this one, else the one on PATH; empty when there is none.
QString FindScanProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-cli");
    // A missing file is not executable either, so this one test covers both an absent program and
    // one that may not be run.
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("quorvane-cli"));
}

} // namespace

// Everything is placed by hand on the 440 x 440 picture, so a new row means moving those below it.
// Stored values are read here only; a change made elsewhere while the window is open does not
// show.
TfrmSettings::TfrmSettings() : TPictureDialog(QStringLiteral("Form440x440"), QSize(440, 440))
{
    setObjectName(QStringLiteral("frmSettings"));
    lblTopCaption->setText(ReadLangText("Settings", "Caption", "Settings"));
    // With a width of 440, inner is 408. The controls at the right are 157 wide and start at 440 -
    // 16 - 157 = 267, just clear of the 250 wide labels that end at 266.
    const int left = 16, inner = width() - 2 * left;

    chkSecureStorage = new QCheckBox(this);
    chkSecureStorage->setObjectName(QStringLiteral("chkSecureStorage"));
    chkSecureStorage->setGeometry(left, 48, inner, 22);
    chkSecureStorage->setFont(UIFont(13, true));
    chkSecureStorage->setText(ReadLangText("Settings", "SecureStorage", "Offer the secure storage"));
    chkSecureStorage->setChecked(SecureStorageOffered(false));
    QLabel *storage = MakePageLabel(this, QRect(left + 22, 72, inner - 22, 36), 12, false, kPageTextColor, true);
    storage->setText(ReadLangText("Settings", "SecureStorageDesc",
                                  "A document vault, a password manager and secure notes behind a master "
                                  "password, on the ID Protection page."));

    chkOcr = new QCheckBox(this);
    chkOcr->setObjectName(QStringLiteral("chkOcr"));
    chkOcr->setGeometry(left, 116, inner, 22);
    chkOcr->setFont(UIFont(13, true));
    chkOcr->setText(ReadLangText("Settings", "Ocr", "Read the text in pictures (OCR)"));
    chkOcr->setChecked(OcrSetting());

    QLabel *size = MakePageLabel(this, QRect(left, 152, 250, 24), 13, true, kPageTextColor);
    size->setText(ReadLangText("Settings", "MaxFileSize", "Largest file to read"));
    spnMaxFileSize = new QSpinBox(this);
    spnMaxFileSize->setObjectName(QStringLiteral("spnMaxFileSize"));
    spnMaxFileSize->setGeometry(width() - left - 157, 150, 157, 28);
    spnMaxFileSize->setRange(0, 1024 * 1024); // MiB: up to a tebibyte
    spnMaxFileSize->setSuffix(QStringLiteral(" MB"));
    // Qt shows this text in place of the number at the range's minimum, so 0 reads as "No limit"
    // here and in the time box below.
    spnMaxFileSize->setSpecialValueText(ReadLangText("Settings", "NoLimit", "No limit"));
    size->setBuddy(spnMaxFileSize);
    // A limit set in bytes elsewhere (the command line's setting) is shown rounded up and kept as
    // it is unless the box is changed.
    FStoredMaxFileSize = ReadMaxFileSize();
    // Rounding up keeps a small limit from showing as 0, which would read as no limit: 1 byte
    // shows as 1, 1500000 bytes as 2, and only 0 stays 0. The value is capped to the box's maximum
    // while still 64-bit, before the cast to int could cut it.
    spnMaxFileSize->setValue(int(qMin<qint64>((FStoredMaxFileSize + kMiB - 1) / kMiB, spnMaxFileSize->maximum())));
    // Read back from the box, not computed again, so that btnOkClick compares like with like.
    FShownMaxFileSize = spnMaxFileSize->value();
    QLabel *sizeHint = MakePageLabel(this, QRect(left, 178, inner, 20), 12, false, kPageTextColor);
    sizeHint->setText(ReadLangText("Settings", "MaxFileSizeDesc",
                                   "Larger files are passed over, and the results list them."));

    QLabel *time = MakePageLabel(this, QRect(left, 208, 250, 24), 13, true, kPageTextColor);
    time->setText(ReadLangText("Settings", "FileTimeLimit", "Longest time to read a file"));
    spnFileTimeLimit = new QSpinBox(this);
    spnFileTimeLimit->setObjectName(QStringLiteral("spnFileTimeLimit"));
    spnFileTimeLimit->setGeometry(width() - left - 157, 206, 157, 28);
    spnFileTimeLimit->setRange(0, int(kMaxFileTimeLimitSeconds));
    spnFileTimeLimit->setSuffix(QStringLiteral(" s"));
    spnFileTimeLimit->setSpecialValueText(ReadLangText("Settings", "NoLimit", "No limit"));
    spnFileTimeLimit->setValue(int(ReadFileTimeLimitSeconds()));
    time->setBuddy(spnFileTimeLimit);
    QLabel *timeHint = MakePageLabel(this, QRect(left, 234, inner, 20), 12, false, kPageTextColor);
    timeHint->setText(ReadLangText("Settings", "FileTimeLimitDesc",
                                   "A file that takes longer fails, and the results say so."));

    QLabel *schedule = MakePageLabel(this, QRect(left, 264, 250, 24), 13, true, kPageTextColor);
    schedule->setText(ReadLangText("Settings", "Schedule", "Scheduled scan"));
    cmbSchedule = new QComboBox(this);
    cmbSchedule->setObjectName(QStringLiteral("cmbSchedule"));
    cmbSchedule->setGeometry(width() - left - 157, 262, 157, 28);
    // The row number is the enum value: it is cast from TScanSchedule below and back to it in
    // btnOkClick, so the rows must keep the enum's order.
    cmbSchedule->addItems({ReadLangText("Settings", "ScheduleOff", "Off"),
                           ReadLangText("Settings", "ScheduleDaily", "Daily"),
                           ReadLangText("Settings", "ScheduleWeekly", "Weekly")});
    FShownSchedule = CurrentScanSchedule();
    cmbSchedule->setCurrentIndex(int(FShownSchedule));
    schedule->setBuddy(cmbSchedule);
    lblScheduleStatus = MakePageLabel(this, QRect(left, 290, inner, 20), 12, false, kPageTextColor);
    lblScheduleStatus->setObjectName(QStringLiteral("lblScheduleStatus"));
    const QString scheduleDesc =
        ReadLangText("Settings", "ScheduleDesc", "The saved IDs, in the usual folders, at low priority.");
    lblScheduleStatus->setText(ScheduleStatusText(FShownSchedule, scheduleDesc));
    // The line itself may show the last run instead of the description, so the tooltip keeps the
    // description within reach.
    lblScheduleStatus->setToolTip(scheduleDesc);
    cmbSchedule->setToolTip(scheduleDesc);
    // Looked up once, when the window is built; btnOkClick uses the member, so a path put there
    // afterwards is the one that counts.
    ScanProgram = FindScanProgram();

    QLabel *ignored = MakePageLabel(this, QRect(left, 312, inner - 167, 40), 12, false, kPageTextColor, true);
    ignored->setText(
        ReadLangText("Settings", "IgnoredDesc", "Findings you chose to ignore are not reported again."));
    btnIgnored =
        MakePageButton(this, QRect(width() - left - 157, 314, 157, 31), QStringLiteral("Button157x31"),
                       ReadLangText("Settings", "Ignored", "Ignored findings"));
    btnIgnored->setObjectName(QStringLiteral("btnIgnored"));
    connect(btnIgnored, &TImageButton::Click, this, [] { ShowIgnoreList(); });

    QLabel *index = MakePageLabel(this, QRect(left, 352, inner - 167, 40), 12, false, kPageTextColor, true);
    index->setText(ReadLangText("Settings", "ClearIndexDesc",
                                "Files unchanged since the last scan are not read again."));
    btnClearIndex =
        MakePageButton(this, QRect(width() - left - 157, 354, 157, 31), QStringLiteral("Button157x31"),
                       ReadLangText("Settings", "ClearIndex", "Clear the scan index"));
    btnClearIndex->setObjectName(QStringLiteral("btnClearIndex"));
    connect(btnClearIndex, &TImageButton::Click, this, [this] { btnClearIndexClick(); });

    btnCancel = MakePageButton(this, QRect(width() - left - 120, 398, 120, 32),
                               QStringLiteral("Button120x32"), ReadLangText("Buttons", "Cancel", "Cancel"));
    // Placed from Cancel's left edge, so Cancel has to exist first: 304 - 10 - 120 puts OK at 174.
    btnOk = MakePageButton(this, QRect(btnCancel->x() - 10 - 120, 398, 120, 32),
                           QStringLiteral("Button120x32"), ReadLangText("Buttons", "OK", "OK"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &TImageButton::Click, this, [this] { btnOkClick(); });
    connect(btnCancel, &TImageButton::Click, this, [this] { CloseModal(mrCancel); });
}

// Each step that fails shows its message and returns, leaving the window open with the user's
// entries. Steps done before it stay stored, and pressing OK again goes through all of them from
// the top.
void TfrmSettings::btnOkClick()
{
    if (!RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kSecureStorageValue),
                         chkSecureStorage->isChecked() ? 1 : 0)) {
        MessageForm(SettingsWriteError(), kMessageInform);
        return;
    }
    if (!RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kOcrSettingValue),
                      chkOcr->isChecked())) {
        MessageForm(SettingsWriteError(), kMessageInform);
        return;
    }
    // An untouched box writes nothing, so a stored limit of 1500000 bytes, shown as 2 MB, is not
    // turned into 2097152 merely by pressing OK.
    if (spnMaxFileSize->value() != FShownMaxFileSize &&
        !WriteMaxFileSize(qint64(spnMaxFileSize->value()) * kMiB)) {
        MessageForm(SettingsWriteError(), kMessageInform);
        return;
    }
    // Written even when unchanged: the box and the setting both count in seconds, so no rounding
    // can alter the value.
    if (!WriteFileTimeLimitSeconds(spnFileTimeLimit->value())) {
        MessageForm(SettingsWriteError(), kMessageInform);
        return;
    }
    const auto schedule = TScanSchedule(cmbSchedule->currentIndex());
    // An unchanged schedule skips the whole block, so the other settings can be stored even where
    // the command-line program is absent.
    if (schedule != FShownSchedule) {
        QString message;
        // Turning the schedule off is let through without the program, since no scan has to be
        // started any more.
        if (ScanProgram.isEmpty() && schedule != TScanSchedule::Off) {
            MessageForm(ReadLangText("Settings", "NoScanProgram",
                                     "The command-line program quorvane-cli, which scheduled scans run, "
                                     "was not found: the schedule was not changed"),
                        kMessageInform);
            return;
        }
        if (!SetScanSchedule(schedule, ScanProgram, Systemd, message)) {
            MessageForm(message, kMessageInform);
            return;
        }
        FShownSchedule = schedule;
    }
    CloseModal(mrOk);
}

// A recorded run comes first, whatever Schedule says, so the last scan's time still shows after
// scheduling was turned off. In the format, MM is the month and mm the minutes.
QString ScheduleStatusText(TScanSchedule Schedule, const QString &Description)
{
    const QString name = QString::fromLatin1(kLastScheduledScanValue);
    if (RegValueExists(HKEY_CURRENT_USER, SettingsKeyPath(), name))
        return ReadLangText("Settings", "ScheduleLast", "Last scheduled scan: %1")
            .arg(RegReadDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), name)
                     .ToQDateTime()
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    if (Schedule != TScanSchedule::Off)
        return ReadLangText("Settings", "ScheduleNever", "No scheduled scan has run yet.");
    return Description;
}

// Takes effect immediately, so Cancel does not bring the index back. Clear fills error when it
// fails, and that text is shown as it is.
void TfrmSettings::btnClearIndexClick()
{
    QString error;
    if (TScanIndex::Clear(ScanIndexPath(), error))
        MessageForm(ReadLangText("Settings", "IndexCleared",
                                 "The scan index is cleared: the next scan reads every file."),
                    kMessageInform);
    else
        MessageForm(error, kMessageInform);
}

// A new window for each call, so the controls start from the stored values and not from edits
// cancelled earlier.
void ShowSettings()
{
    TfrmSettings window;
    window.ShowModal();
}

} // namespace qv
