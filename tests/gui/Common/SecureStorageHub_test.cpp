// The way into the secure storage: closed by default (the hub ends on the criteria page, its
// feature tiles lead nowhere, the results page has no vault button); with the opt-in the hub
// opens on its four tiles, each tile opens its page, and the results page moves a file into the
// vault.
#include "../Privacy/PrivacyGuiTest.h"
#include "ZipWriter.h"
#include "../Protection/SecureGuiTest.h"

#include "core/Notes/NoteList.h"
#include "core/Passwords/PasswordList.h"
#include "core/Protection/EncryptedIni.h"
#include "core/Protection/MasterPassword.h"
#include "core/Shell/Settings.h"
#include "core/Vault/VaultList.h"
#include "gui/Common/ScanHub.h"
#include "gui/Common/SecureStorageOptIn.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Notes/NotesForm.h"
#include "gui/Passwords/PasswordsForm.h"
#include "gui/Privacy/CriteriaPage.h"
#include "gui/Privacy/ResultsPage.h"
#include "gui/Protection/DialogPrompts.h"
#include "gui/Protection/PasswordDialogs.h"
#include "gui/Vault/VaultForm.h"

#include <QLineEdit>
#include <QTreeWidget>

using namespace qv;

namespace {

// The master password and the password, note and vault lists are global objects that outlive a
// test, so SetUp and TearDown both reset them: no test then depends on what ran before it.
class SecureStorageHubTest : public qvtest::PrivacyGuiTest {
protected:
    void SetUp() override
    {
        PrivacyGuiTest::SetUp();
        // The global gets the address of a member of this fixture, so TearDown has to replace it
        // before prompts is destroyed. The new object also starts without a password typed in an
        // earlier test.
        MasterPassword() = TMasterPassword(&prompts);
        PasswordList().Forget();
        NoteList().Forget();
        VaultList().GetVaultList(true);
        // One criterion and one file that matches it: a scan of this folder gives exactly one row,
        // which the tests below check before they use the results page.
        AddCriterion(qvtest::NewCriterion(ptCreditCard, "1234"));
        file = root + "/t/a.txt";
        Make("t/a.txt", qvtest::CardLine("1234"));
    }
    void TearDown() override
    {
        PrivacyGuiTest::TearDown();
        // Puts a default object in place of the one that was given &prompts, since the member goes
        // away with the fixture while the global stays.
        MasterPassword() = TMasterPassword();
        PasswordList().Forget();
        NoteList().Forget();
        VaultList().GetVaultList(true);
        // The settings value is stored outside the test's own objects, so a 1 left behind would
        // switch the storage on for whatever reads it next.
        RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "SecureStorage", 0);
    }
    // Goes the user's way: the hub's scan tile, the folder, the start button, then the wait for
    // the end. It needs ShowIDProtectionHub to have run, because it clicks on the main window. A
    // scan that does not end is noted with EXPECT and the page is still returned, as ASSERT cannot
    // be used in a function that returns a value.
    TfrmScanAndResult *Scan()
    {
        frmMain()->btnIDScanClick();
        frmStartScan()->ScanOptions.Roots = QList<TScanRoot>{{root + "/t", true}};
        frmStartScan()->btnScanClick();
        EXPECT_TRUE(WaitForScanEnd());
        return frmScanAndResult();
    }
    // Asks for both the active panel and its visibility, as either could change without the other.
    // isVisibleTo looks only at the panel's state below the main window, so the answer does not
    // depend on that window being on screen.
    static bool InFront(QWidget *panel)
    {
        return frmMain()->ActivePanel() == panel && panel->isVisibleTo(frmMain());
    }

    TDialogPrompts prompts;
    QString file;
};

TEST_F(SecureStorageHubTest, OptInComesFromTheSwitchOrTheSettingsValue)
{
    // The switch alone is enough, even against a stored 0. Without it only the exact value 1
    // counts: a 2 is not taken as "on" just because it is not zero.
    struct Case {
        bool commandLine;
        std::optional<int> value;
        bool offered;
    } cases[] = {
        {false, std::nullopt, false},
        {true, std::nullopt, true},
        {false, 1, true},
        {false, 0, false},
        {false, 2, false},
        {true, 0, true},
    };
    for (const Case &c : cases) {
        RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "SecureStorage", c.value.value_or(0));
        EXPECT_EQ(SecureStorageOffered(c.commandLine), c.offered)
            << c.commandLine << " " << c.value.value_or(-1);
    }
}

TEST_F(SecureStorageHubTest, WithoutTheOptInTheHubStaysClosed)
{
    // The second argument is the opt-in; the tests pass it directly, so the settings value plays
    // no part here.
    ShowIDProtectionHub(host.get(), false);
    TfrmMain *hub = frmMain();
    EXPECT_TRUE(InFront(hub->pnlPrivacyStartScan));
    // The buttons exist even when the storage is closed, so a click can still reach them. Each
    // click has to leave the criteria page in front.
    for (TImageButton *button : {hub->btnVault, hub->btnPasswords, hub->btnNotes}) {
        button->PerformClick();
        EXPECT_TRUE(InFront(hub->pnlPrivacyStartScan)) << button->objectName().toStdString();
    }
    // The three pages were not merely kept hidden: the clicks did not create them at all.
    EXPECT_EQ(frmVault(), nullptr);
    EXPECT_EQ(frmPasswords(), nullptr);
    EXPECT_EQ(frmNotes(), nullptr);
    TfrmScanAndResult *results = Scan();
    ASSERT_EQ(results->RowCount(), 1);
    // The row is there and could be selected, so the button is hidden because of the missing
    // opt-in and not for want of a finding.
    EXPECT_FALSE(results->btnVault->isVisibleTo(results));
}

TEST_F(SecureStorageHubTest, WithTheOptInTheHubShowsItsTilesAndEachTileItsPage)
{
    ShowIDProtectionHub(host.get(), true);
    TfrmMain *hub = frmMain();
    EXPECT_TRUE(InFront(hub->pnlMain));
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it from buttons of different classes.
    for (QWidget *tile : {static_cast<QWidget *>(hub->btnIDScan), static_cast<QWidget *>(hub->btnVault),
                          static_cast<QWidget *>(hub->btnPasswords), static_cast<QWidget *>(hub->btnNotes)})
        EXPECT_TRUE(tile->isVisibleTo(hub));

    // No protected data yet: each page opens without a question.
    qvtest::ModalAnswerer answer;
    // Pairs each tile with the panel it must bring to the front, so a tile wired to a neighbour's
    // page fails by name.
    struct Tile {
        TImageButton *button;
        QWidget *panel;
    } tiles[] = {{hub->btnVault, hub->pnlVault},
                 {hub->btnPasswords, hub->pnlPasswords},
                 {hub->btnNotes, hub->pnlNotes}};
    for (const Tile &t : tiles) {
        ShowIDProtectionHub(host.get(), true); // back to the tiles
        EXPECT_TRUE(InFront(hub->pnlMain));
        t.button->PerformClick();
        EXPECT_TRUE(InFront(t.panel)) << t.button->objectName().toStdString();
    }
    // No modal window came up in the three openings: with nothing stored there is no password to
    // ask for.
    EXPECT_EQ(answer.Seen, 0);
    EXPECT_EQ(frmVault()->parentWidget(), hub->pnlVault);
    EXPECT_EQ(frmPasswords()->parentWidget(), hub->pnlPasswords);
    EXPECT_EQ(frmNotes()->parentWidget(), hub->pnlNotes);

    // Each page's Close goes back to the tiles.
    for (TImageButton *close : {frmVault()->btnClose, frmPasswords()->btnClose, frmNotes()->btnClose}) {
        // Two steps up from the button is the panel: first the form, then the hub panel whose
        // parentage was checked above. It has to be in front before the click, or finding the
        // tiles afterwards would prove nothing.
        hub->SetActivePanel(close->parentWidget()->parentWidget());
        close->PerformClick();
        EXPECT_TRUE(InFront(hub->pnlMain));
    }

    // The scan tile is tried last, as it leaves the tiles for the criteria page.
    hub->btnIDScan->PerformClick();
    EXPECT_TRUE(InFront(hub->pnlPrivacyStartScan));
}

TEST_F(SecureStorageHubTest, CancelledMasterPasswordLeavesTheHubWhereItWas)
{
    // Saving both lists, even empty ones, creates the protected files. With these present, opening
    // a page needs the password, unlike in the test before.
    ASSERT_TRUE(MasterPassword().StoreMasterPassword("right one"));
    ASSERT_TRUE(PasswordList().GetPasswordList());
    ASSERT_TRUE(PasswordList().SavePasswordList());
    ASSERT_TRUE(NoteList().GetNoteList());
    ASSERT_TRUE(NoteList().SaveNoteList());
    // Drops the loaded lists; while they are in memory a page could show them without going back
    // to the file and its password.
    PasswordList().Forget();
    NoteList().Forget();
    MasterPassword() = TMasterPassword(&prompts); // a new run: locked
    ShowIDProtectionHub(host.get(), true);
    TfrmMain *hub = frmMain();
    qvtest::ModalAnswerer answer;
    // One answer for each page, used in the order the windows appear. Both cancel, through the
    // base class of the dialogs, so the exact dialog type does not matter here.
    answer.Then([](QWidget *w) { static_cast<TFormParent *>(w)->CloseModal(mrCancel); }).Then([](QWidget *w) {
        static_cast<TFormParent *>(w)->CloseModal(mrCancel);
    });
    hub->btnPasswords->PerformClick();
    EXPECT_TRUE(InFront(hub->pnlMain));
    hub->btnNotes->PerformClick();
    EXPECT_TRUE(InFront(hub->pnlMain));
    // One question for each page: a cancel is not followed by a second try, and cancelling on the
    // first page does not silence the second.
    EXPECT_EQ(answer.Seen, 2);
}

// A reset of the master password asked for on one page wipes the stored lists: a page that had
// shown its list before shows it empty afterwards.
TEST_F(SecureStorageHubTest, PasswordsShownBeforeAResetAreGoneAfterIt)
{
    ASSERT_TRUE(MasterPassword().StoreMasterPassword("right one"));
    auto entry = std::make_shared<TPasswordItem>();
    entry->Title = "Bank";
    ASSERT_TRUE(PasswordList().StorePasswordItem(entry));
    PasswordList().Forget(); // the page reads it from the file
    // Notes kept under a password that is not the master password: opening them asks again.
    IniFile ini;
    // Written straight to the notes file, past NoteList, because the list itself would save under
    // the current master password.
    ini.writeString(u"0", u"Title", "Old note");
    ASSERT_TRUE(SaveEncryptedIni(ini, TNoteList::BaseName(), "another one"));

    ShowIDProtectionHub(host.get(), true);
    TfrmMain *hub = frmMain();
    // The master password is still held from StoreMasterPassword, so this page opens without a
    // dialog. Its one row is what must not survive the reset further down.
    hub->btnPasswords->PerformClick();
    ASSERT_TRUE(InFront(hub->pnlPasswords));
    ASSERT_EQ(frmPasswords()->lvList->topLevelItemCount(), 1);
    EXPECT_EQ(frmPasswords()->lvList->topLevelItem(0)->text(0), "Bank");

    ShowIDProtectionHub(host.get(), true);
    qvtest::ModalAnswerer answer;
    // Five windows in a fixed order: the password question, the confirmation of the reset, the new
    // password, the message that it was created, and the question again, now answered with the new
    // one.
    answer
        .Then([](QWidget *window) {
            auto *entry = qobject_cast<TfrmPassword *>(window);
            ASSERT_NE(entry, nullptr) << window->metaObject()->className();
            entry->lblForgotClick();
        })
        .Then([](QWidget *window) {
            auto *confirm = qobject_cast<TfrmPasswordConfirmReset *>(window);
            ASSERT_NE(confirm, nullptr) << window->metaObject()->className();
            confirm->btnOk->PerformClick();
        })
        .Then(qvtest::TypeNewPassword<TfrmPasswordReset>("new one", "new one"))
        .Message() // created
        .Then(qvtest::EnterPassword("new one"));
    hub->btnNotes->PerformClick();
    EXPECT_TRUE(answer.Unexpected.isEmpty()) << answer.Unexpected.join(",").toStdString();
    // Texts holds only what message boxes said, so there is one entry although five windows were
    // answered.
    EXPECT_EQ(answer.Texts, QStringList{"Password successfully created"});
    ASSERT_TRUE(InFront(hub->pnlNotes));
    EXPECT_EQ(frmNotes()->lvList->topLevelItemCount(), 0);
    // The reset was started from the notes page, yet the password file is gone too: both lists
    // hang on the one master password.
    EXPECT_FALSE(QFile::exists(DataFile("passwords.vlt2")));

    ShowIDProtectionHub(host.get(), true);
    hub->btnPasswords->PerformClick();
    ASSERT_TRUE(InFront(hub->pnlPasswords));
    // The page was built earlier and had shown "Bank". A count of 0 shows that it read its list
    // again instead of keeping the old row.
    EXPECT_EQ(frmPasswords()->lvList->topLevelItemCount(), 0);
    EXPECT_EQ(answer.Seen, 5) << "nothing more was asked";
}

TEST_F(SecureStorageHubTest, ResultsVaultButtonMovesTheFindingsFileIntoTheVault)
{
    ShowIDProtectionHub(host.get(), true);
    TfrmScanAndResult *results = Scan();
    ASSERT_EQ(results->RowCount(), 1);
    EXPECT_TRUE(results->btnVault->isVisibleTo(results));
    // The vault button works on the current row, so one has to be chosen first.
    results->lvList->setCurrentItem(results->lvList->topLevelItem(0));

    qvtest::ModalAnswerer answer;
    answer
        .Then([](QWidget *window) { // no master password yet: the create dialog
            // The cast checks that the window is the create dialog. Any other window, such as a
            // question for an existing password, stops this step with the class name that came up.
            auto *create = qobject_cast<TfrmPasswordCreate *>(window);
            ASSERT_NE(create, nullptr) << window->metaObject()->className();
            create->edtPassword->setText("vault key");
            create->edtPassword2->setText("vault key");
            create->btnOkClick();
        })
        .Message()  // created
        .Message(); // moved to the vault
    results->btnVault->PerformClick();
    EXPECT_TRUE(answer.Unexpected.isEmpty()) << answer.Unexpected.join(",").toStdString();
    // Entry 0 is the message about the new password, entry 1 the one about the move. value() gives
    // an empty string when the list is too short, so a missing message fails the comparison and
    // does not end the run.
    EXPECT_EQ(answer.Texts.value(1), "File successfully moved to the document vault");
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(file + ".protected"));
    EXPECT_EQ(results->RowCount(), 0) << "the row of a file that is gone goes";
    auto *list = VaultList().GetVaultList(false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1);
    // The entry keeps the path the file had before the move, without the ".protected" ending that
    // the file on disk now carries.
    EXPECT_EQ(list->at(0)->FileName, file);
    EXPECT_TRUE(list->at(0)->IsProtected);
}

// A finding inside an archive or a mail stands for one member; moving the whole container is not
// what the user chose: the results page refuses it and leaves every file as it was.
TEST_F(SecureStorageHubTest, ResultsVaultButtonRefusesMembersOfArchivesAndMails)
{
    // Without the plain file only the two containers can give findings, hence exactly two rows
    // below.
    QFile::remove(file);
    const QString zip = root + "/t/backup.zip";
    const QString mail = root + "/t/letter.eml";
    qvtest::WriteFile(zip, qvtest::BuildZip({{"notes/card.txt", qvtest::CardLine("1234")}}).bytes);
    // The first part of the mail has no card number and the attachment has one, so the mail counts
    // for a single row. The blank lines end the headers and "--b1--" closes the last part.
    qvtest::WriteFile(mail, "From: a@example.org\r\nTo: b@example.org\r\nSubject: statement\r\n"
                            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                            "--b1\r\nContent-Type: text/plain\r\n\r\nSee the attachment.\r\n"
                            "--b1\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
                            "filename=\"card.txt\"\r\n\r\n" +
                                qvtest::CardLine("1234") + "\r\n--b1--\r\n");
    // Taken before the scan, so the comparison at the end covers the scan as well as the refused
    // moves.
    const QByteArray zipBytes = qvtest::ReadFile(zip), mailBytes = qvtest::ReadFile(mail);
    ShowIDProtectionHub(host.get(), true);
    TfrmScanAndResult *results = Scan();
    ASSERT_EQ(results->RowCount(), 2);
    // The order of the two rows is not relied on: both must be refused with the same words.
    for (int row = 0; row < 2; ++row) {
        results->lvList->setCurrentItem(results->lvList->topLevelItem(row));
        qvtest::ModalAnswerer answer;
        answer.Message();
        results->btnVault->PerformClick();
        EXPECT_EQ(answer.Texts,
                  QStringList{"A file inside an archive or a mail cannot be moved to the document vault."});
    }
    EXPECT_EQ(results->RowCount(), 2);
    EXPECT_EQ(qvtest::ReadFile(zip), zipBytes);
    EXPECT_EQ(qvtest::ReadFile(mail), mailBytes);
    EXPECT_FALSE(QFile::exists(zip + ".protected"));
    EXPECT_FALSE(QFile::exists(mail + ".protected"));
}

TEST_F(SecureStorageHubTest, ResultsVaultButtonWithACancelledPasswordSaysItFailed)
{
    // No master password is stored yet, so the window that gets cancelled is the one for choosing
    // a password. The failure message must follow, and both the file and its row stay.
    ShowIDProtectionHub(host.get(), true);
    TfrmScanAndResult *results = Scan();
    ASSERT_EQ(results->RowCount(), 1);
    results->lvList->setCurrentItem(results->lvList->topLevelItem(0));
    qvtest::ModalAnswerer answer;
    answer.Then([](QWidget *w) { static_cast<TFormParent *>(w)->CloseModal(mrCancel); }).Message();
    results->btnVault->PerformClick();
    EXPECT_EQ(answer.Texts, QStringList{"Unfortunately, the operation was not completed successfully"});
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(results->RowCount(), 1);
}

} // namespace
