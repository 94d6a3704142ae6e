#pragma once
// The master password's questions on a terminal, or answered from a password file.
//
// With a password file (--password-file FILE or QUORVANE_PASSWORD_FILE) its first line is the
// answer to the first question, and there is no second chance: a wrong password ends the command.
// Without one, the questions go to the controlling terminal with echo off; three wrong entries
// offer the reset there. With neither, every question is cancelled.

#include "core/Protection/MasterPassword.h"

#include <QString>

#include <optional>

namespace qv::cli {

class TTerminalPrompts : public IMasterPasswordPrompts {
public:
    // passwordFile: the file named by the option or the environment; empty for none.
    explicit TTerminalPrompts(const QString &passwordFile);

    // Whether anybody can answer: a readable password file or a terminal. error says why not.
    bool CanAnswer(QString &error);

    TEntry AskPassword(QString &password) override;
    QString AskNewPassword() override;
    bool ConfirmReset() override;
    QString AskResetPassword() override;
    void ShowMessage(const QString &text) override;

    // A line typed on the terminal without echo (nothing when there is no terminal or it ended).
    static std::optional<QString> ReadHidden(const QString &prompt);
    // A line typed on the terminal with echo.
    static std::optional<QString> ReadLine(const QString &prompt);
    static bool HasTerminal();

private:
    QString NewPassword(const char *what);

    QString m_file;
    std::optional<QString> m_filePassword;
    bool m_fileUsed = false;    // the file answered a question for a new password
    bool m_fileEntered = false; // the file answered the entry question
    int m_asked = 0;
};

} // namespace qv::cli
