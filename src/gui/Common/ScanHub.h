#pragma once
// gui/Common: the hub that hosts the ID-scan pages, and what those pages share (their look,
// their buttons, their one kept instance each).
//
// The ID-protection hub: a start view with four tiles and one host panel per feature, shown in a
// panel of the main window. By default it always ends on the ID-scan criteria page; with the
// secure storage offered (SecureStorageOptIn.h) it shows the start view, whose tiles open the
// ID scan, the document vault, the password manager and the secure notes.

#include "core/Privacy/ScanThread.h"
#include "gui/Framework/FormParent.h"

class QLabel;

namespace qv {

class TImageButton;

class TfrmMain : public TFormParent {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *hostPanel);

    // Brings the panel to the front of its siblings and records it as the active panel.
    void SetActivePanel(QWidget *panel);
    QWidget *ActivePanel() const { return FActivePanel; }
    // Every panel, pnlMain first.
    QList<QWidget *> Panels() const;

    // Panels.
    QWidget *pnlMain = nullptr;
    QWidget *pnlPrivacyStartScan = nullptr;
    QWidget *pnlPrivacyScan = nullptr;
    QWidget *pnlVault = nullptr;
    QWidget *pnlPasswords = nullptr;
    QWidget *pnlNotes = nullptr;

    // The start view.
    QLabel *lblMainCaption = nullptr;
    QLabel *lblMainDescription = nullptr;
    QLabel *lblIDScanCaption = nullptr, *lblIDScanDescription = nullptr;
    QLabel *lblVaultCaption = nullptr, *lblVaultDescription = nullptr;
    QLabel *lblPasswordCaption = nullptr, *lblPasswordDescription = nullptr;
    QLabel *lblNotesCaption = nullptr, *lblNotesDescription = nullptr;
    TImageButton *btnIDScan = nullptr, *btnVault = nullptr, *btnPasswords = nullptr, *btnNotes = nullptr;
    // The start view's way back to the main window's home page.
    TImageButton *btnClose = nullptr;
    // The tiles' background pictures ("PanelItemBack").
    QLabel *imgIDScanTile = nullptr, *imgVaultTile = nullptr, *imgPasswordsTile = nullptr,
           *imgNotesTile = nullptr;

    // btnIDScan: the criteria panel to the front and the criteria page shown in it.
    void btnIDScanClick();
    // The results panel to the front, running a scan with these options (as the criteria
    // page's Scan does).
    void ShowScanResultsOf(const TPrivacyScanOptions &options);
    // The feature tiles: the feature's form in its panel, and that panel to the front; the hub
    // stays where it was when the master password was not given, and always while the secure
    // storage is not offered.
    void btnVaultClick();
    void btnPasswordsClick();
    void btnNotesClick();

    // The start view to the front (the feature pages' Close).
    void ShowStartView() { SetActivePanel(pnlMain); }
    // Back from the panel in front to the page the user came from (Close, and Escape): from the
    // start view to the home page; from the criteria page to the start view when the secure
    // storage is offered, else to the home page; from a feature page to the start view; the
    // results page does what its Close does (its Cancel while a scan runs).
    void GoBack();

    // Whether the secure storage is offered (the results page then shows its vault button).
    bool SecureStorage() const { return FSecureStorage; }
    void SetSecureStorage(bool offered);

    // What the hub does when it is first shown: the start view fills the form and comes to the
    // front. Runs once; ShowIDProtectionHub runs it at once even while the host is not visible
    // yet, so a later show event cannot put the start view in front of the criteria page.
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:

    QWidget *FActivePanel = nullptr;
    bool FShown = false;
    bool FSecureStorage = false;
};

// The hub of this process; null until ShowIDProtectionHub first ran.
TfrmMain *frmMain();

// First call: creates the hub as a borderless child filling hostPanel (every panel of it
// filling it too) and shows it. Later calls: the start view to the front. Without the secure
// storage it then ends as a click on btnIDScan does, on the criteria page; with it, on the
// start view and its four tiles.
void ShowIDProtectionHub(QWidget *hostPanel, bool secureStorage = false);

// False only when the hub exists, its results panel is in front and the results list holds at
// least one row.
bool CanLeaveScanResults();
// True when CanLeaveScanResults, else the user's answer to the results page's question whether
// to leave the rows unsaved (the main window's close button asks it as Close does).
bool ConfirmLeavingScanResults();

} // namespace qv
