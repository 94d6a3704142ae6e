#include "gui/Privacy/CriteriaPage.h"

#include "core/Common/LangText.h"
#include "gui/Framework/PageLook.h"
#include "gui/Framework/Pages.h"
#include "core/Privacy/CriteriaFile.h"
#include "gui/Privacy/IdEditor.h"
#include "gui/Privacy/ResultsPage.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Framework/MessageWindows.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTreeWidget>

namespace qv {

namespace {

constexpr int kButtonTop = 380;

// A change of the criteria that did not reach the file: the usual failure text and the reason.
void SayNotSaved(const QString &reason)
{
    MessageForm(ReadLangText("ID", "Fail", "Unfortunately, the operation was not completed successfully") +
                    QLatin1Char('\n') + reason,
                kMessageInform);
}

} // namespace

TfrmStartScan::TfrmStartScan(QWidget *hostPanel) : TFormParent(hostPanel)
{
    setObjectName(QStringLiteral("frmStartScan"));
    resize(kPageWidth, kPageHeight);

    lblCaptionMain = MakePageLabel(this, QRect(kPageMargin, 12, 200, 28), 20, true, kPageTitleColor);
    lblCaptionMain->setText(ReadLangText("ID", "CaptionID", "ID Scan") + QStringLiteral(" -"));
    lblCaptionMain->adjustSize();
    lblCaptionMain->setFixedHeight(28);
    lblCaption = MakePageLabel(this, QRect(0, 17, 100, 50), 13, false, kPageTextColor, true);
    lblCaption->setText(ReadLangText("Privacy", "Desc",
                             "Start by selecting the type of ID information you wish to search for.  You can "
                             "search for just one item or multiple ID items at the same time."));
    // The introduction starts just right of the title and ends 5 pixels before the page's edge.
    const int captionLeft = lblCaptionMain->geometry().right() + 1 + 4;
    lblCaption->setGeometry(captionLeft, lblCaption->y(), kPageWidth - 5 - captionLeft, lblCaption->height());

    lvCriterias = new QTreeWidget(this);
    lvCriterias->setObjectName(QStringLiteral("lvCriterias"));
    lvCriterias->setGeometry(kPageMargin, 72, kPageWidth - 2 * kPageMargin, 294);
    lvCriterias->setColumnCount(3);
    lvCriterias->setHeaderLabels({ReadLangText("Privacy", "Type", "Type"),
                                  ReadLangText("Privacy", "SearchCriteria", "Search Criteria"),
                                  ReadLangText("Privacy", "Description", "Description")});
    lvCriterias->setColumnWidth(0, TypeColumnWidth(lvCriterias, 200, 300, 44, &TypeLabel));
    lvCriterias->setColumnWidth(1, 140);
    lvCriterias->header()->setStretchLastSection(true);
    lvCriterias->header()->setSectionsMovable(false);
    lvCriterias->setRootIsDecorated(false);
    lvCriterias->setItemsExpandable(false);
    lvCriterias->setUniformRowHeights(true);
    lvCriterias->setAllColumnsShowFocus(true);
    lvCriterias->setSelectionMode(QAbstractItemView::SingleSelection);
    lvCriterias->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvCriterias->setEditTriggers(QAbstractItemView::NoEditTriggers);

    const QString button = QStringLiteral("Button120x32");
    // Close at the left, as on every page of the hub; then the list's own buttons.
    btnClose = MakePageButton(this, QRect(kPageMargin, kButtonTop, 120, 32), button,
                              ReadLangText("Buttons", "Close", "Close"));
    btnAdd = MakePageButton(this, QRect(kPageMargin + 130, kButtonTop, 120, 32), button,
                            ReadLangText("Buttons", "AddNew", "Add new"));
    btnEdit = MakePageButton(this, QRect(kPageMargin + 260, kButtonTop, 120, 32), button,
                             ReadLangText("Buttons", "Edit", "Edit"));
    btnDelete = MakePageButton(this, QRect(kPageMargin + 390, kButtonTop, 120, 32), button,
                               ReadLangText("Buttons", "Delete", "Delete"));
    btnScan = MakePageButton(this, QRect(kPageWidth - kPageMargin - 157, kButtonTop, 157, 31),
                             QStringLiteral("Button157x31"), ReadLangText("Buttons", "Scan", "Scan"));
    btnScan->SetButtonFont(UIFont(15, true));
    btnScan->SetCaptionColor(Qt::white);
    btnEdit->SetEnabled(false);
    btnDelete->SetEnabled(false);

    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &TImageButton::Click, this, [this] { btnCloseClick(); });
    connect(btnAdd, &TImageButton::Click, this, [this] { btnAddClick(); });
    connect(btnEdit, &TImageButton::Click, this, [this] { btnEditClick(); });
    connect(btnDelete, &TImageButton::Click, this, [this] { btnDeleteClick(); });
    connect(btnScan, &TImageButton::Click, this, [this] { btnScanClick(); });
    connect(lvCriterias, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(lvCriterias, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row, int) {
        if (row && row->isSelected())
            btnEditClick();
    });
}

// Turns a row back into its record. The stored address is only compared with those in the list and
// not followed, so a row whose record has been removed gives null. A null row gives null too,
// which lets callers pass on the result of SelectedRow or SaveAndTakeSelectedRow untested.
TPrivacySearchItem *TfrmStartScan::RowItem(const QTreeWidgetItem *row)
{
    if (!row)
        return nullptr;
    auto *item = reinterpret_cast<TPrivacySearchItem *>(row->data(0, Qt::UserRole).value<quintptr>());
    if (!item)
        return nullptr;
    // Only a record the criteria list still owns.
    for (const auto &owned : GetCriteriaList())
        if (owned.get() == item)
            return item;
    return nullptr;
}

// The list allows a single selection, so the first selected row is the only one.
QTreeWidgetItem *TfrmStartScan::SelectedRow() const
{
    const QList<QTreeWidgetItem *> selected = lvCriterias->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TfrmStartScan::FillRow(QTreeWidgetItem *row, const TPrivacySearchItem &item)
{
    row->setText(0, TypeLabel(item.ItemType));
    row->setText(1, item.text());
    row->setText(2, item.description());
    // The tooltip repeats the cell's text, so that a value cut off by a narrow column can still be
    // read.
    for (int column = 0; column < 3; ++column)
        row->setToolTip(column, row->text(column));
    row->setCheckState(0, item.Enabled ? Qt::Checked : Qt::Unchecked);
}

// Rebuilds the rows from the records. clear() deletes the old rows, so row pointers taken earlier
// are invalid afterwards, the selection is lost, and so are check marks not yet copied by
// SyncCheckedStates. Painting is off meanwhile, and UpdateButtons at the end matches Edit and
// Delete to the new selection.
void TfrmStartScan::RefreshCriteriaList()
{
    lvCriterias->setUpdatesEnabled(false);
    lvCriterias->clear();
    QList<QTreeWidgetItem *> rows;
    for (const auto &item : GetCriteriaList()) {
        auto *row = new QTreeWidgetItem;
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(item.get())));
        FillRow(row, *item);
        rows.append(row);
    }
    lvCriterias->addTopLevelItems(rows);
    lvCriterias->setUpdatesEnabled(true);
    UpdateButtons();
}

// The reverse of what FillRow does with the check box: the tree's marks go into the records. This
// changes memory only; saving is a separate step. Rows without a record are passed over.
void TfrmStartScan::SyncCheckedStates()
{
    for (int i = 0; i < lvCriterias->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvCriterias->topLevelItem(i);
        if (TPrivacySearchItem *item = RowItem(row))
            item->Enabled = row->checkState(0) == Qt::Checked;
    }
}

void TfrmStartScan::UpdateButtons()
{
    const bool selected = SelectedRow() != nullptr;
    btnEdit->SetEnabled(selected);
    btnDelete->SetEnabled(selected);
}

// False means that the user has already been told the reason, so callers just stop or undo.
bool TfrmStartScan::SaveOrSay()
{
    QString error;
    if (SaveCriteria(&error))
        return true;
    SayNotSaved(error);
    return false;
}

void TfrmStartScan::btnAddClick()
{
    SyncCheckedStates();
    // Where the check marks cannot be saved, a new criterion cannot be either: the user hears
    // so before typing it.
    if (!SaveOrSay())
        return;
    auto item = std::make_unique<TPrivacySearchItem>();
    // The editor opens with these starting values; the record joins the criteria list only after
    // it was accepted there.
    item->ItemType = ptCreditCard;
    item->Enabled = true;
    if (!EditCriterion(*item))
        return; // the new record goes
    QString error;
    // A criterion the file did not take is not in the list, and so not on the page.
    if (!AddCriterion(std::move(item), &error))
        SayNotSaved(error);
    RefreshCriteriaList();
}

// Gives null both when nothing is selected and when saving the check marks failed, so one test on
// the record covers both cases. Syncing and saving do not rebuild the rows, so the pointer taken
// at the start is still good at the end.
QTreeWidgetItem *TfrmStartScan::SaveAndTakeSelectedRow()
{
    QTreeWidgetItem *row = SelectedRow();
    SyncCheckedStates();
    if (!SaveOrSay())
        return nullptr;
    return row;
}

void TfrmStartScan::btnEditClick()
{
    QTreeWidgetItem *row = SaveAndTakeSelectedRow();
    TPrivacySearchItem *item = RowItem(row);
    if (!item)
        return;
    // The record is edited in place, so a copy is needed to go back to. If the text is changed
    // from A to B and the write fails, memory returns to A and FillRow shows A again.
    const TPrivacySearchItem before = *item;
    if (!EditCriterion(*item))
        return;
    if (!SaveOrSay())
        *item = before; // the row keeps showing what the file holds
    FillRow(row, *item);
}

// The check marks are saved before the question is asked, so they are kept even when the user
// answers no. After a successful removal item must not be used again; the refresh builds new rows
// from what is left.
void TfrmStartScan::btnDeleteClick()
{
    TPrivacySearchItem *item = RowItem(SaveAndTakeSelectedRow());
    if (!item)
        return;
    if (MessageForm(ReadLangText("ID", "WantDelete", "Are you sure you want to delete the item?"),
                    kMessageAsk) != mrYes)
        return;
    QString error;
    if (!RemoveCriterion(item, &error))
        SayNotSaved(error); // it is still in the file, and so still listed
    RefreshCriteriaList();
}

// Starts the scan if at least one criterion is ticked. With three rows and one ticked, OnScan is
// called; with three rows and none ticked, the user gets just the message; with no rows at all,
// the message is followed by the editor for a first criterion.
void TfrmStartScan::btnScanClick()
{
    SyncCheckedStates();
    int enabled = 0;
    for (int i = 0; i < lvCriterias->topLevelItemCount(); ++i) {
        const TPrivacySearchItem *item = RowItem(lvCriterias->topLevelItem(i));
        if (item && item->Enabled)
            ++enabled;
    }
    if (enabled > 0) {
        // The scan works on the list in memory; a check mark that could not be saved is said.
        SaveOrSay();
        // The results are shown where the window hosting this page says.
        TPrivacyScanOptions options;
        // Only the roots are taken over from ScanOptions; the other options keep their defaults.
        // Without an OnScan handler the button does nothing more.
        options.Roots = ScanOptions.Roots;
        if (OnScan)
            OnScan(options);
        return;
    }
    MessageForm(
        ReadLangText("Privacy", "AddCriterias",
             "In order to run an ID Scan you have to enter search criteria or check the box next to an "
             "existing search criteria"),
        kMessageInform);
    if (lvCriterias->topLevelItemCount() == 0)
        btnAddClick();
}

void TfrmStartScan::btnCloseClick()
{
    SyncCheckedStates();
    SaveOrSay();
    if (OnClose)
        OnClose();
}

TfrmStartScan *frmStartScan()
{
    return KeptPage<TfrmStartScan>().data();
}

// An empty onScan leaves the handler from an earlier call in place, so the page can be shown again
// without passing it anew.
void ShowStartScan(QWidget *hostPanel, std::function<void(const TPrivacyScanOptions &)> onScan)
{
    bool created = false;
    QPointer<TfrmStartScan> page = ShowKeptPage<TfrmStartScan>(hostPanel, &created);
    if (onScan)
        page->OnScan = std::move(onScan);
    if (created) {
        // The rows mirror the criteria list from the first showing on; the page is never hidden,
        // so the check marks the user set stay until a button press copies them.
        page->RefreshCriteriaList();
    } else {
        page->show();
    }
    // Lets the page appear before the editor opens over it when there are no criteria. Handling
    // events can also destroy the page, which is why page is a QPointer and is tested again
    // afterwards.
    QCoreApplication::processEvents();
    if (page && page->lvCriterias->topLevelItemCount() == 0)
        page->btnAddClick();
}

} // namespace qv
