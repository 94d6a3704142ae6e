#pragma once
// gui/Privacy: the ID-scan windows: the criteria page, the ID editor and the results page.
//
// The criteria page: the user's criteria with check marks, and Add, Edit, Delete and Scan.

#include "core/Privacy/ScanThread.h"
#include "gui/Framework/FormParent.h"

#include <functional>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class TImageButton;
struct TPrivacySearchItem;

class TfrmStartScan : public TFormParent {
    Q_OBJECT
public:
    explicit TfrmStartScan(QWidget *hostPanel);

    QLabel *lblCaptionMain = nullptr;
    QLabel *lblCaption = nullptr;
    // One row per criterion: type, criterion, description; check mark = Enabled. A row's
    // Qt::UserRole data is its TPrivacySearchItem pointer (owned by the criteria list).
    QTreeWidget *lvCriterias = nullptr;
    TImageButton *btnClose = nullptr, *btnAdd = nullptr, *btnEdit = nullptr, *btnDelete = nullptr,
                 *btnScan = nullptr;

    void RefreshCriteriaList();
    void SyncCheckedStates();
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnScanClick();
    // Keeps the check marks (saves them, saying so when that fails) and leaves the page (OnClose).
    void btnCloseClick();
    // The record of a row (null for none, or for a record no longer in the criteria list).
    static TPrivacySearchItem *RowItem(const QTreeWidgetItem *row);
    // The selected row (null for none).
    QTreeWidgetItem *SelectedRow() const;

    // What Scan hands to the results page besides the saved criteria: the folders to walk (by
    // default the fixed scan roots). Only Roots is used; the criteria are always the saved ones.
    TPrivacyScanOptions ScanOptions;
    // Where Scan shows the results: set by the window that hosts the page (the hub brings its
    // results panel to the front and starts the scan there). Nothing happens while it is unset.
    std::function<void(const TPrivacyScanOptions &)> OnScan;
    // Where Close (and Escape) goes: the page the user came from, set by the hosting window.
    std::function<void()> OnClose;

private:
    void FillRow(QTreeWidgetItem *row, const TPrivacySearchItem &item);
    // What Edit and Delete do first: the selected row (null for none) is taken, then the check
    // marks are copied to the records and the criteria saved.
    QTreeWidgetItem *SaveAndTakeSelectedRow();
    // Edit and Delete are enabled exactly while a row is selected.
    void UpdateButtons();
    // Saves the criteria; when that fails, tells the user why and returns false.
    bool SaveOrSay();
};

// The page of this process; null until ShowStartScan first ran.
TfrmStartScan *frmStartScan();

// Creates the page on first use as a borderless child filling hostPanel and shows it; lets
// pending events run; then, when the list has no rows, acts as Add. onScan (when given) becomes
// the page's OnScan before that.
void ShowStartScan(QWidget *hostPanel, std::function<void(const TPrivacyScanOptions &)> onScan = {});

} // namespace qv
