#pragma once
// The password manager's page in the hub: the entries with their passwords masked (unless
// "Show passwords" is ticked), copy buttons that appear over a user name or a password under
// the mouse, and adding, editing, deleting entries and opening their web addresses.

#include "gui/Framework/FormParent.h"

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class TImageButton;
class TSecretClipboard;
class TfrmPasswordEditor;
struct TPasswordItem;

class TfrmPasswords : public TFormParent {
    Q_OBJECT
public:
    explicit TfrmPasswords(QWidget *hostPanel);
    ~TfrmPasswords() override;

    // The password column's text for an entry when passwords are not shown.
    static QString MaskedPassword() { return QStringLiteral("******"); }

    QLabel *lblCaptionMain = nullptr;
    QLabel *lblCaption = nullptr;
    // Title, user name, password, web address; a row's Qt::UserRole data is its index in Rows.
    QTreeWidget *lvList = nullptr;
    QCheckBox *chkShowPasswords = nullptr;
    // Close leaves the page for the hub's start view (CloseClicked).
    TImageButton *btnClose = nullptr;
    TImageButton *btnAdd = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnOpenURL = nullptr;
    QPushButton *btnCopyName = nullptr;
    QPushButton *btnCopyPassword = nullptr;
    QList<std::shared_ptr<TPasswordItem>> Rows;

    // The row under the mouse, its column (0 none, 1 user name, 2 password) and its entry.
    QTreeWidgetItem *ItemHot = nullptr;
    int ColumnHot = 0;
    std::shared_ptr<TPasswordItem> PasswordItemHot;

    bool RefreshPasswordView();
    void UpdateButtons();
    // The mouse at pos (in the list's viewport): the copy buttons follow it.
    void ListMouseMove(const QPoint &pos);
    // The mouse elsewhere on the page: the copy buttons go.
    void HideCopyButtons();

    // Shows the editor for the item; true when it was saved there.
    bool EditPasswordItem(TPasswordItem *Item, bool IsNew);
    TfrmPasswordEditor *Editor();
    TSecretClipboard *Clipboard() const { return FClipboard.get(); }

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnOpenURLClick();
    void btnCopyNameClick();
    void btnCopyPasswordClick();

Q_SIGNALS:
    void CloseClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<TPasswordItem> FocusedItem() const;
    void FillRow(QTreeWidgetItem *row, const TPasswordItem &item);
    void LayOutCaption();

    std::unique_ptr<TfrmPasswordEditor> FEditor;
    std::unique_ptr<TSecretClipboard> FClipboard;
};

TfrmPasswords *frmPasswords();

// Makes the page in hostPanel on first use and fills it; false when the master password was not
// given (the hub then stays where it was).
bool ShowPasswords(QWidget *hostPanel);

} // namespace qv
