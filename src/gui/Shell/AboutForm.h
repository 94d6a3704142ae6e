#pragma once
// The About window: the product's name and version, links to its web pages and to the uninstall
// help, and an OK button. A new window is made for each showing and destroyed when it closes.

#include "gui/Shell/FormParent.h"

class QLabel;

namespace qv {

class TDialogButton;

class TForm2aUmbrane : public TFormParent {
    Q_OBJECT
public:
    TForm2aUmbrane();
    ~TForm2aUmbrane() override;

    QLabel *Image = nullptr;       // background "Form400x380"
    QLabel *Logo = nullptr;        // "Logo"
    QLabel *ActionLabel = nullptr; // title, white, at the top left
    QLabel *Label1a = nullptr;     // product name
    QLabel *Label1b = nullptr;     // version
    QLabel *Label3a = nullptr;     // home page
    QLabel *Label4a = nullptr;     // support
    QLabel *Label1 = nullptr;      // licence agreement
    QLabel *Label3 = nullptr;      // privacy policy
    QLabel *lblUninstall = nullptr;
    TDialogButton *OkButton = nullptr;

    void Label3aClick();
    void Label4aClick();
    void Label1Click();
    void Label3Click();
    // Opens the uninstall section of the help file, or says that the help file is missing.
    void lblUninstallClick();

    // The version shown after the word "Version".
    static QString VersionNumber() { return QStringLiteral("2.1"); }

protected:
    // The strip above the product name, the whole width.
    bool IsCaptionPoint(const QPoint &pos) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
};

// Makes an About window, shows it modally and destroys it once it is closed.
void ShowAboutForm();

} // namespace qv
