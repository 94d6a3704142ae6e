#pragma once
// The password manager's page in the hub: the entries with their passwords masked (unless
// "Show passwords" is ticked), copy buttons that appear over a user name or a password under
// the mouse, and adding, editing, deleting entries and opening their web addresses.

#include "gui/Framework/ProtectedListPage.h"

#include <memory>

class QCheckBox;
class QPushButton;
class QTreeWidgetItem;

namespace qv {

class TImageButton;
class TSecretClipboard;
class TfrmPasswordEditor;
struct TPasswordItem;

class TfrmPasswords : public TProtectedListPage {
    Q_OBJECT
public:
    explicit TfrmPasswords(QWidget *hostPanel);
    ~TfrmPasswords() override;

    // The password column's text for an entry when passwords are not shown.
    static QString MaskedPassword() { return QStringLiteral("******"); }

    QCheckBox *chkShowPasswords = nullptr;
    TImageButton *btnEdit = nullptr, *btnOpenURL = nullptr;
    QPushButton *btnCopyName = nullptr;
    QPushButton *btnCopyPassword = nullptr;
    // The entries the rows show (title, user name, password, web address), in row order.
    QList<std::shared_ptr<TPasswordItem>> Rows;

    // The row under the mouse, its column (0 none, 1 user name, 2 password) and its entry.
    QTreeWidgetItem *ItemHot = nullptr;
    int ColumnHot = 0;
    std::shared_ptr<TPasswordItem> PasswordItemHot;

    bool RefreshPasswordView();
    void UpdateButtons() override;
    // The mouse at pos (in the list's viewport): the copy buttons follow it.
    void ListMouseMove(const QPoint &pos);
    // The mouse elsewhere on the page: the copy buttons go.
    void HideCopyButtons();

    // Shows the editor for the item; true when it was saved there.
    bool EditPasswordItem(TPasswordItem *Item, bool IsNew);
    TfrmPasswordEditor *Editor();
    TSecretClipboard *Clipboard() const { return FClipboard.get(); }

    void btnAddClick() override;
    void btnEditClick();
    void btnDeleteClick() override;
    void btnOpenURLClick();
    void btnCopyNameClick();
    void btnCopyPasswordClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<TPasswordItem> FocusedItem() const;
    void FillRow(QTreeWidgetItem *row, const TPasswordItem &item);

    std::unique_ptr<TfrmPasswordEditor> FEditor;
    std::unique_ptr<TSecretClipboard> FClipboard;
};

TfrmPasswords *frmPasswords();

// Makes the page in hostPanel on first use and fills it; false when the master password was not
// given (the hub then stays where it was).
bool ShowPasswords(QWidget *hostPanel);

} // namespace qv
