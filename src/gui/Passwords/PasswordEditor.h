#pragma once
// The password manager's editor: title, user name, password (with the generator link), web
// address and a note.

#include "gui/Framework/PictureDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qv {

class TImageButton;
struct TPasswordItem;

class TfrmPasswordEditor : public TPictureDialog {
    Q_OBJECT
public:
    TfrmPasswordEditor();

    QLabel *lblCaption = nullptr; // the title: adding or editing
    QLabel *lblTitle = nullptr, *lblUsername = nullptr, *lblPassword = nullptr, *lblURL = nullptr,
           *lblNote = nullptr;
    QLineEdit *edtTitle = nullptr, *edtUsername = nullptr, *edtPassword = nullptr, *edtURL = nullptr;
    QCheckBox *chkShowPassword = nullptr; // shows the password in the clear while ticked
    QPlainTextEdit *mmoNote = nullptr;
    QLabel *lblGenerate = nullptr; // a link
    TImageButton *btnSave = nullptr;
    TImageButton *btnCancel = nullptr;

    // Fills the fields from the item (clears them without one) and shows the dialog; when it
    // closes with Save the item takes the fields. True when saved.
    bool Edit(TPasswordItem *item, bool isNew);

    // Trims the four boxes; FillTitle and the dialog stays when the title is empty.
    void btnSaveClick();
    // A new password into the password box.
    void lblGenerateClick();

protected:
    void OkPressed() override { btnSaveClick(); }
    void showEvent(QShowEvent *event) override;
};

} // namespace qv
