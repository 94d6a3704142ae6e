#include "gui/Notes/NotesForm.h"

#include "core/Common/LangText.h"
#include "core/Notes/NoteList.h"
#include "core/Protection/MasterPassword.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/PageLook.h"
#include "gui/Framework/Pages.h"
#include "gui/Notes/NotesEditor.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <algorithm>

namespace qv {

namespace {

constexpr int kListTop = 60;
constexpr int kButtonTop = kPageHeight - 32 - 14;
constexpr int kButtonWidth = 120;
constexpr int kButtonGap = 10;
constexpr int kLastEditedWidth = 140;

// A list that could not be written is said, with the reason: the change is only in memory.
void ReportSaveError(const QString &error)
{
    if (!error.isEmpty())
        MessageForm(
            ReadLangText("ID", "Fail", "Unfortunately, the operation was not completed successfully") +
                QStringLiteral("\n") + error,
            kMessageInform);
}

} // namespace

TfrmNotes::TfrmNotes(QWidget *hostPanel) : TFormParent(hostPanel)
{
    setObjectName(QStringLiteral("frmNotes"));
    resize(kPageWidth, kPageHeight);
    lblCaptionMain = MakePageLabel(this, QRect(kPageMargin, 8, 10, 24), 18, true, kPageTitleColor);
    lblCaptionMain->setText(ReadLangText("ID", "CaptionNote", "Secure Notes") + QStringLiteral(" -"));
    lblCaptionMain->setFixedWidth(lblCaptionMain->sizeHint().width());
    lblCaption = MakePageLabel(this, QRect(0, 8, 10, 24), 12, false, kPageTextColor, true);
    lblCaption->setText(
        ReadLangText("Notes", "Desc", "A safe place to write and save confidential or personal notes"));
    LayOutCaption();

    lvList = new QTreeWidget(this);
    lvList->setObjectName(QStringLiteral("lvList"));
    lvList->setGeometry(kPageMargin, kListTop, kPageWidth - 2 * kPageMargin, kButtonTop - 10 - kListTop);
    lvList->setRootIsDecorated(false);
    lvList->setUniformRowHeights(true);
    lvList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvList->setHeaderLabels(
        {ReadLangText("ID", "Title", "Title"), ReadLangText("ID", "LastEdited", "Last edited")});
    QHeaderView *header = lvList->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    // The designed width, widened when the desktop's font needs more room for a date and time.
    const int dateWidth = lvList->fontMetrics().horizontalAdvance(
                              TNoteList::ChangedText(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)))) +
                          16;
    header->resizeSection(1, std::max(kLastEditedWidth, dateWidth));

    const QString picture = QStringLiteral("Button120x32");
    btnClose = MakePageButton(this, QRect(kPageMargin, kButtonTop, kButtonWidth, 32), picture,
                              ReadLangText("Buttons", "Close", "Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &TImageButton::Click, this, [this] { Q_EMIT CloseClicked(); });
    btnAdd =
        MakePageButton(this, QRect(kPageMargin + kButtonWidth + kButtonGap, kButtonTop, kButtonWidth, 32),
                       picture, ReadLangText("Buttons", "AddNote", "Add note"));
    const int right = kPageWidth - kPageMargin;
    btnDelete =
        MakePageButton(this, QRect(right - kButtonWidth, kButtonTop, kButtonWidth, 32),
                       QStringLiteral("ButtonRed120x32"), ReadLangText("Buttons", "Delete", "Delete"));
    btnOpen =
        MakePageButton(this, QRect(btnDelete->x() - kButtonGap - kButtonWidth, kButtonTop, kButtonWidth, 32),
                       picture, ReadLangText("Buttons", "Edit", "Edit"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnDelete->setObjectName(QStringLiteral("btnDelete"));

    connect(lvList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(lvList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!lvList->selectedItems().isEmpty())
            btnOpenClick();
    });
    connect(btnAdd, &TImageButton::Click, this, [this] { btnAddClick(); });
    connect(btnOpen, &TImageButton::Click, this, [this] { btnOpenClick(); });
    connect(btnDelete, &TImageButton::Click, this, [this] { btnDeleteClick(); });
    UpdateButtons();
}

TfrmNotes::~TfrmNotes() = default;

void TfrmNotes::LayOutCaption()
{
    const int left = lblCaptionMain->x() + lblCaptionMain->width() + 4;
    lblCaption->setGeometry(left, lblCaption->y(), width() - 5 - left, lblCaption->height());
}

void TfrmNotes::resizeEvent(QResizeEvent *event)
{
    TFormParent::resizeEvent(event);
    LayOutCaption();
}

void TfrmNotes::FillRow(QTreeWidgetItem *row, const TNoteItem &item)
{
    row->setText(0, item.Title);
    row->setText(1, TNoteList::ChangedText(item.Changed));
}

bool TfrmNotes::RefreshNoteView()
{
    TNoteList::TItems *list = NoteList().GetNoteList();
    if (!list)
        return false;
    lvList->clear();
    Rows = *list;
    for (qsizetype i = 0; i < Rows.size(); ++i) {
        auto *row = new QTreeWidgetItem(lvList);
        FillRow(row, *Rows.at(i));
        row->setData(0, Qt::UserRole, int(i));
    }
    UpdateButtons();
    return true;
}

std::shared_ptr<TNoteItem> TfrmNotes::FocusedItem() const
{
    QTreeWidgetItem *row = lvList->currentItem();
    if (!row || !row->isSelected())
        return nullptr;
    const int index = row->data(0, Qt::UserRole).toInt();
    return index >= 0 && index < Rows.size() ? Rows.at(index) : nullptr;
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
    if (MasterPassword().GetMasterPassword(false).isEmpty())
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
    FillRow(lvList->currentItem(), *note);
}

void TfrmNotes::btnDeleteClick()
{
    const std::shared_ptr<TNoteItem> note = FocusedItem();
    if (!note)
        return;
    if (MessageForm(ReadLangText("ID", "WantDelete", "Are you sure you want to delete the item?"),
                    kMessageAsk) != mrYes)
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
