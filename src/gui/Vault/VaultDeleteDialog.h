#pragma once
// The vault's delete dialog: shred the document (its encrypted copy when it is protected), or
// only take it off the list (decrypting it back first).

#include "gui/Framework/PictureDialog.h"

#include <memory>

class QLabel;

namespace qv {

class TImageButton;
struct TVaultItem;

class TfrmVaultDelete : public TPictureDialog {
    Q_OBJECT
public:
    TfrmVaultDelete();

    std::shared_ptr<TVaultItem> VaultItem; // the document to delete
    QLabel *lblText1 = nullptr, *lblText2 = nullptr, *lblText3 = nullptr;
    TImageButton *btnShred = nullptr;
    TImageButton *btnRemove = nullptr;

    // Shreds the file that holds the document and takes it off the list; Fail and the dialog
    // stays when the file can be neither shredded nor deleted.
    void btnShredClick();
    // Takes the document off the list, decrypting it first; Fail when that does not succeed.
    void btnRemoveClick();
};

} // namespace qv
