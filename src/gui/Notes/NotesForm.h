#pragma once
// The secure notes' page in the hub: the notes with the time each was last edited, and adding,
// editing and deleting them.

#include "gui/Framework/FormParent.h"

#include <memory>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class TImageButton;
class TfrmNotesEditor;
struct TNoteItem;

class TfrmNotes : public TFormParent {
    Q_OBJECT
public:
    explicit TfrmNotes(QWidget *hostPanel);
    ~TfrmNotes() override;

    QLabel *lblCaptionMain = nullptr;
    QLabel *lblCaption = nullptr;
    // Title, last edited; a row's Qt::UserRole data is its index in Rows.
    QTreeWidget *lvList = nullptr;
    // Close leaves the page for the hub's start view (CloseClicked).
    TImageButton *btnClose = nullptr;
    TImageButton *btnAdd = nullptr, *btnOpen = nullptr, *btnDelete = nullptr;
    QList<std::shared_ptr<TNoteItem>> Rows;

    bool RefreshNoteView();
    void UpdateButtons();
    // Shows the editor for the note; true when it was saved there.
    bool EditNoteItem(TNoteItem *Item);
    TfrmNotesEditor *Editor();

    void btnAddClick();
    void btnOpenClick();
    void btnDeleteClick();

Q_SIGNALS:
    void CloseClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<TNoteItem> FocusedItem() const;
    static void FillRow(QTreeWidgetItem *row, const TNoteItem &item);
    void LayOutCaption();

    std::unique_ptr<TfrmNotesEditor> FEditor;
};

TfrmNotes *frmNotes();

// Makes the page in hostPanel on first use and fills it; false when the master password was not
// given (the hub then stays where it was).
bool ShowNotes(QWidget *hostPanel);

} // namespace qv
