#pragma once
// gui/Shell: the program's own windows (main, About, messages) and what every window is built
// on: the borderless form, picture buttons, pictures, desktop services, start-up, statistics.
//
// The main window: a borderless window with its own title strip, the home page with the last
// scan's status, and the panel the ID-protection hub is shown in.

#include "gui/Framework/FormParent.h"

#include <QElapsedTimer>

class QLabel;
class QSizeGrip;

namespace qv {

class TImageButton;

// The main window: title strip, home page with the status area, and the panel hosting the hub.
class TMainWindow : public TFormParent {
    Q_OBJECT
public:
    // Runs the start-up steps (program folder, language number and file) and builds the window.
    explicit TMainWindow(const QString &programFolder);
    ~TMainWindow() override;

    // Title strip: picture buttons.
    QLabel *btnSettings = nullptr;
    QLabel *btnAbout = nullptr;
    QLabel *btnMinimize = nullptr;
    QLabel *btnMaximize = nullptr; // maximise, and restore while maximised
    QLabel *btnClose = nullptr;
    QWidget *imgBackground = nullptr; // the window's picture, stretched to its size
    QSizeGrip *grpSize = nullptr;     // the size grip in the lower right corner

    // Pages at (14, 76): 740 x 430 at the window's designed size, growing with the window.
    QWidget *pnlHome = nullptr;
    QWidget *pnlHub = nullptr; // the hub is created in it on first use
    QLabel *lblIDScan = nullptr;

    // Status area, 732 x 200 at (4, 220) in pnlHome: one of two panels in front.
    QWidget *pnlStatusAndOffer = nullptr; // the usual one: the last ID scan and the Ostrela offer
    QLabel *lblLastScanDate = nullptr;
    QLabel *lblItemsFound = nullptr;
    QLabel *lblRunScan = nullptr;
    QLabel *lblScanWithoutIndex = nullptr; // shown when the last scan ran without the scan index
    QLabel *lblDownloadCrossSell = nullptr;
    QWidget *pnlStatusOnly = nullptr; // while Ostrela is installed: its last scan date only
    QLabel *lblStatusOnlyScanDate = nullptr;

public Q_SLOTS:
    // The home page: status refreshed and pnlHome to the front. A slot, so the pages shown in
    // the hub can go home without knowing this class.
    void ShowHomePage();

public:
    // Refreshes the status area from the settings store.
    void RefreshStatus();
    // "ID Scan" and "Run new ID scan": the hub in pnlHub, pnlHub to the front.
    void lblIDScanClick();
    void lblRunScanClick();
    void lblDownloadCrossSellClick();
    void ShowAbout();
    // The title strip's middle button and a double click on the strip.
    void ToggleMaximized();

    // Brings a page (pnlHome or pnlHub) to the front; the other is hidden, so neither the mouse
    // nor the keyboard reaches what is behind.
    void SetActivePage(QWidget *page);

    // Whether the first argument was "/START" (the install notification is then due).
    void SetStartSwitch(bool start) { FStartSwitch = start; }
    // The results page with a scan of the saved, enabled criteria over the default folders (the
    // scan index replays what has not changed at once). Nothing changes while a scan runs or the
    // results list holds rows; the criteria page is shown when no criterion is enabled.
    void ShowSavedScanResults();
    // Whether --secure-storage was given (the settings value SecureStorage is read at each visit
    // of the hub).
    void SetSecureStorageSwitch(bool on) { FSecureStorageSwitch = on; }
    // The handling of the start-up message posted after the first showing.
    void OnStartUp();

    // The language number the window chose at start (1 when the settings held none).
    int LanguageNumber() const { return FLanguageNumber; }

protected:
    bool IsCaptionPoint(const QPoint &pos) const override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // A close asked for by the window system (the window manager's close, Alt+F4) asks before
    // scan results are lost, as the close button does; a close from the program (the uninstall
    // message) does not.
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildHomePage();

    bool FShownOnce = false;
    QElapsedTimer FCaptionPressed; // the last press on the title strip, for a double click
    int FLanguageNumber = 1;
    bool FStartSwitch = false;
    bool FSecureStorageSwitch = false;
    // Why the language number could not be stored at start; said once the window shows.
    QString FSettingsError;
};

// The main window of this process; null when there is none.
TMainWindow *MainWindow();

} // namespace qv
