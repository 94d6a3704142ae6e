#pragma once
// What the secure storage's window tests share: a data folder of their own, a fresh master
// password gate asking through the program's dialogs, the lists forgotten between tests, a host
// panel of the page size, and the answers to the password dialogs.

#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "core/Common/LangText.h"
#include "core/Notes/NoteList.h"
#include "core/Passwords/PasswordList.h"
#include "core/Protection/MasterPassword.h"
#include "core/Vault/VaultList.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/FormParent.h"
#include "gui/Protection/DialogPrompts.h"
#include "gui/Protection/PasswordDialogs.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace qvtest {

// Answers the entry dialog with a password (checking that it starts empty and masked).
inline std::function<void(QWidget *)> EnterPassword(const QString &password)
{
    return [password](QWidget *window) {
        auto *dialog = qobject_cast<qv::TfrmPassword *>(window);
        ASSERT_NE(dialog, nullptr) << "not the entry dialog: " << window->metaObject()->className();
        EXPECT_EQ(dialog->edtPassword->text(), "");
        EXPECT_EQ(dialog->edtPassword->echoMode(), QLineEdit::Password);
        dialog->edtPassword->setText(password);
        dialog->btnOkClick();
    };
}

// Cancels whichever of the program's forms is shown.
inline std::function<void(QWidget *)> CancelDialog()
{
    return [](QWidget *window) {
        auto *form = qobject_cast<qv::TFormParent *>(window);
        ASSERT_NE(form, nullptr);
        form->CloseModal(qv::mrCancel);
    };
}

// Types the two passwords into the create or reset dialog and presses its OK button (which
// leaves it open when they are refused).
template <typename Dialog>
std::function<void(QWidget *)> TypeNewPassword(const QString &password, const QString &confirmation)
{
    return [=](QWidget *window) {
        auto *dialog = qobject_cast<Dialog *>(window);
        ASSERT_NE(dialog, nullptr) << "not the expected dialog: " << window->metaObject()->className();
        dialog->edtPassword->setText(password);
        dialog->edtPassword2->setText(confirmation);
        dialog->btnOkClick();
    };
}

class SecureGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        root = m_tmp.path();
        m_savedDataFolder = qv::UserDataFolder();
        qv::SetUserDataFolder(root + "/data");
        ForgetEverything();
        qv::MasterPassword() = qv::TMasterPassword(&prompts);
        m_savedOpener = qv::SetOpenWebAddressHandler([this](const QUrl &url) {
            opened.append(url);
            return openSucceeds;
        });
        host = std::make_unique<QWidget>();
        host->resize(740, 430);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    void TearDown() override
    {
        host.reset(); // the pages go with their host
        qv::SetOpenWebAddressHandler(m_savedOpener);
        qv::MasterPassword() = qv::TMasterPassword();
        ForgetEverything();
        qv::SetUserDataFolder(m_savedDataFolder);
    }

    // The lists of an earlier test are not this test's.
    static void ForgetEverything()
    {
        qv::PasswordList().Forget();
        qv::NoteList().Forget();
        qv::VaultList().GetVaultList(true); // the data folder has no list yet: no question
    }

    // The master password is known in this run (as after a correct entry).
    static void Unlock(const QString &password = "open sesame")
    {
        ASSERT_TRUE(qv::MasterPassword().StoreMasterPassword(password));
    }

    QString Make(const QString &relative, const QByteArray &bytes)
    {
        WriteFile(root + "/" + relative, bytes);
        return root + "/" + relative;
    }
    QString DataFile(const QString &name) const { return root + "/data/" + name; }

    QString root;
    std::unique_ptr<QWidget> host;
    qv::TDialogPrompts prompts;
    QList<QUrl> opened; // what was opened with the desktop's default program
    bool openSucceeds = true;

private:
    QTemporaryDir m_tmp;
    QString m_savedDataFolder;
    qv::TOpenWebAddressHandler m_savedOpener;
};

} // namespace qvtest
