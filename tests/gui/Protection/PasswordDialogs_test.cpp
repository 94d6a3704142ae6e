// The master password's dialogs driven through the gate: creating the password, wrong entries up
// to the reset, the "Forgot the password?" link, and the reused dialogs starting empty.
#include "SecureGuiTest.h"

#include "gui/Framework/ImageButton.h"

#include <QLabel>

using namespace qv;

namespace {

// The message texts are compared whole with what the answerer recorded, so any change of wording
// in the dialogs, even the two spaces inside kIncorrect, fails these tests until the constant here
// is changed too.
const QString kIncorrect = "The password entered is incorrect.  Please try again";
const QString kLength = "Password length must be at least 4 symbols";
const QString kMustMatch = "The passwords must match";
const QString kCreated = "Password successfully created";

// Adds nothing to its base: it only gives the suite its name. The gate, its prompts and a
// temporary data folder are set up anew for each test by SecureGuiTest, so no test sees a password
// stored by another.
class PasswordDialogsTest : public qvtest::SecureGuiTest {};

TEST_F(PasswordDialogsTest, CreateRefusesWhatTheRulesRefuseThenStoresTheTrimmedPassword)
{
    // The answers have to be queued before the gate is asked, because GetMasterPassword returns
    // only when its modal dialogs have closed.
    qvtest::ModalAnswerer answer;
    answer
        .Then([](QWidget *window) {
            auto *dialog = qobject_cast<TfrmPasswordCreate *>(window);
            // A failed ASSERT returns from this lambda only, not from the test; it is here to keep
            // the null pointer from being used below.
            ASSERT_NE(dialog, nullptr) << window->metaObject()->className();
            EXPECT_EQ(dialog->lblTopCaption->text(), "Master password");
            EXPECT_EQ(dialog->lblCaption->text(),
                      "You need to set up a master password to access " + ProductName() +
                          "'s Password Manager, Document Vault and Secure Notes.");
            EXPECT_EQ(dialog->btnOk->Caption(), "Create Password");
            EXPECT_EQ(dialog->edtPassword->echoMode(), QLineEdit::Password);
            EXPECT_EQ(dialog->edtPassword2->echoMode(), QLineEdit::Password);
            // Each refusal leaves the dialog open with the trimmed texts in the boxes.
            struct Refused {
                // The first two pairs break the length rule: "  abc  " is seven characters as
                // typed but three once trimmed. "abcd" is just long enough, so the third pair gets
                // as far as the comparison, which respects case.
                const char *password, *confirmation;
            } refused[] = {{"abc", "abc"}, {"  abc  ", "abc"}, {"abcd", "abcD"}};
            // The message windows are answered by the Message() actions queued below.
            for (const Refused &r : refused) {
                dialog->edtPassword->setText(r.password);
                dialog->edtPassword2->setText(r.confirmation);
                // The refusal's message window opens inside this call and takes the next queued
                // answer while this lambda is still running, so the dialog can be examined
                // straight afterwards.
                dialog->btnOkClick();
                EXPECT_TRUE(dialog->isVisible()) << r.password;
                EXPECT_EQ(dialog->edtPassword->text(), QString(r.password).trimmed());
            }
            // Trimmed, this is four characters, the shortest length accepted, and equal to the
            // confirmation although the raw texts differ.
            dialog->edtPassword->setText("  wxyz  ");
            dialog->edtPassword2->setText("wxyz");
            dialog->btnOkClick();
        })
        .Message()
        .Message()
        .Message()
        .Message();
    EXPECT_EQ(MasterPassword().GetMasterPassword(false), "wxyz");
    EXPECT_EQ(answer.Texts, (QStringList{kLength, kLength, kMustMatch, kCreated}));
    EXPECT_TRUE(answer.Unexpected.isEmpty()) << answer.Unexpected.join(",").toStdString();
    EXPECT_TRUE(MasterPassword().HasMasterPassword());

    // A later run knows it, trimmed as it was when created: typed with the spaces it is right too,
    // and the password given on is the trimmed one (the files' key is made of it).
    MasterPassword() = TMasterPassword(&prompts);
    qvtest::ModalAnswerer again;
    // EnterPassword fails on any dialog but the entry one, so this also shows that the new gate
    // object found the stored password and did not ask for a new one.
    again.Then(qvtest::EnterPassword("  wxyz  "));
    EXPECT_EQ(MasterPassword().GetMasterPassword(false), "wxyz");
    EXPECT_TRUE(again.Texts.isEmpty());
    EXPECT_TRUE(again.Unexpected.isEmpty());
}

TEST_F(PasswordDialogsTest, CancelledCreateGivesNoPassword)
{
    qvtest::ModalAnswerer answer;
    answer.Then(qvtest::CancelDialog());
    EXPECT_EQ(MasterPassword().GetMasterPassword(false), "");
    // Cancelling stores nothing, so the gate still counts as having no password.
    EXPECT_FALSE(MasterPassword().HasMasterPassword());
    EXPECT_EQ(answer.Seen, 1);
}

TEST_F(PasswordDialogsTest, ThirdWrongEntryOffersTheResetWhichClearsTheProtectedLists)
{
    // With a password stored, the gate opens the entry dialog instead of the create dialog.
    Unlock("right one");
    const QStringList lists = {"passwords.vlt", "notes.vlt",     "passwords.vlt2",
                               "notes.vlt2",    "protected.ini", "criterias.ini"};
    for (const QString &name : lists)
        qvtest::WriteFile(DataFile(name), "x");
    // Make writes under root, beside the data folder that holds the lists. The contents are
    // dummies, as only the files' existence is checked later.
    const QString kept = Make("doc.txt.protected", "sealed");
    MasterPassword() = TMasterPassword(&prompts); // a new run: locked

    // One gate call runs through nine windows: three entries each followed by its message, the
    // confirmation, the reset dialog and the success message. The third wrong entry still gets its
    // own message before the reset is offered.
    qvtest::ModalAnswerer answer;
    answer.Then(qvtest::EnterPassword("wrong 1"))
        .Message()
        .Then(qvtest::EnterPassword("wrong 2"))
        .Message()
        .Then(qvtest::EnterPassword("wrong 3"))
        .Message()
        .Then([](QWidget *window) {
            auto *confirm = qobject_cast<TfrmPasswordConfirmReset *>(window);
            ASSERT_NE(confirm, nullptr) << window->metaObject()->className();
            EXPECT_EQ(confirm->lblTopCaption->text(), "Reset your Master Password");
            EXPECT_TRUE(confirm->lblWarning->text().startsWith("IMPORTANT! Resetting your master password"));
            confirm->btnOk->PerformClick();
        })
        .Then([](QWidget *window) {
            auto *reset = qobject_cast<TfrmPasswordReset *>(window);
            ASSERT_NE(reset, nullptr) << window->metaObject()->className();
            EXPECT_EQ(reset->edtPassword->text(), "");
            EXPECT_EQ(reset->edtPassword2->text(), "");
            EXPECT_EQ(reset->edtPassword->echoMode(), QLineEdit::Password);
            reset->edtPassword->setText("new one");
            reset->edtPassword2->setText("new one");
            reset->btnOkClick();
        })
        .Message();
    // After the reset the new password is known at once.
    EXPECT_EQ(MasterPassword().GetMasterPassword(false), "new one");
    EXPECT_EQ(answer.Texts, (QStringList{kIncorrect, kIncorrect, kIncorrect, kCreated}));
    EXPECT_TRUE(answer.Unexpected.isEmpty()) << answer.Unexpected.join(",").toStdString();
    for (const QString &name : lists)
        EXPECT_FALSE(QFile::exists(DataFile(name))) << name.toStdString();
    EXPECT_TRUE(QFile::exists(kept)) << "vaulted documents are not touched by the reset";
    // The reset also clears the count, so the three wrong entries do not weigh on the new
    // password.
    EXPECT_EQ(MasterPassword().WrongEntries(), 0);
}

TEST_F(PasswordDialogsTest, TwoWrongEntriesDoNotOfferTheReset)
{
    Unlock("right one");
    // Unlock leaves the password known to the gate; without a new gate object the call below would
    // have nothing to ask.
    MasterPassword() = TMasterPassword(&prompts);
    qvtest::ModalAnswerer answer;
    // The third answer needs an entry dialog, so a confirmation coming already after two wrong
    // entries would fail the type check in EnterPassword.
    answer.Then(qvtest::EnterPassword("wrong 1"))
        .Message()
        .Then(qvtest::EnterPassword("wrong 2"))
        .Message()
        .Then(qvtest::EnterPassword("right one"));
    EXPECT_EQ(MasterPassword().GetMasterPassword(false), "right one");
    EXPECT_EQ(answer.Texts, (QStringList{kIncorrect, kIncorrect}));
    EXPECT_TRUE(answer.Unexpected.isEmpty()) << answer.Unexpected.join(",").toStdString();
}

TEST_F(PasswordDialogsTest, ForgotLinkAsksForTheResetAndThenForThePasswordAgain)
{
    Unlock("right one");
    MasterPassword() = TMasterPassword(&prompts);
    qvtest::ModalAnswerer answer;
    answer
        .Then([](QWidget *window) {
            auto *entry = qobject_cast<TfrmPassword *>(window);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->lblForgot->text(), "Forgot the password?");
            // Text is left in the box on purpose: EnterPassword expects an empty box when the
            // entry dialog comes back after the cancelled confirmation.
            entry->edtPassword->setText("half typed");
            entry->lblForgotClick();
        })
        .Then(qvtest::CancelDialog())              // the confirmation: no reset
        .Then(qvtest::EnterPassword("right one")); // a fresh, empty entry dialog
    EXPECT_EQ(MasterPassword().GetMasterPassword(false), "right one");
    EXPECT_TRUE(answer.Unexpected.isEmpty()) << answer.Unexpected.join(",").toStdString();
    EXPECT_TRUE(MasterPassword().HasMasterPassword());
}

TEST_F(PasswordDialogsTest, CancelledEntryGivesNoPassword)
{
    Unlock("right one");
    MasterPassword() = TMasterPassword(&prompts);
    qvtest::ModalAnswerer answer;
    answer.Then([](QWidget *window) {
        auto *entry = qobject_cast<TfrmPassword *>(window);
        ASSERT_NE(entry, nullptr);
        // Presses the real Cancel button, where CancelDialog would close the form directly, so the
        // button's own handling is covered.
        entry->btnCancel->PerformClick();
    });
    EXPECT_EQ(MasterPassword().GetMasterPassword(false), "");
    EXPECT_EQ(answer.Seen, 1);
}

// The create and reset dialogs are kept between showings; what was typed into them is not.
TEST_F(PasswordDialogsTest, KeptDialogsStartEmptyAtEachShowing)
{
    qvtest::ModalAnswerer answer;
    answer.Then([](QWidget *window) {
        auto *dialog = qobject_cast<TfrmPasswordCreate *>(window);
        ASSERT_NE(dialog, nullptr);
        dialog->edtPassword->setText("typed before");
        dialog->edtPassword2->setText("typed before");
        dialog->CloseModal(mrCancel);
    });
    // Both answers are queued up front and taken in order, one for each AskNewPassword call below.
    answer.Then([](QWidget *window) {
        auto *dialog = qobject_cast<TfrmPasswordCreate *>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->edtPassword->text(), "");
        EXPECT_EQ(dialog->edtPassword2->text(), "");
        dialog->CloseModal(mrCancel);
    });
    // The prompts are called directly, without the gate, so the same dialog can be shown twice
    // with no password being stored between.
    EXPECT_EQ(prompts.AskNewPassword(), "");
    EXPECT_EQ(prompts.AskNewPassword(), "");
    EXPECT_EQ(answer.Seen, 2);
    EXPECT_EQ(prompts.CreateDialog()->edtPassword->text(), "") << "nothing stays in the hidden dialog";
}

} // namespace
