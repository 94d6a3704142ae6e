#pragma once
// The main window: a borderless window with its own title strip, the home page with the last
// scan's status, and the panel the ID-protection hub is shown in.

#include "gui/Shell/FormParent.h"

class QLabel;

namespace qv {

class TImageButton;

class TForm1aUmbrane : public TFormParent {
    Q_OBJECT
public:
    // Runs the start-up steps (program folder, language number and file) and builds the window.
    explicit TForm1aUmbrane(const QString &programFolder);
    ~TForm1aUmbrane() override;

    // Title strip.
    QLabel *TopButton2 = nullptr; // About
    QLabel *TopButton3 = nullptr; // Minimize
    QLabel *TopButton4 = nullptr; // Close

    // Pages, 740 x 430 at (14, 76).
    QWidget *Panel1 = nullptr;            // home
    QWidget *pnlFinder = nullptr;         // host of the hub
    QLabel *Panel1Button1Label = nullptr; // "ID Scan"

    // Status area, 732 x 200 at (4, 220) in Panel1.
    QWidget *Panel2 = nullptr; // status and offer
    QLabel *Label12 = nullptr; // last scan date
    QLabel *Label11 = nullptr; // items found
    QLabel *lblRunScan = nullptr;
    QLabel *lblDownloadCrossSell = nullptr;
    QWidget *Panel1B = nullptr; // status only
    QLabel *Panel1BLabel2b = nullptr;

public Q_SLOTS:
    // The home page: status refreshed and Panel1 to the front. A slot, so the pages shown in
    // the hub can go home without knowing this class.
    void Tab1Click();

public:
    // Refreshes the status area from the settings store.
    void Panel1Enter();
    // "ID Scan" and "Run new ID scan": the hub in pnlFinder, pnlFinder to the front.
    void Panel1Button1LabelClick();
    void lblRunScanClick();
    void lblDownloadCrossSellClick();
    void ShowAbout();

    // Whether the first argument was "/START" (the install notification is then due).
    void SetStartSwitch(bool start) { FStartSwitch = start; }
    // The handling of the start-up message posted after the first showing.
    void OnStartUp();

    // The language number the window chose at start (1 when the settings held none).
    int LanguageNumber() const { return FLanguageNumber; }

protected:
    bool IsCaptionPoint(const QPoint &pos) const override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void BuildHomePage();

    bool FShownOnce = false;
    int FLanguageNumber = 1;
    bool FStartSwitch = false;
};

// The main window of this process; null when there is none.
TForm1aUmbrane *Form1aUmbrane();

} // namespace qv
