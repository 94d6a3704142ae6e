#pragma once
// The program's settings, reached from the title strip: whether the secure storage is offered,
// the way to the ignored findings, and whether scans read pictures.

#include "gui/Framework/PictureDialog.h"

class QCheckBox;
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
    TImageButton *btnIgnored = nullptr;    // the ignored findings
    TImageButton *btnOk = nullptr;
    TImageButton *btnCancel = nullptr;

    // Stores the settings and closes; says why and stays open when they cannot be stored.
    void btnOkClick();

protected:
    void OkPressed() override { btnOkClick(); }

private:
    qint64 FStoredMaxFileSize = 0; // bytes, as the settings held it
    int FShownMaxFileSize = 0;     // what the box showed at first
};

// Shows the settings, modal.
void ShowSettings();

} // namespace qv
