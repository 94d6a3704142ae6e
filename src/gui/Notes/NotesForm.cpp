/*
 * Shows the notes in a two-column list and runs adding, editing and deleting on it.
 * RefreshNoteView fills the tree and Rows together, so a selected row leads through its index to
 * the shared note in Rows. Add and Open let the editor change a note object directly, pass it to
 * NoteList() and then bring the view up to date; Delete goes the same way, with a question in
 * place of the editor.
 */
#include "gui/Notes/NotesForm.h"

#include "core/Common/LangText.h"
#include "core/Notes/NoteList.h"
#include "gui/Framework/Pages.h"
#include "gui/Notes/NotesEditor.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

namespace qv {

namespace {

constexpr int kLastEditedWidth = 140;

} // namespace

TfrmNotes::TfrmNotes(QWidget *hostPanel)
    : TProtectedListPage(
          hostPanel, QStringLiteral("frmNotes"), ReadLangText("ID", "CaptionNote", "Secure Notes"),
          ReadLangText("Notes", "Desc", "A safe place to write and save confidential or personal notes"), 24)
{
    lvList->setHeaderLabels(
        {ReadLangText("ID", "Title", "Title"), ReadLangText("ID", "LastEdited", "Last edited")});
    QHeaderView *header = lvList->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    // The designed width, widened when the desktop's font needs more room for a date and time.
    const int dateWidth = lvList->fontMetrics().horizontalAdvance(
                              TNoteList::ChangedText(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)))) +
                          16;
    // The wider of the two wins: a sample text of 150 pixels gives 166, while one of 110 gives 126
    // and the column stays at 140.
    header->resizeSection(1, std::max(kLastEditedWidth, dateWidth));

    MakeButtons(ReadLangText("Buttons", "AddNote", "Add note"));
    btnOpen =
        MakeButtonLeftOf(btnDelete->x(), ReadLangText("Buttons", "Edit", "Edit"), QStringLiteral("btnOpen"));

    connect(lvList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!lvList->selectedItems().isEmpty())
            btnOpenClick();
    });
    connect(btnOpen, &TImageButton::Click, this, [this] { btnOpenClick(); });
    // Last, because it sets the buttons through UpdateButtons, which uses btnOpen and btnDelete.
    ConnectButtons();
}

TfrmNotes::~TfrmNotes() = default;

void TfrmNotes::FillRow(QTreeWidgetItem *row, const TNoteItem &item)
{
    row->setText(0, item.Title);
    row->setText(1, TNoteList::ChangedText(item.Changed));
}

bool TfrmNotes::RefreshNoteView()
{
    TNoteList::TItems *list = NoteList().GetNoteList();
    // ReportListProblem returns true only after a backup was put back, so only then is a second
    // read worthwhile; a list still null makes ShowRows return false and leave the old rows.
    if (!list && ReportListProblem(NoteList()))
        list = NoteList().GetNoteList();
    return ShowRows(list, Rows, &TfrmNotes::FillRow);
}

std::shared_ptr<TNoteItem> TfrmNotes::FocusedItem() const
{
    return FocusedOf(Rows);
}

void TfrmNotes::UpdateButtons()
{
    const bool selected = FocusedItem() != nullptr;
    btnOpen->SetEnabled(selected);
    btnDelete->SetEnabled(selected);
}

TfrmNotesEditor *TfrmNotes::Editor()
{
    if (!FEditor)
        FEditor = std::make_unique<TfrmNotesEditor>();
    return FEditor.get();
}

bool TfrmNotes::EditNoteItem(TNoteItem *Item)
{
    return Editor()->Edit(Item);
}

void TfrmNotes::btnAddClick()
{
    // Asked before the editor opens, so that a refusal comes before anything is typed.
    if (!MasterPasswordGiven())
        return;
    auto note = std::make_shared<TNoteItem>();
    if (!EditNoteItem(note.get()))
        return;
    QString error;
    NoteList().StoreNoteItem(note, &error);
    ReportSaveError(error);
    RefreshNoteView();
}

void TfrmNotes::btnOpenClick()
{
    const std::shared_ptr<TNoteItem> note = FocusedItem();
    if (!note || !EditNoteItem(note.get()))
        return;
    QString error;
    NoteList().StoreNoteItem(note, &error);
    ReportSaveError(error);
    // Only this row is refilled, so the selection survives; a full refresh would clear the tree.
    FillRow(lvList->currentItem(), *note);
}

void TfrmNotes::btnDeleteClick()
{
    const std::shared_ptr<TNoteItem> note = FocusedItem();
    if (!note)
        return;
    if (!ConfirmDelete())
        return;
    QString error;
    NoteList().DeleteNoteItem(note, &error);
    ReportSaveError(error);
    RefreshNoteView();
}

TfrmNotes *frmNotes()
{
    return KeptPage<TfrmNotes>().data();
}

bool ShowNotes(QWidget *hostPanel)
{
    return ShowKeptPage<TfrmNotes>(hostPanel)->RefreshNoteView();
}

} // namespace qv
