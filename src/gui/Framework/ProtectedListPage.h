#pragma once
// What the secure storage's pages in the hub (the document vault, the passwords, the notes)
// share: the title with its description beside it, the list of entries under them, and Close,
// Add and Delete along the bottom. A row of the list knows its entry by its index in the page's
// rows (the row's Qt::UserRole data).

#include "gui/Framework/PageLook.h"

#include <QList>
#include <QTreeWidget>

#include <memory>

class QLabel;

namespace qv {

class TImageButton;

class TProtectedListPage : public TFormParent {
    Q_OBJECT
public:
    ~TProtectedListPage() override;

    QLabel *lblCaptionMain = nullptr;
    QLabel *lblCaption = nullptr;
    QTreeWidget *lvList = nullptr;
    // Close leaves the page for the hub's start view (CloseClicked).
    TImageButton *btnClose = nullptr;
    TImageButton *btnAdd = nullptr;
    TImageButton *btnDelete = nullptr;

    // The buttons as the selection wants them.
    virtual void UpdateButtons() = 0;
    virtual void btnAddClick() = 0;
    virtual void btnDeleteClick() = 0;

Q_SIGNALS:
    void CloseClicked();

protected:
    static constexpr int kListTop = 60;
    static constexpr int kButtonTop = kPageHeight - 32 - 14;
    static constexpr int kButtonWidth = 120;
    static constexpr int kButtonGap = 10;

    // The page of the page size, named objectName, with its title (followed by " -") and the
    // description beside it (descriptionHeight high), and the empty list under them, one row
    // selected at a time, reaching to 10 pixels above the buttons.
    TProtectedListPage(QWidget *hostPanel, const QString &objectName, const QString &title,
                       const QString &description, int descriptionHeight);

    // Close and Add at the left of the bottom row, Delete (red) at its right end.
    void MakeButtons(const QString &addCaption);
    // A button of the bottom row ending kButtonGap pixels left of x.
    TImageButton *MakeButtonLeftOf(int x, const QString &caption, const QString &objectName);
    // Once the page's own buttons are made: the selection updates the buttons, Add and Delete
    // run btnAddClick and btnDeleteClick, and the buttons start as nothing is selected.
    void ConnectButtons();

    // Shows the entries of list in rows, one row each filled by fill(row, entry); false, with
    // nothing changed, when there is no list (the master password was not given).
    template <typename Item, typename Fill>
    bool ShowRows(const QList<std::shared_ptr<Item>> *list, QList<std::shared_ptr<Item>> &rows, Fill fill)
    {
        if (!list)
            return false;
        lvList->clear();
        rows = *list;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            auto *row = new QTreeWidgetItem(lvList);
            fill(row, *rows.at(i));
            row->setData(0, Qt::UserRole, int(i));
        }
        UpdateButtons();
        return true;
    }
    // The entry of the row that has the focus, when it is selected; null otherwise.
    template <typename Item> std::shared_ptr<Item> FocusedOf(const QList<std::shared_ptr<Item>> &rows) const
    {
        const QTreeWidgetItem *row = lvList->currentItem();
        if (!row || !row->isSelected())
            return nullptr;
        return rows.value(row->data(0, Qt::UserRole).toInt());
    }

    // Whether the master password is known in this run, asking for it when it is not.
    static bool MasterPasswordGiven();
    // The question before an entry is deleted; true for Yes.
    static bool ConfirmDelete();
    // A list that could not be written is said, with the reason (error; nothing when it is
    // empty): the change is only in memory.
    static void ReportSaveError(const QString &error);
    // A list that could not be had though the password was given: its reason is said; for a
    // damaged file whose backup opens, the user is asked whether to put the backup back. True
    // when it was put back (the caller reads the list again).
    template <typename List> static bool ReportListProblem(List &list)
    {
        if (list.Problem().isEmpty())
            return false;
        if (!list.Damaged() || !list.BackupOpens()) {
            TellProblem(list.Problem());
            return false;
        }
        if (!AskRestore(list.Problem()))
            return false;
        QString why;
        if (list.RestoreFromBackup(&why))
            return true;
        ReportSaveError(why);
        return false;
    }
    static void TellProblem(const QString &problem);
    static bool AskRestore(const QString &problem);

    void resizeEvent(QResizeEvent *event) override;

private:
    // The description starts 4 pixels after the title and ends 5 pixels before the right edge.
    void LayOutCaption();
};

} // namespace qv
