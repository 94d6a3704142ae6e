#pragma once
// The program's settings, reached from the title strip: whether the secure storage is offered,
// the way to the ignored findings, whether scans read pictures, the largest file and the longest
// time to read one, scans on a schedule, and clearing the scan index.

#include "core/Shell/ScanSchedule.h"
#include "gui/Framework/PictureDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace qv {

class TImageButton;

class TfrmSettings : public TPictureDialog {
    Q_OBJECT
public:
    TfrmSettings();

    QCheckBox *chkSecureStorage = nullptr; // the settings value SecureStorage
    QCheckBox *chkOcr = nullptr;           // the settings value Ocr: pictures read by text recognition
    QSpinBox *spnMaxFileSize = nullptr;    // the settings value MaxFileSize, in MiB (0: no limit)
    QSpinBox *spnFileTimeLimit = nullptr;  // the settings value FileTimeLimit, in seconds (0: no limit)
    QComboBox *cmbSchedule = nullptr;      // scheduled scans: off, daily, weekly (TScanSchedule's order)
    QLabel *lblScheduleStatus = nullptr;   // under it: ScheduleStatusText
    TImageButton *btnClearIndex = nullptr; // deletes the scan index, at once
    TImageButton *btnIgnored = nullptr;    // the ignored findings
    TImageButton *btnOk = nullptr;
    TImageButton *btnCancel = nullptr;

    // Stores the settings and closes; says why and stays open when they cannot be stored, or
    // when the schedule cannot be changed.
    void btnOkClick();
    // Clears the scan index and says what was done.
    void btnClearIndexClick();

    // How a changed schedule reaches the user's service manager (tests put a stand-in here), and
    // the command-line program the timer runs (beside this program, else on PATH).
    TSystemdUser Systemd = SystemdUserSession();
    QString ScanProgram;

protected:
    void OkPressed() override { btnOkClick(); }

private:
    qint64 FStoredMaxFileSize = 0; // bytes, as the settings held it
    int FShownMaxFileSize = 0;     // what the box showed at first
    TScanSchedule FShownSchedule = TScanSchedule::Off;
};

// The line under the schedule, as `quorvane-cli schedule status` says it: when the last scheduled
// scan ran, else that none has run while one is set, else Description.
QString ScheduleStatusText(TScanSchedule Schedule, const QString &Description);

// Shows the settings, modal.
void ShowSettings();

} // namespace qv
