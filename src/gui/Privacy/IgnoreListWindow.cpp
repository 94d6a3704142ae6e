/*
 * Builds a modal window that lists the ignored findings and lets the user take them off one at a
 * time. Fill turns each stored key into a row, using the saved criteria to describe it, and keeps
 * the key itself in the row. btnRemoveClick hands that key back to the ignore list and deletes the
 * row only once this has succeeded, so the view follows the stored list without being filled
 * again. The Remove button and the Delete key share that path.
 */
#include "gui/Privacy/IgnoreListWindow.h"

#include "core/Common/LangText.h"
#include "core/Privacy/CriteriaFile.h"
#include "core/Privacy/IgnoreList.h"
#include "core/Scan/IdTypes.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/PageLook.h"

#include <QHeaderView>
#include <QLabel>
#include <QShortcut>
#include <QTreeWidget>

namespace qv {

TfrmIgnoreList::TfrmIgnoreList() : TPictureDialog(QStringLiteral("Form600x380"), QSize(600, 380))
{
    setObjectName(QStringLiteral("frmIgnoreList"));
    lblTopCaption->setText(ReadLangText("Privacy", "IgnoredCaption", "Ignored findings"));
    const int left = 12, inner = width() - 2 * left;
    lblDescription = MakePageLabel(this, QRect(left, 42, inner, 36), 12, false, kPageTextColor, true);
    lblDescription->setText(ReadLangText("Privacy", "IgnoredDesc",
                                         "Scans do not report these findings again. Remove one from the list "
                                         "to have it reported by the next scan."));
    lvIgnored = new QTreeWidget(this);
    lvIgnored->setObjectName(QStringLiteral("lvIgnored"));
    lvIgnored->setGeometry(left, 82, inner, 240);
    lvIgnored->setColumnCount(3);
    lvIgnored->setHeaderLabels({ReadLangText("Privacy", "Type", "ID Type"), ReadLangText("ID", "Value", "Value"),
                                ReadLangText("Vault", "Location", "Location")});
    lvIgnored->setColumnWidth(0, TypeColumnWidth(lvIgnored, 110, 170, 16, &TypeShortLabel));
    lvIgnored->setColumnWidth(1, 80);
    lvIgnored->header()->setStretchLastSection(true);
    lvIgnored->setRootIsDecorated(false);
    lvIgnored->setItemsExpandable(false);
    lvIgnored->setUniformRowHeights(true);
    lvIgnored->setAllColumnsShowFocus(true);
    lvIgnored->setSelectionMode(QAbstractItemView::SingleSelection);
    lvIgnored->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvIgnored->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A long location loses its middle, so its start and file name stay readable; the tooltip set
    // in Fill has the whole text.
    lvIgnored->setTextElideMode(Qt::ElideMiddle);

    btnClose = MakePageButton(this, QRect(left, 334, 120, 32), QStringLiteral("Button120x32"),
                              ReadLangText("Buttons", "Close", "Close"));
    // Placed from the right edge: with a width of 600 the button starts at 600 - 12 - 157 = 431.
    btnRemove = MakePageButton(this, QRect(width() - left - 157, 334, 157, 31), QStringLiteral("Button157x31"),
                               ReadLangText("Privacy", "IgnoredRemove", "Remove from list"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    connect(btnClose, &TImageButton::Click, this, [this] { CloseModal(mrOk); });
    connect(btnRemove, &TImageButton::Click, this, [this] { btnRemoveClick(); });
    // Delete on the list takes the selected entry off, as the button does.
    auto *remove = new QShortcut(QKeySequence::Delete, lvIgnored, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] { btnRemoveClick(); });
    // Must come last: Fill uses the list, the Remove button and the description label, which are
    // null until created above.
    Fill();
}

void TfrmIgnoreList::Fill()
{
    lvIgnored->clear();
    std::vector<std::pair<TPrivacySearchItemType, QString>> criteria;
    for (const auto &item : GetCriteriaList())
        criteria.emplace_back(item->ItemType, item->text());
    for (const QString &key : IgnoreListKeys()) {
        const TIgnoredFinding finding = DescribeIgnoreKey(key, criteria);
        // Constructing the row with the list as parent appends it and gives the list ownership, so
        // clear() deletes it.
        auto *row = new QTreeWidgetItem(lvIgnored);
        // An entry whose type is not known gets a blank cell but is still listed, and can be
        // removed by its key.
        row->setText(0, finding.Known ? TypeShortLabel(finding.Type) : QString());
        row->setText(1, finding.Value);
        row->setText(2, finding.Location);
        row->setToolTip(2, finding.Location);
        row->setData(0, Qt::UserRole, key);
    }
    btnRemove->setEnabled(lvIgnored->topLevelItemCount() > 0);
    if (const QString problem = IgnoreListProblem(); !problem.isEmpty())
        lblDescription->setText(problem);
}

void TfrmIgnoreList::btnRemoveClick()
{
    QTreeWidgetItem *row = lvIgnored->currentItem();
    // The current row can be unselected, for instance after a Ctrl+click, so both are checked.
    if (!row || !row->isSelected()) {
        MessageForm(ReadLangText("Privacy", "SelectIgnored", "Select an entry of the list first."), kMessageInform);
        return;
    }
    QString error;
    // On failure the row stays, since its entry was not taken off.
    if (!RemoveFromIgnoreList(row->data(0, Qt::UserRole).toString(), &error)) {
        MessageForm(ReadLangText("ID", "Fail", "Unfortunately, the operation was not completed successfully") +
                        QLatin1Char('\n') + error,
                    kMessageInform);
        return;
    }
    // The index is read before the delete, which also takes the row out of the list. Removing row
    // 1 of 4 selects the new row 1; removing row 3 gives qMin(3, 2) = 2, the new last row.
    const int index = lvIgnored->indexOfTopLevelItem(row);
    delete row;
    // The next entry (or the last) is selected, so that several are removed one after another.
    if (const int count = lvIgnored->topLevelItemCount(); count > 0)
        lvIgnored->setCurrentItem(lvIgnored->topLevelItem(qMin(index, count - 1)));
    btnRemove->setEnabled(lvIgnored->topLevelItemCount() > 0);
}

void ShowIgnoreList()
{
    TfrmIgnoreList window;
    window.ShowModal();
}

} // namespace qv
