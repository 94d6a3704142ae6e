// The document vault's page: adding through the file dialog, opening a protected document,
// encrypting and decrypting, and the delete dialog's shred and remove.
#include "../Protection/SecureGuiTest.h"

#include "gui/Framework/ImageButton.h"
#include "gui/Vault/VaultDeleteDialog.h"
#include "gui/Vault/VaultForm.h"

#include "core/Protection/SealedFormat.h"

#include <QFile>
#include <QTreeWidget>

#include <unistd.h>

using namespace qv;

namespace {

// The tests compare complete message texts with these, so a changed wording in the program fails
// here until the constant follows it.
const QString kFail = "Unfortunately, the operation was not completed successfully";
const QString kAddSuccess = "File successfully moved to the document vault";
const QString kAlready = "File was already moved to the document vault";

class VaultFormTest : public qvtest::SecureGuiTest {
protected:
    // The vault list's text, opened with the master password the tests unlock with.
    QByteArray VaultListText() const
    {
        QByteArray text;
        EXPECT_EQ(qv::OpenBlock(qvtest::ReadFile(DataFile("protected.ini")), "open sesame", text,
                                qv::TSealKind::VaultList),
                  qv::TOpenResult::Opened);
        return text;
    }
    // The vault page, with the file dialog answering path.
    TfrmVault *OpenVault()
    {
        EXPECT_TRUE(ShowVault(host.get()));
        TfrmVault *vault = frmVault();
        vault->ChooseFile = [this](QWidget *) { return chosen; };
        return vault;
    }
    // Adds the file through Add (the file dialog answering it) and checks the success message.
    void Add(TfrmVault *vault, const QString &path)
    {
        chosen = path;
        qvtest::ModalAnswerer answer;
        answer.Message();
        vault->btnAdd->PerformClick();
        EXPECT_EQ(answer.Texts, QStringList{kAddSuccess});
    }
    static void Select(TfrmVault *vault, int row)
    {
        vault->lvList->setCurrentItem(vault->lvList->topLevelItem(row));
    }
    static QString Status(TfrmVault *vault, int row) { return vault->lvList->topLevelItem(row)->text(3); }
    // Unlocked, the page with one document (made at relative with bytes, its path in document)
    // added through Add, its row selected.
    TfrmVault *OpenWithOne(const QString &relative, const QByteArray &bytes)
    {
        Unlock();
        TfrmVault *vault = OpenVault();
        document = Make(relative, bytes);
        Add(vault, document);
        Select(vault, 0);
        return vault;
    }
    // Answers the delete dialog: before looks at it, click presses one of its buttons, after
    // looks at it again; a dialog still open then (the action failed) is closed.
    static std::function<void(QWidget *)> AnswerDelete(void (TfrmVaultDelete::*click)(),
                                                       std::function<void(TfrmVaultDelete *)> before = {},
                                                       std::function<void(TfrmVaultDelete *)> after = {})
    {
        return [=](QWidget *window) {
            auto *dialog = qobject_cast<TfrmVaultDelete *>(window);
            ASSERT_NE(dialog, nullptr) << window->metaObject()->className();
            if (before)
                before(dialog);
            (dialog->*click)();
            if (after)
                after(dialog);
            if (dialog->isVisible())
                dialog->CloseModal(mrCancel);
        };
    }

    QString chosen;
    QString document; // the path of OpenWithOne's document
};

TEST_F(VaultFormTest, WithoutAListTheVaultOpensEmptyWithoutAskingAndTheFirstAddCreatesIt)
{
    qvtest::ModalAnswerer answer; // no question may come up
    TfrmVault *vault = OpenVault();
    EXPECT_EQ(answer.Seen, 0);
    EXPECT_EQ(vault->lvList->topLevelItemCount(), 0);
    // Looking at an empty vault must not write the list file; that is left to the first Add.
    EXPECT_FALSE(QFile::exists(DataFile("protected.ini")));
    for (TImageButton *b : {vault->btnOpen, vault->btnProtect, vault->btnUnprotect, vault->btnDelete})
        EXPECT_FALSE(b->Enabled());

    // Unlocking waits until here so that the checks above also show that an empty vault opens
    // without the master password.
    Unlock();
    const QString file = Make("docs/tax return.pdf", "private figures");
    Add(vault, file);
    // Adding replaces the plain file with an encrypted one in the same folder. The ending is
    // appended to the full name, so "tax return.pdf" becomes "tax return.pdf.protected".
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(file + ".protected"));
    EXPECT_TRUE(QFile::exists(DataFile("protected.ini")));
    ASSERT_EQ(vault->lvList->topLevelItemCount(), 1);
    QTreeWidgetItem *row = vault->lvList->topLevelItem(0);
    // The row shows the document's original name and ending, not those of the encrypted file, and
    // its folder with a closing slash.
    EXPECT_EQ(row->text(0), "tax return.pdf");
    EXPECT_EQ(row->text(1), ".pdf");
    EXPECT_EQ(row->text(2), root + "/docs/");
    EXPECT_EQ(row->text(3), "Encrypted");

    // Selecting the row enables the buttons and offers Decrypt in Encrypt's place.
    Select(vault, 0);
    EXPECT_TRUE(vault->btnOpen->Enabled());
    EXPECT_TRUE(vault->btnDelete->Enabled());
    // isVisibleTo asks whether the button would show if the page did, so the result doesn't depend
    // on the host window being on screen.
    EXPECT_TRUE(vault->btnUnprotect->isVisibleTo(vault));
    EXPECT_FALSE(vault->btnProtect->isVisibleTo(vault));
}

TEST_F(VaultFormTest, AddingAListedPathOrAProtectedFileIsRefused)
{
    Unlock();
    TfrmVault *vault = OpenVault();
    const QString file = Make("a.txt", "one");
    Add(vault, file);
    // The first path is refused because it is listed, even though its plain file is gone by now.
    // The other two files are never created: their ending is enough for the refusal, whatever its
    // letter case.
    for (const QString &path : {file, root + "/b.txt.PROTECTED", root + "/c.Protected"}) {
        chosen = path;
        qvtest::ModalAnswerer answer;
        answer.Message();
        vault->btnAdd->PerformClick();
        EXPECT_EQ(answer.Texts, QStringList{kAlready}) << path.toStdString();
    }
    EXPECT_EQ(vault->lvList->topLevelItemCount(), 1);
}

TEST_F(VaultFormTest, CancelledMasterPasswordStopsAddSilently)
{
    Unlock("right one");
    MasterPassword() = TMasterPassword(&prompts); // locked again
    TfrmVault *vault = OpenVault();
    chosen = Make("a.txt", "one");
    qvtest::ModalAnswerer answer;
    answer.Then(qvtest::CancelDialog());
    vault->btnAdd->PerformClick();
    // A count of one also rules out a success or failure message after the cancelled prompt.
    EXPECT_EQ(answer.Seen, 1) << "only the password was asked for";
    EXPECT_TRUE(QFile::exists(chosen));
}

TEST_F(VaultFormTest, OpeningAProtectedDocumentLeavesItDecrypted)
{
    TfrmVault *vault = OpenWithOne("letter.txt", "dear bank");

    qvtest::ModalAnswerer answer;
    answer.Message();
    vault->btnOpen->PerformClick();
    ASSERT_EQ(answer.Texts.size(), 1);
    EXPECT_TRUE(answer.Texts[0].startsWith("The file you selected is encrypted."));
    // The plain path is handed over for opening, not the ".protected" one, so the decryption has
    // to come first.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(document)});
    EXPECT_EQ(qvtest::ReadFile(document), "dear bank");
    // Decrypting takes the encrypted copy away, so the document exists in one form at a time.
    EXPECT_FALSE(QFile::exists(document + ".protected"));
    EXPECT_EQ(Status(vault, 0), "Decrypted");
    EXPECT_TRUE(vault->btnProtect->isVisibleTo(vault));

    // The list file still names it; a new visit shows it decrypted.
    EXPECT_TRUE(ShowVault(host.get()));
    // The pointer from before the second visit is still used, so the page object has to outlive
    // ShowVault.
    ASSERT_EQ(vault->lvList->topLevelItemCount(), 1);
    EXPECT_EQ(Status(vault, 0), "Decrypted");
}

TEST_F(VaultFormTest, EncryptAndDecryptTheSelectedDocument)
{
    TfrmVault *vault = OpenWithOne("notes.odt", "content");
    {
        // Each step has an answerer of its own in its own block, so Texts holds that step's
        // message alone.
        qvtest::ModalAnswerer answer;
        answer.Message();
        vault->btnUnprotect->PerformClick();
        EXPECT_EQ(answer.Texts, QStringList{"File successfully decrypted"});
    }
    EXPECT_EQ(Status(vault, 0), "Decrypted");
    EXPECT_EQ(qvtest::ReadFile(document), "content");
    {
        qvtest::ModalAnswerer answer;
        answer.Message();
        // No row is selected again before this click, so the selection has to survive the
        // decryption.
        vault->btnProtect->PerformClick();
        EXPECT_EQ(answer.Texts, QStringList{"File successfully encrypted"});
    }
    EXPECT_EQ(Status(vault, 0), "Encrypted");
    EXPECT_FALSE(QFile::exists(document));
}

TEST_F(VaultFormTest, ShreddingAProtectedEntryShredsItsEncryptedFile)
{
    TfrmVault *vault = OpenWithOne("id card.png", "scan");
    qvtest::ModalAnswerer answer;
    answer.Then(AnswerDelete(&TfrmVaultDelete::btnShredClick, [](TfrmVaultDelete *dialog) {
        EXPECT_EQ(dialog->btnShred->Caption(), "Shred");
        EXPECT_EQ(dialog->btnRemove->Caption(), "Remove from list");
    }));
    // Shredding is confirmed first, then the result is said.
    answer.Message(true).Message();
    vault->btnDelete->PerformClick();
    EXPECT_EQ(answer.Texts, (QStringList{"You have selected 1 file(s) for shredding.\nOnce files are shredded "
                                         "they cannot be recovered.\nDo you wish to continue?",
                                         "1 file(s) have been shredded!"}));
    EXPECT_TRUE(answer.Unexpected.isEmpty()) << answer.Unexpected.join(",").toStdString();
    EXPECT_FALSE(QFile::exists(document + ".protected"));
    EXPECT_FALSE(QFile::exists(document));
    EXPECT_EQ(vault->lvList->topLevelItemCount(), 0);
    EXPECT_EQ(VaultListText(), QByteArray("\xEF\xBB\xBF"));
}

// No click destroys or decrypts anything without a real choice: a Shred declined in its question
// and an Open of an encrypted document declined leave the document as it was.
TEST_F(VaultFormTest, DecliningShredOrOpenChangesNothing)
{
    TfrmVault *vault = OpenWithOne("passport.png", "scan");
    const QByteArray sealed = qvtest::ReadFile(document + ".protected");
    {
        qvtest::ModalAnswerer answer;
        answer.Then(AnswerDelete(&TfrmVaultDelete::btnShredClick)).Message(false);
        vault->btnDelete->PerformClick();
        EXPECT_EQ(answer.Seen, 2);
    }
    {
        qvtest::ModalAnswerer answer;
        answer.Message(false);
        vault->btnOpen->PerformClick();
        ASSERT_EQ(answer.Texts.size(), 1);
        EXPECT_TRUE(answer.Texts[0].startsWith("The file you selected is encrypted."));
        EXPECT_TRUE(answer.Texts[0].endsWith("Do you wish to continue?"));
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(qvtest::ReadFile(document + ".protected"), sealed);
    EXPECT_FALSE(QFile::exists(document));
    ASSERT_EQ(vault->lvList->topLevelItemCount(), 1);
    EXPECT_EQ(Status(vault, 0), "Encrypted");
}

// The program's own files (the password list, the settings of the secure storage) are never
// taken for the user's documents.
TEST_F(VaultFormTest, FilesOfTheDataFolderAreRefused)
{
    Unlock();
    TfrmVault *vault = OpenVault();
    const QString own = DataFile("passwords.vlt2");
    qvtest::WriteFile(own, "sealed entries");
    chosen = own;
    qvtest::ModalAnswerer answer;
    answer.Message();
    vault->btnAdd->PerformClick();
    EXPECT_EQ(answer.Texts, QStringList{"This file belongs to the program's own data folder and cannot be moved "
                                        "to the document vault."});
    EXPECT_EQ(qvtest::ReadFile(own), "sealed entries");
    EXPECT_FALSE(QFile::exists(own + ".protected"));
    EXPECT_EQ(vault->lvList->topLevelItemCount(), 0);
}

TEST_F(VaultFormTest, RemoveFromListDecryptsTheDocumentFirst)
{
    TfrmVault *vault = OpenWithOne("keep.txt", "still mine");
    qvtest::ModalAnswerer answer;
    answer.Then(AnswerDelete(&TfrmVaultDelete::btnRemoveClick));
    vault->btnDelete->PerformClick();
    EXPECT_EQ(vault->lvList->topLevelItemCount(), 0);
    // Taking a document off the list hands it back readable at its old path, since the vault no
    // longer offers a way to decrypt it.
    EXPECT_EQ(qvtest::ReadFile(document), "still mine");
    EXPECT_FALSE(QFile::exists(document + ".protected"));
}

// When the document cannot be decrypted, "Remove from list" keeps it listed (and encrypted)
// and says that it failed; the dialog stays until it is closed.
TEST_F(VaultFormTest, RemoveWithAFailingDecryptionKeepsTheEntry)
{
    struct Case {
        const char *name;
        std::function<void(const QString &file)> spoil;
        bool damaged;
    } cases[] = {
        {"damaged copy",
         [](const QString &file) {
             QFile f(file + ".protected");
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.resize(f.size() - 20));
         },
         true},
        {"a new file in its place", [](const QString &file) { qvtest::WriteFile(file, "something else"); }, false},
    };
    Unlock();
    TfrmVault *vault = OpenVault();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Make(QString("f %1.txt").arg(c.name), "original");
        Add(vault, file);
        const int row = vault->lvList->topLevelItemCount() - 1;
        Select(vault, row);
        c.spoil(file);
        const QByteArray sealed = qvtest::ReadFile(file + ".protected");
        qvtest::ModalAnswerer answer;
        answer
            .Then(AnswerDelete(&TfrmVaultDelete::btnRemoveClick, {},
                               [](TfrmVaultDelete *dialog) { EXPECT_TRUE(dialog->isVisible()); }))
            .Message();
        vault->btnDelete->PerformClick();
        // The failure, with what was wrong with the encrypted copy when that is what failed.
        ASSERT_EQ(answer.Texts.size(), 1);
        EXPECT_TRUE(answer.Texts[0].startsWith(kFail)) << answer.Texts[0].toStdString();
        EXPECT_EQ(answer.Texts[0].contains(".protected: The file is"), c.damaged) << answer.Texts[0].toStdString();
        EXPECT_TRUE(answer.Unexpected.isEmpty()) << answer.Unexpected.join(",").toStdString();
        EXPECT_EQ(vault->lvList->topLevelItemCount(), row + 1);
        EXPECT_EQ(Status(vault, row), "Encrypted");
        EXPECT_EQ(qvtest::ReadFile(file + ".protected"), sealed);
        EXPECT_TRUE(VaultListText().contains(file.toUtf8()));
    }
}

} // namespace

namespace {

// Add refuses, with the reason, what it could not move whole: nothing is encrypted, nothing
// deleted, nothing listed. Shred refuses what the shredder refuses, and the entry stays.
TEST_F(VaultFormTest, AddAndShredRefuseWhatTheyCouldNotDoWhole)
{
    Unlock();
    TfrmVault *vault = OpenVault();
    struct Case {
        const char *name;
        std::function<void(const QString &file)> make;
        const char *reason;
    } cases[] = {
        {"another hard link",
         [](const QString &file) {
             ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(file + ".2").constData()), 0);
         },
         "hard links"},
        {"an existing .protected", [](const QString &file) { qvtest::WriteFile(file + ".protected", "older"); },
         "exists already"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chosen = Make(QString("%1.txt").arg(c.name), "plain");
        c.make(chosen);
        const QByteArray before = QFile::exists(chosen + ".protected") ? qvtest::ReadFile(chosen + ".protected") : "";
        qvtest::ModalAnswerer answer;
        answer.Message();
        vault->btnAdd->PerformClick();
        ASSERT_EQ(answer.Texts.size(), 1);
        EXPECT_TRUE(answer.Texts[0].startsWith(kFail) && answer.Texts[0].contains(c.reason))
            << answer.Texts[0].toStdString();
        EXPECT_EQ(qvtest::ReadFile(chosen), "plain");
        EXPECT_EQ(QFile::exists(chosen + ".protected") ? qvtest::ReadFile(chosen + ".protected") : "", before);
        EXPECT_EQ(vault->lvList->topLevelItemCount(), 0);
    }

    const QString file = Make("read only.txt", "kept");
    Add(vault, file);
    Select(vault, 0);
    ASSERT_TRUE(qv::VaultList().UnprotectVaultItem(*qv::VaultList().GetVaultList(false)->at(0)));
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    qvtest::ModalAnswerer answer;
    // Yes to the shred question, then the refusal.
    answer.Then(AnswerDelete(&TfrmVaultDelete::btnShredClick)).Message(true).Message();
    vault->btnDelete->PerformClick();
    ASSERT_EQ(answer.Texts.size(), 2);
    EXPECT_TRUE(answer.Texts[0].startsWith("You have selected 1 file(s) for shredding."));
    EXPECT_TRUE(answer.Texts[1].contains("read-only")) << answer.Texts[1].toStdString();
    EXPECT_TRUE(answer.Unexpected.isEmpty());
    EXPECT_EQ(qvtest::ReadFile(file), "kept");
    EXPECT_EQ(qv::VaultList().GetVaultList(true)->size(), 1);
}

} // namespace
