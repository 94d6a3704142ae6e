#pragma once
// The secure notes' page in the hub: the notes with the time each was last edited, and adding,
// editing and deleting them.

#include "gui/Framework/ProtectedListPage.h"

#include <memory>

class QTreeWidgetItem;

namespace qv {

class TImageButton;
class TfrmNotesEditor;
struct TNoteItem;

class TfrmNotes : public TProtectedListPage {
    Q_OBJECT
public:
    explicit TfrmNotes(QWidget *hostPanel);
    ~TfrmNotes() override;

    TImageButton *btnOpen = nullptr;
    // The notes the rows show (title, last edited), in row order.
    QList<std::shared_ptr<TNoteItem>> Rows;

    bool RefreshNoteView();
    void UpdateButtons() override;
    // Shows the editor for the note; true when it was saved there.
    bool EditNoteItem(TNoteItem *Item);
    TfrmNotesEditor *Editor();

    void btnAddClick() override;
    void btnOpenClick();
    void btnDeleteClick() override;

private:
    std::shared_ptr<TNoteItem> FocusedItem() const;
    static void FillRow(QTreeWidgetItem *row, const TNoteItem &item);

    std::unique_ptr<TfrmNotesEditor> FEditor;
};

TfrmNotes *frmNotes();

// Makes the page in hostPanel on first use and fills it; false when the master password was not
// given (the hub then stays where it was).
bool ShowNotes(QWidget *hostPanel);

} // namespace qv
