#include "gui/Protection/PasswordDialogs.h"

#include "core/Common/LangText.h"
#include "core/Protection/MasterPassword.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/PageLook.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace qv {

namespace {

const QColor kWarningColor(0xB0, 0x30, 0x2A);

// The margin of the create and reset dialogs' texts and boxes.
constexpr int kLeft = 24;

QString CancelText()
{
    return ReadLangText("Buttons", "Cancel", "Cancel");
}

// A text of the create and reset dialogs, across the dialog within its margins: the description
// (height 34), or the warning about what a forgotten or reset password costs, in bold red.
QLabel *MakeDialogText(QWidget *dialog, int top, const QString &text, bool warning = false, int height = 34)
{
    // The width is read from the dialog at this moment, so the dialog must have its size already.
    // In a dialog 415 wide the text gets 415 - 48 = 367.
    QLabel *label = MakePageLabel(dialog, QRect(kLeft, top, dialog->width() - 2 * kLeft, height), 12, warning,
                                  warning ? kWarningColor : kPageTextColor, true);
    label->setText(text);
    return label;
}

// The two buttons of the reset dialogs: Cancel (closing with mrCancel) at the right, "Reset
// Password" left of it; the caller says what the latter does.
void MakeResetButtons(TFormParent *dialog, TImageButton *&btnOk, TImageButton *&btnCancel)
{
    // Cancel is placed first because the other button is positioned from it. With a width of 415,
    // Cancel starts at 415 - 24 - 100 = 291 and the reset button at 291 - 10 - 157 = 124. Their
    // tops differ by 3 because they are 26 and 31 high; this keeps their middles level at about
    // 156.
    btnCancel = MakePageButton(dialog, QRect(dialog->width() - kLeft - 100, 143, 100, 26),
                               QStringLiteral("ButtonGrey100x26"), CancelText());
    btnOk =
        MakePageButton(dialog, QRect(btnCancel->x() - 10 - 157, 140, 157, 31), QStringLiteral("Button157x31"),
                       ReadLangText("Password", "Reset", "Reset Password"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Only Cancel is connected here; a dialog that forgets to connect btnOk gets a button that
    // does nothing.
    QObject::connect(btnCancel, &TImageButton::Click, dialog, [dialog] { dialog->CloseModal(mrCancel); });
}

} // namespace

// --- The entry dialog -----------------------------------------------------------------------

TfrmPassword::TfrmPassword() : TPictureDialog(QStringLiteral("Form265x150"), QSize(265, 150))
{
    setObjectName(QStringLiteral("frmPassword"));
    lblCaptionTop = lblTopCaption;
    lblCaptionTop->setText(ReadLangText("Password", "Caption1", "Master Password"));

    const int left = 14;
    const int inner = width() - 2 * left;
    lblCaption = MakePageLabel(this, QRect(left, 36, inner, 32), 12, false, kPageTextColor, true);
    lblCaption->setText(
        ReadLangText("Password", "Desc1", "Enter your master password to access these secure features"));
    lblPassword = MakePageLabel(this, QRect(left, 70, 10, 24), 12, true, kPageTitleColor);
    // The text has to be set before sizeHint() is asked for the width below.
    lblPassword->setText(lblCaptionTop->text());
    // The label as wide as the desktop's font needs; the box takes the rest of the row.
    const int labelWidth = std::min(inner / 2, lblPassword->sizeHint().width() + 2);
    // The label gets at most half the row: inner is 265 - 28 = 237, so the label stops at 118 and
    // the box keeps at least 237 - 118 - 6 = 113, however long the translated text is.
    lblPassword->setFixedWidth(labelWidth);
    edtPassword = MakePasswordEdit(this, QRect(left + labelWidth + 6, 70, inner - labelWidth - 6, 24));
    edtPassword->setObjectName(QStringLiteral("edtPassword"));

    lblForgot = MakePageLabel(this, QRect(left, 96, inner, 18), 11, false, kPageAccentColor);
    lblForgot->setObjectName(QStringLiteral("lblForgot"));
    lblForgot->setText(ReadLangText("Password", "Forgot", "Forgot the password?"));
    // Cut to the width of its text, so that the empty space beside the link does not react to
    // clicks.
    lblForgot->setFixedWidth(lblForgot->sizeHint().width());
    StyleAsLink(lblForgot);
    MakeLabelKeyboardButton(lblForgot);
    OnLabelClick(lblForgot, [this] { lblForgotClick(); });

    // Laid out from the right edge: Cancel starts at 265 - 14 - 100 = 151, and Enter at 151 - 8 -
    // 100 = 43.
    btnCancel = MakePageButton(this, QRect(width() - left - 100, 118, 100, 26),
                               QStringLiteral("ButtonGrey100x26"), CancelText());
    btnOk = MakePageButton(this, QRect(btnCancel->x() - 8 - 100, 118, 100, 26),
                           QStringLiteral("Button100x26"), ReadLangText("Password", "Enter", "Enter"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &TImageButton::Click, this, [this] { btnOkClick(); });
    connect(btnCancel, &TImageButton::Click, this, [this] { CloseModal(mrCancel); });
}

void TfrmPassword::btnOkClick()
{
    CloseModal(mrOk);
}

void TfrmPassword::lblForgotClick()
{
    CloseModal(mrForgot);
}

void TfrmPassword::showEvent(QShowEvent *event)
{
    TPictureDialog::showEvent(event);
    // Done at each showing and after the base class has handled the event, so the user can type at
    // once.
    edtPassword->setFocus();
}

// --- The create and reset dialogs -----------------------------------------------------------

TNewPasswordDialog::TNewPasswordDialog(const QString &background, const QSize &size)
    : TPictureDialog(background, size)
{
    // The empty rectangles are placeholders: each derived constructor must call PlacePasswordRows,
    // or the rows have no size. It also sets the text of lblPassword, which differs between create
    // and reset.
    lblPassword = MakePageLabel(this, QRect(), 12, true, kPageTitleColor);
    edtPassword = MakePasswordEdit(this, QRect());
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    lblConfirmPassword = MakePageLabel(this, QRect(), 12, true, kPageTitleColor);
    lblConfirmPassword->setText(ReadLangText("Password", "Confirm", "Confirm Password"));
    edtPassword2 = MakePasswordEdit(this, QRect());
    edtPassword2->setObjectName(QStringLiteral("edtPassword2"));
}

void TNewPasswordDialog::PlacePasswordRows(int top, int lblWidth)
{
    // With labels 130 wide in a dialog of 415, the boxes start at 24 + 130 + 8 = 162 and are 415 -
    // 24 - 162 = 229 wide, which leaves the left margin's 24 at the right too. The second row
    // starts 32 lower, a gap of 8 below the first row's 24.
    const int boxLeft = kLeft + lblWidth + 8;
    const int boxWidth = width() - kLeft - boxLeft;
    lblPassword->setGeometry(kLeft, top, lblWidth, 24);
    edtPassword->setGeometry(boxLeft, top, boxWidth, 24);
    lblConfirmPassword->setGeometry(kLeft, top + 32, lblWidth, 24);
    edtPassword2->setGeometry(boxLeft, top + 32, boxWidth, 24);
}

void TNewPasswordDialog::btnOkClick()
{
    QString password = edtPassword->text();
    QString confirmation = edtPassword2->text();
    const QString refused = TMasterPassword::CheckNewPassword(password, confirmation);
    // Written back before the verdict is looked at, so the boxes show the text that was checked
    // and Ask() later reads exactly that text.
    edtPassword->setText(password);
    edtPassword2->setText(confirmation);
    // An empty answer means accepted. Otherwise it is the text for the user, and the boxes stay
    // filled for a correction.
    if (!refused.isEmpty()) {
        MessageForm(refused, kMessageInform);
        return;
    }
    // The gate stores the password and says that it was created.
    CloseModal(mrOk);
}

QString TNewPasswordDialog::Ask()
{
    edtPassword->clear();
    edtPassword2->clear();
    const bool ok = ShowModal() == mrOk;
    // Must be read before the boxes are cleared below. That clearing matters because a kept dialog
    // would otherwise hold the password in its boxes until the next showing.
    const QString password = ok ? edtPassword->text() : QString();
    edtPassword->clear();
    edtPassword2->clear();
    return password;
}

void TNewPasswordDialog::showEvent(QShowEvent *event)
{
    TPictureDialog::showEvent(event);
    edtPassword->setFocus();
}

TfrmPasswordCreate::TfrmPasswordCreate() : TNewPasswordDialog(QStringLiteral("Form415x240"), QSize(415, 240))
{
    setObjectName(QStringLiteral("frmPasswordCreate"));
    lblTopCaption->setText(ReadLangText("Password", "Caption1", "Master password"));
    lblCaption = MakeDialogText(this, 40,
                                ReadLangText("Password", "Desc3",
                                             "You need to set up a master password to access %s's Password "
                                             "Manager, Document Vault and Secure Notes.")
                                    .replace(QLatin1String("%s"), ProductName()));
    lblWarning = MakeDialogText(this, 78,
                                ReadLangText("Password", "Desc32",
                                             "It is very important that you remember your master password as "
                                             "it cannot be recovered if forgotten."),
                                true);
    lblPassword->setText(lblTopCaption->text());
    PlacePasswordRows(122, 130);
    btnOk = MakePageButton(this, QRect(width() - kLeft - 157, 195, 157, 31), QStringLiteral("Button157x31"),
                           ReadLangText("Password", "Create", "Create Password"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    connect(btnOk, &TImageButton::Click, this, [this] { btnOkClick(); });
}

TfrmPasswordReset::TfrmPasswordReset() : TNewPasswordDialog(QStringLiteral("Form415x180"), QSize(415, 180))
{
    setObjectName(QStringLiteral("frmPasswordReset"));
    lblTopCaption->setText(ReadLangText("Password", "Caption2", "Reset your Master Password"));
    lblCaption3 = MakeDialogText(this, 38,
                                 ReadLangText("Password", "Desc4",
                                              "If you are certain you want to proceed enter a new master "
                                              "password below and select Reset password"));
    lblPassword->setText(ReadLangText("Password", "Caption1", "Master Password"));
    // The rows end at 76 + 32 + 24 = 132, just above the reset button at 140.
    PlacePasswordRows(76, 130);
    // Fills in btnOk and btnCancel, so it has to run before btnOk is connected.
    MakeResetButtons(this, btnOk, btnCancel);
    connect(btnOk, &TImageButton::Click, this, [this] { btnOkClick(); });
}

TfrmPasswordConfirmReset::TfrmPasswordConfirmReset()
    : TPictureDialog(QStringLiteral("Form415x180"), QSize(415, 180))
{
    setObjectName(QStringLiteral("frmPasswordConfirmReset"));
    lblTopCaption->setText(ReadLangText("Password", "Caption2", "Reset your Master Password"));
    lblCaption = MakeDialogText(this, 40,
                                ReadLangText("Password", "Desc2",
                                             "If you cannot remember your master password the only option is "
                                             "to create a new password and reset your account"));
    lblWarning = MakeDialogText(this, 76, TMasterPassword::ResetWarningText(), true, 60);
    MakeResetButtons(this, btnOk, btnCancel);
    connect(btnOk, &TImageButton::Click, this, [this] { CloseModal(mrOk); });
}

} // namespace qv
