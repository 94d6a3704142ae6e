// The secure notes' page and editor: adding, editing and saving, the refusals, cancelling.
#include "../Protection/SecureGuiTest.h"

#include "gui/Framework/ImageButton.h"
#include "gui/Notes/NotesEditor.h"
#include "gui/Notes/NotesForm.h"

#include <QPlainTextEdit>
#include <QTreeWidget>

using namespace qv;

namespace {

// Drives the notes page and its editor the way a user would, then compares the rows on the page
// with the notes in the file. A test opens the page, queues an answer for each modal window it
// expects and then presses the button that opens them; the checks after the press rely on the
// window having closed again. Stored() reads the notes anew, so it shows what was saved and not
// what the page remembers.
class NotesFormTest : public qvtest::SecureGuiTest {
protected:
    // Unlocking comes before showing the page, so the tests here queue no answer for a master
    // password prompt.
    TfrmNotes *Open()
    {
        Unlock();
        EXPECT_TRUE(ShowNotes(host.get()));
        return frmNotes();
    }
    // Types into the editor and presses Save.
    static std::function<void(QWidget *)> Write(const QString &title, const QString &text)
    {
        // The function runs later, when the editor opens, so it keeps its own copies of both
        // strings. A failed ASSERT leaves this function, not the test that queued it.
        return [=](QWidget *window) {
            auto *editor = qobject_cast<TfrmNotesEditor *>(window);
            ASSERT_NE(editor, nullptr) << window->metaObject()->className();
            editor->edtTitle->setText(title);
            editor->mmoText->setPlainText(text);
            editor->btnSaveClick();
        };
    }
    // The notes as the file holds them.
    static TNoteList::TItems Stored()
    {
        // Without Forget the list could come from memory, and the tests would not prove that
        // anything was saved. A null list is returned as an empty one, so the callers check the
        // size before they look at a note.
        NoteList().Forget();
        TNoteList::TItems *list = NoteList().GetNoteList();
        return list ? *list : TNoteList::TItems{};
    }
};

TEST_F(NotesFormTest, AddThenEditAndSave)
{
    TfrmNotes *form = Open();
    EXPECT_FALSE(form->btnOpen->Enabled());
    qvtest::ModalAnswerer answer;
    // The spaces around the title must be gone from the row, while the equals sign and the line
    // break in the text must come back unchanged when the note is opened again.
    answer.Then(Write("  Safe  ", "code=12-34\nbehind the painting"));
    form->btnAdd->PerformClick();
    ASSERT_EQ(form->lvList->topLevelItemCount(), 1);
    EXPECT_EQ(form->lvList->topLevelItem(0)->text(0), "Safe");
    const QDateTime added = form->Rows.at(0)->Changed;
    EXPECT_TRUE(added.isValid());
    EXPECT_EQ(form->lvList->topLevelItem(0)->text(1), TNoteList::ChangedText(added));

    form->lvList->setCurrentItem(form->lvList->topLevelItem(0));
    EXPECT_TRUE(form->btnOpen->Enabled());
    EXPECT_TRUE(form->btnDelete->Enabled());
    answer.Then([](QWidget *window) {
        auto *editor = qobject_cast<TfrmNotesEditor *>(window);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->edtTitle->text(), "Safe");
        EXPECT_EQ(editor->mmoText->toPlainText(), "code=12-34\nbehind the painting");
        editor->edtTitle->setText("Home safe");
        editor->mmoText->appendPlainText("x = y = z");
        editor->btnSaveClick();
    });
    form->btnOpen->PerformClick();
    EXPECT_TRUE(answer.Unexpected.isEmpty()) << answer.Unexpected.join(",").toStdString();
    EXPECT_EQ(form->lvList->topLevelItem(0)->text(0), "Home safe");
    // Not earlier is enough: the two saves can follow so closely that they carry the same time.
    EXPECT_GE(form->Rows.at(0)->Changed, added);

    const TNoteList::TItems stored = Stored();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0)->Title, "Home safe");
    // Line ends are brought to one form and outer white space is cut, so the comparison is about
    // the lines themselves.
    EXPECT_EQ(stored.at(0)->Text.join("\n").replace("\r\n", "\n").trimmed(),
              "code=12-34\nbehind the painting\nx = y = z");
}

TEST_F(NotesFormTest, BlankTitleOrTextIsRefused)
{
    TfrmNotes *form = Open();
    struct Case {
        const char *title, *text;
    } cases[] = {{"", "text"}, {"   ", "text"}, {"Title", ""}, {"Title", "  \n\n   \n"}};
    for (const Case &c : cases) {
        // A fresh answerer for each pair, so Texts holds the message of this pair alone.
        qvtest::ModalAnswerer answer;
        answer
            .Then([&c](QWidget *window) {
                // Write presses Save, and the refusal shows while that call is still running. That
                // is why the message is queued after the editor, although it closes first.
                Write(c.title, c.text)(window);
                EXPECT_TRUE(window->isVisible()) << c.title << "|" << c.text;
                // The refused editor is still open and has to be closed here, or the press on Add
                // would not return.
                static_cast<TfrmNotesEditor *>(window)->CloseModal(mrCancel);
            })
            .Message();
        form->btnAdd->PerformClick();
        EXPECT_EQ(answer.Texts, QStringList{"Please fill in all fields"}) << c.title << "|" << c.text;
    }
    EXPECT_EQ(form->lvList->topLevelItemCount(), 0);
    EXPECT_FALSE(QFile::exists(DataFile("notes.vlt2")));
}

TEST_F(NotesFormTest, CancelledEditLeavesTheNoteAndTheFile)
{
    TfrmNotes *form = Open();
    qvtest::ModalAnswerer answer;
    answer.Then(Write("Keep", "as it was"));
    form->btnAdd->PerformClick();
    // The bytes are taken before the edit and compared at the end, so a rewrite that changes a
    // single byte fails even if the notes read the same.
    const QByteArray file = qvtest::ReadFile(DataFile("notes.vlt2"));
    const QDateTime changed = form->Rows.at(0)->Changed;
    form->lvList->setCurrentItem(form->lvList->topLevelItem(0));
    answer.Then([](QWidget *window) {
        auto *editor = qobject_cast<TfrmNotesEditor *>(window);
        ASSERT_NE(editor, nullptr);
        editor->mmoText->setPlainText("changed my mind");
        editor->btnCancel->PerformClick();
    });
    form->btnOpen->PerformClick();
    EXPECT_EQ(form->Rows.at(0)->Changed, changed);
    EXPECT_EQ(form->Rows.at(0)->Text.join("\n").trimmed(), "as it was");
    EXPECT_EQ(qvtest::ReadFile(DataFile("notes.vlt2")), file);
}

TEST_F(NotesFormTest, DeleteAsksFirst)
{
    TfrmNotes *form = Open();
    qvtest::ModalAnswerer answer;
    // Two answers for two presses of Add, used in the order they were queued.
    answer.Then(Write("One", "1")).Then(Write("Two", "2"));
    form->btnAdd->PerformClick();
    form->btnAdd->PerformClick();
    form->lvList->setCurrentItem(form->lvList->topLevelItem(0));
    // First the answer No: both notes stay. The selection stays too, so the second press works on
    // the same row without selecting it again.
    answer.Message(false);
    form->btnDelete->PerformClick();
    EXPECT_EQ(form->lvList->topLevelItemCount(), 2);
    answer.Message(true);
    form->btnDelete->PerformClick();
    ASSERT_EQ(form->lvList->topLevelItemCount(), 1);
    EXPECT_EQ(form->lvList->topLevelItem(0)->text(0), "Two");
    // The deletion has to reach the file, not just the rows.
    ASSERT_EQ(Stored().size(), 1);
}

} // namespace
