/*
 * Builds the ID-protection hub as six panels stacked in one form, of which SetActivePanel leaves a
 * single one visible. The tiles of the start view run click handlers that put a feature's page in
 * its panel and bring that panel forward, while GoBack reads FActivePanel to choose the way back.
 * FSecureStorage decides whether the vault, password and notes tiles react, and whether the
 * criteria page leads back to the start view or to the home page. ShowIDProtectionHub therefore
 * sets that flag before it settles which panel the user sees.
 */
#include "gui/Common/ScanHub.h"

#include "core/Common/LangText.h"
#include "gui/Framework/PageLook.h"
#include "gui/Framework/Pages.h"
#include "gui/Privacy/CriteriaPage.h"
#include "gui/Privacy/ResultsPage.h"
#include "gui/Notes/NotesForm.h"
#include "gui/Passwords/PasswordsForm.h"
#include "gui/Vault/VaultForm.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Framework/Pictures.h"

#include <QLabel>
#include <QPointer>
#include <QShowEvent>

namespace qv {

namespace {

// The start view's geometry: a title, a two-line introduction and four tiles of 700 x 90.
constexpr int kTileTop = 66;
constexpr int kTileWidth = 700;
constexpr int kTileHeight = 90;
constexpr int kTileButtonWidth = 120;
constexpr int kTileButtonHeight = 32;

} // namespace

TfrmMain::TfrmMain(QWidget *hostPanel) : TFormParent(hostPanel)
{
    setObjectName(QStringLiteral("frmMain"));
    // Without a host the form takes the standard page size, and the base class then makes it a
    // frameless window of its own.
    const QSize size = hostPanel ? hostPanel->size() : QSize(kPageWidth, kPageHeight);
    resize(size);
    // The panels are siblings at the same place and size, so which one the user sees depends
    // wholly on SetActivePanel.
    auto makePanel = [this, size](const char *name) {
        auto *panel = new QWidget(this);
        panel->setObjectName(QString::fromLatin1(name));
        panel->setGeometry(0, 0, size.width(), size.height());
        panel->setAutoFillBackground(true);
        return panel;
    };
    pnlMain = makePanel("pnlMain");
    pnlPrivacyStartScan = makePanel("pnlPrivacyStartScan");
    pnlPrivacyScan = makePanel("pnlPrivacyScan");
    pnlVault = makePanel("pnlVault");
    pnlPasswords = makePanel("pnlPasswords");
    pnlNotes = makePanel("pnlNotes");

    lblMainCaption = MakePageLabel(pnlMain, QRect(kPageMargin, 6, kTileWidth, 24), 18, true, kPageTitleColor);
    lblMainCaption->setText(ReadLangText("Actions", "Action3", "ID Protection"));
    lblMainDescription =
        MakePageLabel(pnlMain, QRect(kPageMargin, 31, kTileWidth, 34), 13, false, kPageTextColor, true);
    lblMainDescription->setText(
        ReadLangText("ID", "DescCommon",
             "Use these ID Protection features to safeguard your personal information "
             "including passwords and logins."));

    // One tile: the background picture, a caption, a description and a button at its right.
    struct Tile {
        // Addresses of the form's member pointers, so that the loop below can store each widget it
        // creates in its own member. Those members are null until their turn comes, which is why
        // the buttons are named and connected only after the loop.
        QLabel **image;
        QLabel **caption;
        QLabel **description;
        TImageButton **button;
        QString captionText, descriptionText, buttonText;
    };
    const Tile tiles[] = {
        {&imgIDScanTile, &lblIDScanCaption, &lblIDScanDescription, &btnIDScan,
         ReadLangText("ID", "CaptionID", "ID Scan"),
         ReadLangText("ID", "DescriptionID",
                      "Deep scan your PC for bank, credit card, and other personal information"),
         ReadLangText("Buttons", "Scan", "Scan")},
        {&imgVaultTile, &lblVaultCaption, &lblVaultDescription, &btnVault,
         ReadLangText("ID", "CaptionVault", "Document Vault"),
         ReadLangText("ID", "DescVault", "Store and manage sensitive documents in a secure, encrypted vault"),
         ReadLangText("ID", "ButtonVault", "Vault")},
        {&imgPasswordsTile, &lblPasswordCaption, &lblPasswordDescription, &btnPasswords,
         ReadLangText("ID", "CaptionPassword", "Password Manager"),
         ReadLangText("ID", "DescPassword", "Store passwords and logins in a secure encrypted file"),
         ReadLangText("ID", "ButtonPassword", "Passwords")},
        {&imgNotesTile, &lblNotesCaption, &lblNotesDescription, &btnNotes,
         ReadLangText("ID", "CaptionNote", "Secure Notes"),
         ReadLangText("ID", "DescNote", "Write and save notes in a secure encrypted file"),
         ReadLangText("ID", "DescButton", "Notes")},
    };
    // The tiles touch one another: with a height of 90 their tops are 66, 156, 246 and 336, and
    // the last one ends at 426.
    int top = kTileTop;
    for (const Tile &tile : tiles) {
        // The picture is created before the tile's labels and button because later siblings are
        // stacked above earlier ones; made last, it would cover them.
        QLabel *image = new QLabel(pnlMain);
        image->setGeometry(kPageMargin, top, kTileWidth, kTileHeight);
        LoadPngResource(image, QStringLiteral("PanelItemBack"));
        *tile.image = image;

        const int textLeft = kPageMargin + 20;
        // The text is 700 - 20 - 120 - 40 = 520 wide and starts at 20, so it ends at 540 from the
        // tile's left edge. The button starts at 700 - 20 - 120 = 560, which leaves a gap of 20.
        const int textWidth = kTileWidth - 20 - kTileButtonWidth - 40;
        *tile.caption =
            MakePageLabel(pnlMain, QRect(textLeft, top + 12, textWidth, 22), 15, true, kPageTitleColor);
        (*tile.caption)->setText(tile.captionText);
        *tile.description =
            MakePageLabel(pnlMain, QRect(textLeft, top + 38, textWidth, 40), 13, false, kPageTextColor, true);
        (*tile.description)->setText(tile.descriptionText);

        *tile.button = MakePageButton(pnlMain,
                                      QRect(kPageMargin + kTileWidth - 20 - kTileButtonWidth,
                                            top + (kTileHeight - kTileButtonHeight) / 2, kTileButtonWidth,
                                            kTileButtonHeight),
                                      QStringLiteral("Button120x32"), tile.buttonText);
        top += kTileHeight;
    }
    // Close stands where the tiles' buttons stand, above them; the introduction ends before it.
    btnClose = MakePageButton(pnlMain,
                              QRect(kPageMargin + kTileWidth - 20 - kTileButtonWidth, 8, kTileButtonWidth,
                                    kTileButtonHeight),
                              QStringLiteral("Button120x32"), ReadLangText("Buttons", "Close", "Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Both labels were made 700 wide. At 700 - 20 - 120 - 20 = 540 they end 20 before Close, which
    // starts at 560.
    const int introWidth = kTileWidth - 20 - kTileButtonWidth - 20;
    lblMainCaption->resize(introWidth, lblMainCaption->height());
    lblMainDescription->resize(introWidth, lblMainDescription->height());
    connect(btnClose, &TImageButton::Click, this, [this] { GoBack(); });
    btnIDScan->setObjectName(QStringLiteral("btnIDScan"));
    btnVault->setObjectName(QStringLiteral("btnVault"));
    btnPasswords->setObjectName(QStringLiteral("btnPasswords"));
    btnNotes->setObjectName(QStringLiteral("btnNotes"));

    connect(btnIDScan, &TImageButton::Click, this, [this] { btnIDScanClick(); });
    connect(btnVault, &TImageButton::Click, this, [this] { btnVaultClick(); });
    connect(btnPasswords, &TImageButton::Click, this, [this] { btnPasswordsClick(); });
    connect(btnNotes, &TImageButton::Click, this, [this] { btnNotesClick(); });
}

// A new panel has to be listed here as well, or SetActivePanel would not hide it and resizeEvent
// would not keep it filling the form.
QList<QWidget *> TfrmMain::Panels() const
{
    return {pnlMain, pnlPrivacyStartScan, pnlPrivacyScan, pnlVault, pnlPasswords, pnlNotes};
}

// A null panel is ignored and the active one stays. The new panel is shown before its siblings are
// hidden, so the hub is at no moment without a visible panel.
void TfrmMain::SetActivePanel(QWidget *panel)
{
    if (!panel)
        return;
    // In front means the only one shown: the panels behind keep their state but can take
    // neither clicks nor the keyboard focus.
    panel->raise();
    panel->show();
    for (QWidget *other : Panels())
        if (other != panel && other->parentWidget() == panel->parentWidget())
            other->hide();
    FActivePanel = panel;
}

// Works from the recorded panel, not from a history of visited pages. Before a first panel is
// active FActivePanel is null, which takes the last branch and brings up the start view.
void TfrmMain::GoBack()
{
    if (FActivePanel == pnlPrivacyScan) {
        // With no results page to ask, the home page is the way out. Otherwise the page's own
        // handlers decide, so Escape and the page's buttons act alike.
        TfrmScanAndResult *results = frmScanAndResult();
        if (!results)
            ShowMainWindowHomePage();
        else if (ScanRunning())
            results->btnCancelClick();
        else
            results->btnCloseClick();
    } else if (FActivePanel == pnlPrivacyStartScan) {
        if (FSecureStorage)
            ShowStartView();
        else
            ShowMainWindowHomePage();
    } else if (FActivePanel == pnlMain) {
        ShowMainWindowHomePage();
    } else {
        ShowStartView(); // the vault, the password manager and the notes
    }
}

// The callback given to ShowStartScan carries the chosen options on to the results panel. OnClose
// is set after the call, when the criteria page can exist, and is set again on each click.
void TfrmMain::btnIDScanClick()
{
    SetActivePanel(pnlPrivacyStartScan);
    ShowStartScan(pnlPrivacyStartScan, [this](const TPrivacyScanOptions &options) { ShowScanResultsOf(options); });
    if (TfrmStartScan *criteria = frmStartScan())
        criteria->OnClose = [this] { GoBack(); };
}

void TfrmMain::ShowScanResultsOf(const TPrivacyScanOptions &options)
{
    // The page is requested first because frmScanAndResult may be null until then.
    // SetSecureStorage reaches only a results page that already exists, so one created here has to
    // be told about the vault now.
    ShowScanResults(pnlPrivacyScan, options);
    if (TfrmScanAndResult *results = frmScanAndResult())
        results->SetVaultOffered(FSecureStorage);
    SetActivePanel(pnlPrivacyScan);
}

void TfrmMain::btnVaultClick()
{
    // The flag is tested first, so ShowVault is not even called while the storage is not offered.
    // When it answers false, the active panel is left unchanged.
    if (!FSecureStorage || !ShowVault(pnlVault))
        return;
    // This runs on every opening, and a unique connection keeps a form that is shown again from
    // calling ShowStartView several times per Close. Qt can compare only member functions for
    // this, so a lambda would not do here.
    connect(frmVault(), &TfrmVault::CloseClicked, this, &TfrmMain::ShowStartView, Qt::UniqueConnection);
    SetActivePanel(pnlVault);
}

void TfrmMain::btnPasswordsClick()
{
    if (!FSecureStorage || !ShowPasswords(pnlPasswords))
        return;
    connect(frmPasswords(), &TfrmPasswords::CloseClicked, this, &TfrmMain::ShowStartView, Qt::UniqueConnection);
    SetActivePanel(pnlPasswords);
}

void TfrmMain::btnNotesClick()
{
    if (!FSecureStorage || !ShowNotes(pnlNotes))
        return;
    connect(frmNotes(), &TfrmNotes::CloseClicked, this, &TfrmMain::ShowStartView, Qt::UniqueConnection);
    SetActivePanel(pnlNotes);
}

// Stores the flag for GoBack and the tiles, and passes it on to a results page that already
// exists. It does not change the panel in front.
void TfrmMain::SetSecureStorage(bool offered)
{
    FSecureStorage = offered;
    if (TfrmScanAndResult *results = frmScanAndResult())
        results->SetVaultOffered(offered);
}

// When the host is already visible, the show event may get here before the explicit call in
// ShowIDProtectionHub; FShown turns the second call into a no-op.
void TfrmMain::FormShow()
{
    if (FShown)
        return;
    FShown = true;
    pnlMain->setGeometry(rect());
    SetActivePanel(pnlMain);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    TFormParent::showEvent(event);
    // The hub is shown once; a window coming back from the task bar is no new showing.
    if (!event->spontaneous())
        FormShow();
}

// Qt holds back the resize event of a hidden widget until it is shown, so the resize at the start
// of the constructor does not get here while the panel pointers are still null.
void TfrmMain::resizeEvent(QResizeEvent *event)
{
    TFormParent::resizeEvent(event);
    for (QWidget *panel : Panels())
        panel->setGeometry(rect());
}

TfrmMain *frmMain()
{
    return KeptPage<TfrmMain>().data();
}

// The host must not be null when the hub is created, since its size is read here. Without the
// secure storage the start view is activated first and the criteria page then takes its place, on
// later calls too.
void ShowIDProtectionHub(QWidget *hostPanel, bool secureStorage)
{
    bool created = false;
    TfrmMain *hub = ShowKeptPage<TfrmMain>(hostPanel, &created);
    hub->SetSecureStorage(secureStorage);
    if (created) {
        for (QWidget *panel : hub->Panels())
            panel->setGeometry(0, 0, hostPanel->width(), hostPanel->height());
        hub->FormShow();
    } else {
        hub->SetActivePanel(hub->pnlMain);
    }
    if (!secureStorage)
        hub->btnIDScanClick();
}

bool CanLeaveScanResults()
{
    TfrmMain *hub = frmMain();
    // Only the panel in front counts: rows in a results list behind another panel do not hold the
    // user back.
    if (!hub || hub->ActivePanel() != hub->pnlPrivacyScan)
        return true;
    TfrmScanAndResult *results = frmScanAndResult();
    return !(results && results->RowCount() > 0);
}

// The user is asked only with the results panel in front and at least one row listed; in every
// other state the answer is true without a question.
bool ConfirmLeavingScanResults()
{
    if (CanLeaveScanResults())
        return true;
    TfrmScanAndResult *results = frmScanAndResult();
    return !results || results->ConfirmLeaving();
}

} // namespace qv
