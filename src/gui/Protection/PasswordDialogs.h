#pragma once
// The master password's four dialogs: the entry (with its "Forgot the password?" link), the
// create dialog, the reset dialog and the reset confirmation. Every password box masks what is
// typed and starts empty at each showing.

#include "gui/Framework/PictureDialog.h"

class QLabel;
class QLineEdit;

namespace qv {

class TImageButton;

// The result of the entry dialog when its "Forgot the password?" link was clicked.
inline constexpr int mrForgot = 100;

// The entry dialog, made for each request.
class TfrmPassword : public TPictureDialog {
    Q_OBJECT
public:
    TfrmPassword();

    QLabel *lblCaptionTop = nullptr; // the title (lblTopCaption)
    QLabel *lblCaption = nullptr;
    QLabel *lblPassword = nullptr;
    QLineEdit *edtPassword = nullptr;
    TImageButton *btnOk = nullptr;
    TImageButton *btnCancel = nullptr;
    QLabel *lblForgot = nullptr;

    // Enter: closes with mrOk (the gate checks the password).
    void btnOkClick();
    // The link: closes with mrForgot; the gate runs the reset and asks again.
    void lblForgotClick();

protected:
    void OkPressed() override { btnOkClick(); }
    void showEvent(QShowEvent *event) override;
};

// What the create and reset dialogs share: two password boxes checked as a new master password.
class TNewPasswordDialog : public TPictureDialog {
    Q_OBJECT
public:
    QLabel *lblPassword = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLabel *lblConfirmPassword = nullptr;
    QLineEdit *edtPassword2 = nullptr;
    TImageButton *btnOk = nullptr;

    // Trims both boxes; tells the user and stays open when the password is too short or the two
    // differ, else closes with mrOk.
    void btnOkClick();
    // Shows the dialog with both boxes empty; the new password when it closed with OK, else empty.
    QString Ask();

protected:
    TNewPasswordDialog(const QString &background, const QSize &size);
    // The two rows of label and box, from top, the labels lblWidth wide.
    void PlacePasswordRows(int top, int lblWidth);
    void OkPressed() override { btnOkClick(); }
    void showEvent(QShowEvent *event) override;
};

class TfrmPasswordCreate : public TNewPasswordDialog {
    Q_OBJECT
public:
    TfrmPasswordCreate();
    QLabel *lblCaption = nullptr;
    QLabel *lblWarning = nullptr;
};

class TfrmPasswordReset : public TNewPasswordDialog {
    Q_OBJECT
public:
    TfrmPasswordReset();
    QLabel *lblCaption3 = nullptr;
    TImageButton *btnCancel = nullptr;
};

class TfrmPasswordConfirmReset : public TPictureDialog {
    Q_OBJECT
public:
    TfrmPasswordConfirmReset();
    QLabel *lblCaption = nullptr;
    QLabel *lblWarning = nullptr;
    TImageButton *btnOk = nullptr;
    TImageButton *btnCancel = nullptr;

protected:
    void OkPressed() override { CloseModal(mrOk); }
};

} // namespace qv
