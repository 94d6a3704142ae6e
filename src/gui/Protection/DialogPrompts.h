#pragma once
// The master password's questions asked through the desktop program's dialogs. The entry dialog
// is made for each question; the create, reset and confirmation dialogs are made on first use
// and kept (they start empty at each showing all the same).

#include "core/Protection/MasterPassword.h"

#include <memory>

namespace qv {

class TfrmPasswordCreate;
class TfrmPasswordReset;
class TfrmPasswordConfirmReset;

class TDialogPrompts : public IMasterPasswordPrompts {
public:
    TDialogPrompts();
    ~TDialogPrompts() override;

    TEntry AskPassword(QString &password) override;
    QString AskNewPassword() override;
    bool ConfirmReset() override;
    QString AskResetPassword() override;
    void ShowMessage(const QString &text) override;

    // The kept dialogs (made on first use).
    TfrmPasswordCreate *CreateDialog();
    TfrmPasswordReset *ResetDialog();
    TfrmPasswordConfirmReset *ConfirmResetDialog();

private:
    std::unique_ptr<TfrmPasswordCreate> m_create;
    std::unique_ptr<TfrmPasswordReset> m_reset;
    std::unique_ptr<TfrmPasswordConfirmReset> m_confirm;
};

// Puts the prompts in front of the gate while it lives, and takes them away again.
class TGatePromptsScope {
public:
    TGatePromptsScope(TMasterPassword &gate, IMasterPasswordPrompts &prompts);
    ~TGatePromptsScope();
    TGatePromptsScope(const TGatePromptsScope &) = delete;
    TGatePromptsScope &operator=(const TGatePromptsScope &) = delete;

private:
    TMasterPassword &m_gate;
};

} // namespace qv
