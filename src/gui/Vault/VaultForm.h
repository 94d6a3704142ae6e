#pragma once
// The document vault's page in the hub: the listed documents with their state (encrypted or
// not), and adding, opening, encrypting, decrypting and deleting them.

#include "gui/Framework/ProtectedListPage.h"

#include <functional>
#include <memory>

class QTreeWidgetItem;

namespace qv {

class TImageButton;
class TfrmVaultDelete;
struct TVaultItem;
class TVaultList;

class TfrmVault : public TProtectedListPage {
    Q_OBJECT
public:
    explicit TfrmVault(QWidget *hostPanel);
    ~TfrmVault() override;

    TImageButton *btnOpen = nullptr, *btnProtect = nullptr, *btnUnprotect = nullptr;
    // The items the rows show (file name, file type, location, status), in row order.
    QList<std::shared_ptr<TVaultItem>> Rows;

    // Rebuilds the rows from the vault list (read again from disk with Reload); false when the
    // master password was not given.
    bool RefreshVaultView(bool Reload);
    // The buttons as the selection wants them: enabled while a row is selected, Encrypt or
    // Decrypt as the selected document is.
    void UpdateButtons() override;

    // The file dialog of Add: the chosen path, or empty when cancelled. Replaceable (tests).
    std::function<QString(QWidget *)> ChooseFile;

    void btnAddClick() override;
    void btnOpenClick();
    void btnProtectClick();
    void btnUnprotectClick();
    void btnDeleteClick() override;

    // Shows the delete dialog for the item; true when the document was shredded or removed.
    bool ShowVaultDeleteDialog(const std::shared_ptr<TVaultItem> &Item);
    // The delete dialog (made on first use and kept).
    TfrmVaultDelete *DeleteDialog();

private:
    // The item of the row that has the focus, when it is selected.
    std::shared_ptr<TVaultItem> FocusedItem() const;
    void FillRow(QTreeWidgetItem *row, const TVaultItem &item);
    void RefreshFocusedRow();
    // Encrypts or decrypts the focused document and says how it went.
    void ChangeFocusedProtection(bool (TVaultList::*change)(TVaultItem &), const QString &success);

    std::unique_ptr<TfrmVaultDelete> FDeleteDialog;
};

// The vault page of this process; null until ShowVault first ran.
TfrmVault *frmVault();

// Makes the page in hostPanel on first use, then reads the vault list again from disk; false
// when the master password was not given (the hub then stays where it was).
bool ShowVault(QWidget *hostPanel);

// The texts the vault shows.
QString VaultStatusText(bool isProtected);
QString FailText(const QString &why = QString());

} // namespace qv
