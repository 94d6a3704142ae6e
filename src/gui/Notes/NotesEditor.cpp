/*
 * Lets the user write or change one note in a modal dialog of fixed layout. Edit makes the round
 * trip: it fills the fields from the item, waits in ShowModal, copies the fields back only on
 * mrOk, then empties them. The Save button and OkPressed share btnSaveClick, which closes with
 * mrOk only when title and text are both filled in, so Edit copies without checking again.
 */
#include "gui/Notes/NotesEditor.h"

#include "core/Common/LangText.h"
#include "core/Notes/NoteList.h"
#include "gui/Framework/MemoText.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/PageLook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace qv {

namespace {

constexpr int kLeft = 20;

} // namespace

TfrmNotesEditor::TfrmNotesEditor() : TPictureDialog(QStringLiteral("Form395x415"), QSize(395, 415))
{
    setObjectName(QStringLiteral("frmNotesEditor"));
    lblTopCaption->setText(ReadLangText("ID", "CaptionNote", "Secure Notes"));
    const int inner = width() - 2 * kLeft;
    lblTitle = MakePageLabel(this, QRect(kLeft, 42, inner, 20), 12, true, kPageTitleColor);
    lblTitle->setText(ReadLangText("ID", "Title", "Title"));
    edtTitle = new QLineEdit(this);
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    edtTitle->setGeometry(kLeft, 64, inner, 24);
    lblText = MakePageLabel(this, QRect(kLeft, 96, inner, 20), 12, true, kPageTitleColor);
    lblText->setText(ReadLangText("Notes", "Note", "Note"));
    mmoText = new QPlainTextEdit(this);
    mmoText->setObjectName(QStringLiteral("mmoText"));
    mmoText->setGeometry(kLeft, 118, inner, 240);
    mmoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of typing a tab character into the note.
    mmoText->setTabChangesFocus(true);

    btnCancel =
        MakePageButton(this, QRect(width() - kLeft - 100, 373, 100, 26), QStringLiteral("ButtonGrey100x26"),
                       ReadLangText("Buttons", "Cancel", "Cancel"));
    // Placed from Cancel's left edge, so Cancel has to be made first: at a width of 395, Cancel
    // starts at 275 and Save at 275 - 10 - 100 = 165.
    btnSave = MakePageButton(this, QRect(btnCancel->x() - 10 - 100, 373, 100, 26),
                             QStringLiteral("Button100x26"), ReadLangText("ID", "Save", "Save"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSave, &TImageButton::Click, this, [this] { btnSaveClick(); });
    connect(btnCancel, &TImageButton::Click, this, [this] { CloseModal(mrCancel); });
}

bool TfrmNotesEditor::Edit(TNoteItem *item)
{
    edtTitle->setText(item ? item->Title : QString());
    mmoText->setPlainText(item ? NoteText(item->Text) : QString());
    // A stored note always has a title: one without is being added.
    const bool isNew = !item || item->Title.isEmpty();
    lblTopCaption->setText(isNew ? ReadLangText("Notes", "AddNoteCapt", "Add Note")
                                 : ReadLangText("Notes", "EditNoteCapt", "Edit Note"));
    const bool saved = ShowModal() == mrOk;
    // Without an item a save still returns true, but there is nowhere to put the fields.
    if (saved && item) {
        item->Changed = QDateTime::currentDateTime();
        item->Title = edtTitle->text();
        item->Text = NoteLines(mmoText->toPlainText());
    }
    // The editor is kept: nothing of the note stays in it.
    edtTitle->clear();
    mmoText->clear();
    return saved;
}

void TfrmNotesEditor::btnSaveClick()
{
    // The trimmed title goes back into the box because Edit reads it from there; the text is
    // trimmed only for the test and stays in the memo as typed.
    edtTitle->setText(edtTitle->text().trimmed());
    if (edtTitle->text().isEmpty() || mmoText->toPlainText().trimmed().isEmpty()) {
        MessageForm(ReadLangText("ID", "FillAll", "Please fill in all fields"), kMessageInform);
        return;
    }
    CloseModal(mrOk);
}

void TfrmNotesEditor::showEvent(QShowEvent *event)
{
    TPictureDialog::showEvent(event);
    edtTitle->setFocus();
}

} // namespace qv
