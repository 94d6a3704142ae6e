// The password manager's page: masking, the copy buttons under the mouse, the clipboard that
// forgets a copied password, the editor with its generator, and the web address.
#include "../Protection/SecureGuiTest.h"

#include "gui/Framework/ImageButton.h"
#include "gui/Passwords/PasswordEditor.h"
#include "gui/Passwords/PasswordsForm.h"
#include "gui/Passwords/SecretClipboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Tests get their page through OpenWith, which sends the entries through the encrypted file and
// does not hand them to the page directly. What the page shows has therefore survived saving and
// loading.
class PasswordsFormTest : public qvtest::SecureGuiTest {
protected:
    // Entries stored in the encrypted file, then the page showing them.
    TfrmPasswords *OpenWith(const QList<TPasswordItem> &entries)
    {
        // Has to come first: with the master password known, neither the list nor the page stops
        // to ask for it.
        Unlock();
        TPasswordList::TItems *list = PasswordList().GetPasswordList();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the form.
        EXPECT_NE(list, nullptr);
        for (const TPasswordItem &entry : entries)
            list->append(std::make_shared<TPasswordItem>(entry));
        EXPECT_TRUE(PasswordList().SavePasswordList());
        PasswordList().Forget(); // the page reads them from the file
        EXPECT_TRUE(ShowPasswords(host.get()));
        return frmPasswords();
    }
    static TPasswordItem Entry(const QString &title, const QString &user, const QString &password,
                               const QString &url = {})
    {
        TPasswordItem item;
        item.Title = title;
        item.Username = user;
        item.Password = password;
        item.URL = url;
        return item;
    }
    // The middle of a cell, in the list's viewport.
    static QPoint Cell(TfrmPasswords *form, int row, int column)
    {
        // The row gives the height and the header gives the left edge, both in viewport
        // coordinates, which is what ListMouseMove is given. A column that starts at 100 and is 80
        // wide gives x = 140.
        const QRect rect = form->lvList->visualItemRect(form->lvList->topLevelItem(row));
        const int left = form->lvList->header()->sectionViewportPosition(column);
        return QPoint(left + form->lvList->columnWidth(column) / 2, rect.center().y());
    }
};

TEST_F(PasswordsFormTest, PasswordsAreMaskedUnlessShown)
{
    TfrmPasswords *form = OpenWith(
        {Entry("Bank", "me", "s3cret long password"), Entry("Shop", "me", ""), Entry("Mail", "", "x")});
    ASSERT_EQ(form->lvList->topLevelItemCount(), 3);
    // The mask is six stars for a password of one character as well as for one of twenty, so it
    // does not give the length away. An empty password shows as empty, not as stars.
    struct Row {
        const char *masked, *shown;
    } rows[] = {{"******", "s3cret long password"}, {"", ""}, {"******", "x"}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(form->lvList->topLevelItem(i)->text(2), rows[i].masked) << i;
    form->chkShowPasswords->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(form->lvList->topLevelItem(i)->text(2), rows[i].shown) << i;
    // Unticking must mask the text again; showing the passwords is not a one-way step.
    form->chkShowPasswords->click();
    EXPECT_EQ(form->lvList->topLevelItem(0)->text(2), "******");
}

TEST_F(PasswordsFormTest, CopyButtonsAppearOverNonEmptyUserNamesAndPasswords)
{
    TfrmPasswords *form = OpenWith({Entry("Bank", "me@bank", "pin1234"), Entry("Shop", "", "")});
    // Column 1 is the user name and column 2 the password; the others have no button. The cases
    // run on one form in this order, so each move must also take away the button left by the one
    // before. The last case checks that a button comes back after an empty row.
    struct Case {
        int row, column;
        bool name, password;
    } cases[] = {
        {0, 1, true, false},  {0, 2, false, true},  {0, 0, false, false}, {0, 3, false, false},
        {1, 1, false, false}, {1, 2, false, false}, {0, 2, false, true},
    };
    for (const Case &c : cases) {
        form->ListMouseMove(Cell(form, c.row, c.column));
        EXPECT_EQ(form->btnCopyName->isVisibleTo(form), c.name) << c.row << "," << c.column;
        EXPECT_EQ(form->btnCopyPassword->isVisibleTo(form), c.password) << c.row << "," << c.column;
    }
    // The button stands on the row under the mouse; leaving the list hides it.
    form->ListMouseMove(Cell(form, 0, 2));
    const QRect rowRect = form->lvList->visualItemRect(form->lvList->topLevelItem(0));
    // The row's top is in viewport coordinates and the button's in the form's, hence the mapping.
    // The button sits 2 pixels below the top of the row: a row mapped to y = 80 puts it at 82.
    EXPECT_EQ(form->btnCopyPassword->y(), form->lvList->viewport()->mapTo(form, rowRect.topLeft()).y() + 2);
    form->HideCopyButtons();
    EXPECT_FALSE(form->btnCopyPassword->isVisibleTo(form));
}

// Moving the mouse onto a shown Copy button keeps it shown (the button passes its moves on to the
// form); a move elsewhere on the form hides it.
TEST_F(PasswordsFormTest, ACopyButtonStaysWhileTheMouseIsOnIt)
{
    TfrmPasswords *form = OpenWith({Entry("Bank", "me@bank", "pin1234")});
    form->ListMouseMove(Cell(form, 0, 2));
    ASSERT_TRUE(form->btnCopyPassword->isVisibleTo(form));
    for (int step = 0; step < 3; ++step) {
        // The event carries the position twice, relative to the button and to the screen, and the
        // two must agree, since a form that gets the move passed on may work with either.
        // sendEvent delivers it at once, so the check can follow directly.
        QMouseEvent onButton(QEvent::MouseMove, QPointF(3 + step, 3), form->btnCopyPassword->mapToGlobal(QPointF(3 + step, 3)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form->btnCopyPassword, &onButton);
        EXPECT_TRUE(form->btnCopyPassword->isVisibleTo(form)) << step;
    }
    // Near the lower left corner of the form, away from the row and its button.
    const QPoint outside(2, form->height() - 2);
    QMouseEvent elsewhere(QEvent::MouseMove, QPointF(outside), form->mapToGlobal(QPointF(outside)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form, &elsewhere);
    EXPECT_FALSE(form->btnCopyPassword->isVisibleTo(form));
}

TEST_F(PasswordsFormTest, CopiedPasswordIsMarkedForClipboardManagers)
{
    TfrmPasswords *form = OpenWith({Entry("Bank", "me@bank", "pin1234")});
    form->ListMouseMove(Cell(form, 0, 2));
    form->btnCopyPassword->click(); // the real password, although it is masked
    QClipboard *clipboard = QApplication::clipboard();
    EXPECT_EQ(clipboard->text(), "pin1234");
    const QMimeData *data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    // The mark travels with the text as a second format on the clipboard, so a clipboard manager
    // that knows it can leave the password out of its history.
    EXPECT_EQ(data->data(TSecretClipboard::kManagerHintType), QByteArray("secret"));

    form->ListMouseMove(Cell(form, 0, 1));
    form->btnCopyName->click();
    EXPECT_EQ(clipboard->text(), "me@bank");
    // The user name has replaced the password by now. Clearing must notice that and leave it,
    // which also shows that a user name is not held as a secret.
    form->Clipboard()->ClearIfOurs();
    EXPECT_EQ(clipboard->text(), "me@bank") << "what the user copied since stays";
}

TEST_F(PasswordsFormTest, SecretLeavesTheClipboardAfterTheHoldTimeUnlessReplaced)
{
    QClipboard *clipboard = QApplication::clipboard();
    {
        // 50 ms replaces the normal hold time to keep the test short; the 5000 is only the limit
        // for the wait, which ends as soon as the text is gone.
        TSecretClipboard secret(nullptr, 50ms);
        secret.Copy("hunter22");
        EXPECT_EQ(clipboard->text(), "hunter22");
        EXPECT_TRUE(qvtest::WaitFor([&] { return clipboard->text().isEmpty(); }, 5000));
    }
    {
        TSecretClipboard secret(nullptr, 50ms);
        secret.Copy("hunter22");
        clipboard->setText("copied later by the user");
        // Waits until the hold is over before looking at the text. Checked sooner, the user's text
        // would still be there whether or not the timer respects it.
        EXPECT_TRUE(qvtest::WaitFor([&] { return !secret.Holding(); }, 5000));
        EXPECT_EQ(clipboard->text(), "copied later by the user");
    }
    {
        // A program that ends takes its secret with it.
        auto secret = std::make_unique<TSecretClipboard>(nullptr, 1h);
        secret->Copy("hunter22");
        // With a hold time of one hour the timer cannot have fired, so the empty clipboard can
        // only come from the destructor.
        secret.reset();
        EXPECT_EQ(clipboard->text(), "");
    }
}

TEST_F(PasswordsFormTest, AddWithTheGeneratorTrimsAndStoresTheEntry)
{
    TfrmPasswords *form = OpenWith({});
    QString generated;
    qvtest::ModalAnswerer answer;
    // The step runs inside PerformClick below, while the editor is open, so the captured variable
    // is still alive and is filled once the click returns.
    answer.Then([&generated](QWidget *window) {
        auto *editor = qobject_cast<TfrmPasswordEditor *>(window);
        ASSERT_NE(editor, nullptr) << window->metaObject()->className();
        EXPECT_EQ(editor->lblCaption->text(), "Add Password");
        EXPECT_EQ(editor->edtTitle->text(), "");
        EXPECT_EQ(editor->edtPassword->echoMode(), QLineEdit::Password);
        editor->lblGenerateClick();
        // Kept to compare with the stored entry, since a generated password differs from run to
        // run.
        generated = editor->edtPassword->text();
        editor->edtTitle->setText("  Bank  ");
        editor->edtUsername->setText(" me ");
        editor->edtURL->setText(" bank.example ");
        editor->mmoNote->setPlainText("  pin=1234\nsecond line");
        editor->btnSaveClick();
    });
    form->btnAdd->PerformClick();
    EXPECT_TRUE(answer.Unexpected.isEmpty());
    // The size is asserted first because back() on an empty string is not allowed. A generated
    // password has eight characters and ends in a digit or a capital from A to F.
    ASSERT_EQ(generated.size(), 8);
    EXPECT_TRUE(QString("0123456789ABCDEF").contains(generated.back()));
    ASSERT_EQ(form->lvList->topLevelItemCount(), 1);
    EXPECT_EQ(form->lvList->topLevelItem(0)->text(0), "Bank");
    EXPECT_EQ(form->lvList->topLevelItem(0)->text(1), "me");

    // What the file holds.
    PasswordList().Forget();
    // Read again after Forget, so these checks see what was written and not the object the editor
    // filled.
    TPasswordList::TItems *list = PasswordList().GetPasswordList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->at(0)->Title, "Bank");
    EXPECT_EQ(list->at(0)->Password, generated);
    EXPECT_EQ(list->at(0)->URL, "bank.example");
    // The stored lines are joined and their line ends made equal, so the check depends neither on
    // the kind of line break nor on blanks around the note. The "=" and the second line must come
    // through unchanged.
    EXPECT_EQ(list->at(0)->Text.join("\n").replace("\r\n", "\n").trimmed(), "pin=1234\nsecond line");
}

TEST_F(PasswordsFormTest, TitleOfSpacesIsRefusedAndTheKeptEditorStartsEmpty)
{
    TfrmPasswords *form = OpenWith({Entry("Bank", "me", "pw")});
    qvtest::ModalAnswerer answer;
    answer
        .Then([](QWidget *window) {
            auto *editor = qobject_cast<TfrmPasswordEditor *>(window);
            ASSERT_NE(editor, nullptr);
            editor->edtTitle->setText("   ");
            editor->edtPassword->setText("typed");
            // The refusal opens a message box inside this call. The queued Message answers it
            // while this step is still running, and only then does the call return to the open
            // editor.
            editor->btnSaveClick(); // refused: the message, and the editor stays
            EXPECT_TRUE(editor->isVisible());
            editor->CloseModal(mrCancel);
        })
        .Message()
        .Then([](QWidget *window) {
            auto *editor = qobject_cast<TfrmPasswordEditor *>(window);
            ASSERT_NE(editor, nullptr);
            // The first showing typed a password and was cancelled. The second must not offer it
            // again, or it could end up in another entry.
            EXPECT_EQ(editor->edtPassword->text(), "") << "nothing stays from the last showing";
            editor->CloseModal(mrCancel);
        });
    form->btnAdd->PerformClick();
    form->btnAdd->PerformClick();
    EXPECT_EQ(answer.Texts, QStringList{"Please fill in the title"});
    EXPECT_EQ(form->lvList->topLevelItemCount(), 1);
}

TEST_F(PasswordsFormTest, WebAddressButtonFollowsTheAddressCheck)
{
    TfrmPasswords *form = OpenWith({Entry("Host only", "", "", "example.com"),
                                    Entry("Broken", "", "", "http://"), Entry("None", "", "", "")});
    // A bare host name is accepted, while a scheme without a host is not, and an empty address
    // leaves the button off.
    struct Case {
        int row;
        bool enabled;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    for (const Case &c : cases) {
        form->lvList->setCurrentItem(form->lvList->topLevelItem(c.row));
        EXPECT_EQ(form->btnOpenURL->Enabled(), c.enabled) << c.row;
    }
    form->lvList->setCurrentItem(form->lvList->topLevelItem(0));
    form->btnOpenURL->PerformClick();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("http://example.com")});
}

// Tab walks the editor as it reads, Save before Cancel; a refused Save puts the focus back in the
// field to fill.
TEST_F(PasswordsFormTest, EditorTabOrderAndFocusAfterARefusal)
{
    TfrmPasswords *form = OpenWith({});
    QStringList walked;
    bool titleFocused = false;
    qvtest::ModalAnswerer answer;
    answer
        .Then([&](QWidget *window) {
            auto *editor = qobject_cast<TfrmPasswordEditor *>(window);
            ASSERT_NE(editor, nullptr);
            // The focus chain holds every widget of the window, also hidden ones and those Tab
            // does not stop at. The inner loop steps over these, so nine rounds record the nine
            // places a user reaches.
            QWidget *w = editor->edtTitle;
            for (int i = 0; i < 9; ++i) {
                walked << w->objectName();
                do
                    w = w->nextInFocusChain();
                while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(editor));
            }
            // Moves the focus away from the title first; otherwise finding it there afterwards
            // would not show that the refusal moved it.
            editor->btnSave->setFocus();
            editor->btnSaveClick(); // no title: refused
            // Read now, while the editor is open, and checked after the click. focusWidget() names
            // the field the window would give the focus to, so the window need not be the active
            // one.
            titleFocused = editor->focusWidget() == editor->edtTitle;
            editor->CloseModal(mrCancel);
        })
        .Message();
    form->btnAdd->PerformClick();
    EXPECT_EQ(walked, (QStringList{"edtTitle", "edtUsername", "edtPassword", "lblGenerate", "chkShowPassword",
                                   "edtURL", "mmoNote", "btnSave", "btnCancel"}));
    EXPECT_TRUE(titleFocused);
}

// Selecting an entry and renaming it saves the address as the user wrote it: the "http://" put
// before a bare host name is only for opening it.
TEST_F(PasswordsFormTest, EditingTheTitleLeavesTheAddressAsWritten)
{
    TfrmPasswords *form = OpenWith({Entry("Mail", "me", "pw", "mail.example")});
    form->lvList->setCurrentItem(form->lvList->topLevelItem(0));
    EXPECT_TRUE(form->btnOpenURL->Enabled());
    qvtest::ModalAnswerer answer;
    answer.Then([](QWidget *window) {
        auto *editor = qobject_cast<TfrmPasswordEditor *>(window);
        ASSERT_NE(editor, nullptr) << window->metaObject()->className();
        // The editor must get the address as it was stored; what it shows is what Save writes
        // back.
        EXPECT_EQ(editor->edtURL->text(), "mail.example");
        editor->edtTitle->setText("Mail at work");
        editor->btnSaveClick();
    });
    form->btnEdit->PerformClick();
    EXPECT_TRUE(answer.Unexpected.isEmpty());
    PasswordList().Forget();
    TPasswordList::TItems *list = PasswordList().GetPasswordList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->at(0)->Title, "Mail at work");
    // Read from the file: only the title has changed, and the address is still without a scheme.
    EXPECT_EQ(list->at(0)->URL, "mail.example");
}

TEST_F(PasswordsFormTest, CancelledMasterPasswordLeavesThePageClosed)
{
    Unlock("right one");
    ASSERT_TRUE(PasswordList().GetPasswordList());
    ASSERT_TRUE(PasswordList().SavePasswordList()); // a file exists: opening it needs the password
    PasswordList().Forget();
    // A fresh object no longer knows the password Unlock gave, which stands for a new start of the
    // program.
    MasterPassword() = TMasterPassword(&prompts);
    qvtest::ModalAnswerer answer;
    answer.Then(qvtest::CancelDialog());
    EXPECT_FALSE(ShowPasswords(host.get()));
    // Asked once and not again after the cancel; the false from ShowPasswords is how the caller
    // learns that there is no page to bring forward.
    EXPECT_EQ(answer.Seen, 1);
}

} // namespace

namespace {

// A damaged password file is said to be damaged and left alone; when its backup opens, the page
// asks whether to put it back, and shows the entries once it is back.
TEST_F(PasswordsFormTest, ADamagedFileIsSaidAndItsBackupOfferedBack)
{
    OpenWith({Entry("Bank", "me", "pin")});
    const QString file = DataFile("passwords.vlt2");
    // The bytes as saved, kept both for making the damaged copy and for judging the restored file.
    const QByteArray good = qvtest::ReadFile(file);
    QByteArray damaged = good;
    // Flips the lowest bit of the last byte. The length stays the same, so the damage must be
    // noticed from the content.
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 1);
    // Declining comes first, because accepting repairs the file. Each round writes the damaged
    // bytes again and forgets the list, so the page has to read the file anew.
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore);
        qvtest::WriteFile(file, damaged);
        PasswordList().Forget();
        qvtest::ModalAnswerer answer;
        // The flag is the answer to the question in the message: first no, then yes.
        answer.Message(restore);
        const bool shown = frmPasswords()->RefreshPasswordView();
        ASSERT_EQ(answer.Texts.size(), 1);
        EXPECT_TRUE(answer.Texts[0].contains("The file " + file + " is damaged")) << answer.Texts[0].toStdString();
        EXPECT_TRUE(answer.Texts[0].contains("backup")) << answer.Texts[0].toStdString();
        EXPECT_TRUE(answer.Unexpected.isEmpty());
        // The page counts as shown only when the backup was put back; after a no there is nothing
        // to show.
        EXPECT_EQ(shown, restore);
        // After a no the damaged file is untouched, to the byte, so nothing that might still be
        // recovered is overwritten. After a yes it equals the file as it was first saved.
        EXPECT_EQ(qvtest::ReadFile(file), restore ? good : damaged);
        if (restore) {
            ASSERT_EQ(frmPasswords()->lvList->topLevelItemCount(), 1);
            EXPECT_EQ(frmPasswords()->lvList->topLevelItem(0)->text(0), "Bank");
        }
    }
}

} // namespace
