#pragma once
// The About window: the product's name and version, links to its web pages and to the uninstall
// help, and an OK button. A new window is made for each showing and destroyed when it closes.

#include "gui/Framework/FormParent.h"

class QLabel;

namespace qv {

class TDialogButton;

// The About window: product name, version, links and OK.
class TAboutWindow : public TFormParent {
    Q_OBJECT
public:
    TAboutWindow();
    ~TAboutWindow() override;

    QLabel *imgBackground = nullptr; // "Form400x380"
    QLabel *imgLogo = nullptr;       // "Logo"
    QLabel *lblTitle = nullptr;      // white, at the top left
    QLabel *lblProductName = nullptr;
    QLabel *lblVersion = nullptr;
    // Links.
    QLabel *lblHomePage = nullptr;
    QLabel *lblSupport = nullptr;
    QLabel *lblLicence = nullptr;
    QLabel *lblPrivacyPolicy = nullptr;
    QLabel *lblUninstall = nullptr;
    TDialogButton *btnOk = nullptr;

    // Each opens its address from the settings (HomePageURL, SupportURL, LicenceURL,
    // PrivacyPolicyURL); while that is not set (empty, or still the built-in quorvane.invalid
    // stand-in) the matching section of the help file instead: "about", "support", "licence",
    // "privacy".
    void lblHomePageClick();
    void lblSupportClick();
    void lblLicenceClick();
    void lblPrivacyPolicyClick();
    // Opens the uninstall section of the help file, or says that the help file is missing.
    void lblUninstallClick();

    // The version shown after the word "Version".
    static QString VersionNumber() { return QStringLiteral("2.1"); }

protected:
    // The address when it is set, else the section of the help file.
    void OpenAddressOrHelp(const QString &address, const QString &section);
    // The section of the help file, or a message that the help file is missing.
    void OpenHelpSection(const QString &section);
    // The strip above the product name, the whole width.
    bool IsCaptionPoint(const QPoint &pos) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
};

// Makes an About window, shows it modally and destroys it once it is closed.
void ShowAboutWindow();

} // namespace qv
