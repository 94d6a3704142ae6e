#pragma once
// The ignored findings: what the user told the scans never to report again, with a way to take
// an entry back off the list (undoing an Ignore), so that the next scan reports it again.

#include "gui/Framework/PictureDialog.h"

class QLabel;
class QTreeWidget;

namespace qv {

class TImageButton;

class TfrmIgnoreList : public TPictureDialog {
    Q_OBJECT
public:
    TfrmIgnoreList();

    QLabel *lblDescription = nullptr;
    QTreeWidget *lvIgnored = nullptr; // type, value, location; the key in Qt::UserRole of column 0
    TImageButton *btnRemove = nullptr;
    TImageButton *btnClose = nullptr;

    // Fills the list from the ignore list, its entries explained by the saved criteria.
    void Fill();
    // Takes the selected entry off the ignore list; says why when that cannot be done, and asks
    // for a selection when there is none.
    void btnRemoveClick();
};

// Shows the ignored findings, modal.
void ShowIgnoreList();

} // namespace qv
