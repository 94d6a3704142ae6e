/*
 * Turns each question of the master password gate into a modal dialog, and the way that dialog
 * closed into the answer. An empty string from the two new password questions means that the user
 * backed out. The prompts object must outlive the TGatePromptsScope it is given to, since the gate
 * is handed a bare pointer to it.
 */
#include "gui/Protection/DialogPrompts.h"

#include "gui/Framework/MessageWindows.h"
#include "gui/Protection/PasswordDialogs.h"

#include <QLineEdit>

namespace qv {

TDialogPrompts::TDialogPrompts() = default;
// Defined here, where the dialog types are complete: the unique_ptr members need that to delete
// them.
TDialogPrompts::~TDialogPrompts() = default;

IMasterPasswordPrompts::TEntry TDialogPrompts::AskPassword(QString &password)
{
    TfrmPassword dialog;
    dialog.edtPassword->clear();
    switch (dialog.ShowModal()) {
    case mrOk:
        password = dialog.edtPassword->text(); // as typed, not trimmed
        return TEntry::Entered;
    case mrForgot:
        return TEntry::Forgot;
    // Any other way of closing counts as cancelling and leaves password untouched.
    default:
        return TEntry::Cancelled;
    }
}

TfrmPasswordCreate *TDialogPrompts::CreateDialog()
{
    if (!m_create)
        m_create = std::make_unique<TfrmPasswordCreate>();
    return m_create.get();
}

TfrmPasswordReset *TDialogPrompts::ResetDialog()
{
    if (!m_reset)
        m_reset = std::make_unique<TfrmPasswordReset>();
    return m_reset.get();
}

TfrmPasswordConfirmReset *TDialogPrompts::ConfirmResetDialog()
{
    if (!m_confirm)
        m_confirm = std::make_unique<TfrmPasswordConfirmReset>();
    return m_confirm.get();
}

QString TDialogPrompts::AskNewPassword()
{
    return CreateDialog()->Ask();
}

bool TDialogPrompts::ConfirmReset()
{
    return ConfirmResetDialog()->ShowModal() == mrOk;
}

QString TDialogPrompts::AskResetPassword()
{
    return ResetDialog()->Ask();
}

void TDialogPrompts::ShowMessage(const QString &text)
{
    MessageForm(text, kMessageInform);
}

TGatePromptsScope::TGatePromptsScope(TMasterPassword &gate, IMasterPasswordPrompts &prompts) : m_gate(gate)
{
    m_gate.SetPrompts(&prompts);
}

TGatePromptsScope::~TGatePromptsScope()
{
    // Sets null, not the prompts that were there before, so scopes on one gate do not nest.
    m_gate.SetPrompts(nullptr);
}

} // namespace qv
