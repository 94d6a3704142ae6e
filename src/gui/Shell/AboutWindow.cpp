/*
 * Builds the fixed-size, modal About window and carries out its clicks. The constructor lays out
 * the pictures, the texts, a table-driven column of links and the OK button, reading most captions
 * from the language file. The web links run through one helper that opens a configured address or
 * falls back to a section of the local help file; the uninstall link goes straight to the help
 * file. Highlighting of OK is shared between the button's hover signal and the window's own mouse
 * moves.
 */
#include "gui/Shell/AboutWindow.h"

#include "core/Common/LangText.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/Pictures.h"
#include "core/Shell/Settings.h"
#include "gui/Shell/Statistics.h"

#include <QLabel>
#include <QMouseEvent>

#include <memory>

namespace qv {

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 380;
constexpr int kNameTop = 48; // the product name; the strip above it moves the window
constexpr int kTextLeft = 112;
constexpr int kLinkLeft = 32;
constexpr int kLinkTop = 150;
constexpr int kLinkStep = 28;

// The parent owns the label and deletes it. Plain text format keeps a translated caption that
// contains markup characters from being rendered as rich text.
QLabel *NewLabel(QWidget *parent, const QRect &geometry)
{
    auto *label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Whether an address was set for this installation: not empty and not one of the built-in
// stand-ins under quorvane.invalid, which lead nowhere.
bool IsConfiguredAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    // An empty or malformed setting counts as not set, so the caller turns to the help file.
    if (!url.isValid() || url.isEmpty())
        return false;
    const QString host = url.host().toLower();
    // The leading dot limits the suffix test to real subdomains; a host that merely ends in the
    // same letters still counts as configured. So does an address with no host at all, such as a
    // file URL.
    return host != QLatin1String("quorvane.invalid") && !host.endsWith(QLatin1String(".quorvane.invalid"));
}

} // namespace

TAboutWindow::TAboutWindow()
{
    setFixedSize(kWidth, kHeight);
    setWindowTitle(ProductName());
    // Moves must arrive with no button held, or mouseMoveEvent could not take the highlight off
    // OK.
    setMouseTracking(true);
    // Closing this window must not count towards ending the application.
    setAttribute(Qt::WA_QuitOnClose, false);

    // Created first, so the later children are stacked above the picture. Like the other
    // decorative labels it lets the mouse through, so presses and moves reach the window itself.
    imgBackground = NewLabel(this, rect());
    imgBackground->setAttribute(Qt::WA_TransparentForMouseEvents);
    LoadPngResource(imgBackground, QStringLiteral("Form400x380"));

    lblTitle = NewLabel(this, QRect(16, 7, 368, 22));
    lblTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblTitle->setFont(UIFont(14, true));
    QPalette white = lblTitle->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    lblTitle->setPalette(white);
    lblTitle->setText(ReadLangText("About", "About", "About"));

    imgLogo = NewLabel(this, QRect(kLinkLeft, kNameTop + 4, 64, 64));
    imgLogo->setAttribute(Qt::WA_TransparentForMouseEvents);
    LoadPngResource(imgLogo, QStringLiteral("Logo"));

    lblProductName = NewLabel(this, QRect(kTextLeft, kNameTop, kWidth - kTextLeft - 24, 30));
    lblProductName->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblProductName->setFont(UIFont(19, true));
    lblProductName->setText(ProductName());

    lblVersion = NewLabel(this, QRect(kTextLeft, kNameTop + 34, kWidth - kTextLeft - 24, 20));
    lblVersion->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette grey = lblVersion->palette();
    grey.setColor(QPalette::WindowText, QColor::fromRgb(kSubtleColor));
    lblVersion->setPalette(grey);
    lblVersion->setText(ReadLangText("About", "Version", "Version") + QLatin1Char(' ') + VersionNumber());

    // A thin rule between the name and the links.
    auto *rule = new QWidget(this);
    rule->setGeometry(kLinkLeft, kLinkTop - 16, kWidth - 2 * kLinkLeft, 1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, QColor::fromRgb(kRuleColor));
    rule->setPalette(rulePalette);

    struct Link {
        QLabel **label;
        const char *key;
        const char *defaultText;
        void (TAboutWindow::*click)();
    };
    const Link links[] = {
        {&lblHomePage, "Internet", "Homepage", &TAboutWindow::lblHomePageClick},
        {&lblSupport, "Support", "Support", &TAboutWindow::lblSupportClick},
        {&lblLicence, "License", "Licence agreement", &TAboutWindow::lblLicenceClick},
        {&lblPrivacyPolicy, "Policy", "Privacy policy", &TAboutWindow::lblPrivacyPolicyClick},
        {&lblUninstall, "Uninstall", "Uninstall", &TAboutWindow::lblUninstallClick},
    };
    // Rows start at 150, 178, 206, 234 and 262; the last ends at 284, well above the OK button at
    // 334.
    int top = kLinkTop;
    for (const Link &link : links) {
        QLabel *label = NewLabel(this, QRect(kLinkLeft, top, kWidth - 2 * kLinkLeft, 22));
        StyleAsLink(label);
        label->setText(ReadLangText("About", link.key, link.defaultText));
        // Only the text takes the click, not the empty line beside it.
        label->resize(qMin(label->sizeHint().width(), label->width()), label->height());
        // Copied because the table is gone once the constructor returns, while the click handler
        // lives as long as the label.
        const auto click = link.click;
        OnLabelClick(label, [this, click] { (this->*click)(); });
        MakeLabelKeyboardButton(label); // Tab reaches the links, Space or Enter follows one
        *link.label = label;
        top += kLinkStep;
    }

    btnOk = new TDialogButton(QStringLiteral("BtnYes"), this);
    btnOk->move((kWidth - btnOk->width()) / 2, kHeight - 46);
    btnOk->SetCaption(ReadLangText("Buttons", "OK", "OK"));
    // Only switches the highlight on; mouseMoveEvent switches it off.
    connect(btnOk, &TDialogButton::Hovered, this, [this] { btnOk->SetHighlighted(true); });
    connect(btnOk, &TDialogButton::Click, this, [this] { CloseModal(mrOk); });
    // Focus given to the window lands on OK.
    setFocusProxy(btnOk);
}

TAboutWindow::~TAboutWindow() = default;

void TAboutWindow::lblHomePageClick()
{
    OpenAddressOrHelp(HomePageURL(), QStringLiteral("about"));
}

void TAboutWindow::lblSupportClick()
{
    OpenAddressOrHelp(SupportURL(), QStringLiteral("support"));
}

void TAboutWindow::lblLicenceClick()
{
    OpenAddressOrHelp(LicenceURL(), QStringLiteral("licence"));
}

void TAboutWindow::lblPrivacyPolicyClick()
{
    OpenAddressOrHelp(PrivacyPolicyURL(), QStringLiteral("privacy"));
}

void TAboutWindow::lblUninstallClick()
{
    OpenHelpSection(QStringLiteral("uninstall"));
}

void TAboutWindow::OpenAddressOrHelp(const QString &address, const QString &section)
{
    // The check trims its own copy, so the address is trimmed again for opening.
    if (IsConfiguredAddress(address))
        OpenWebAddress(QUrl(address.trimmed()));
    else
        OpenHelpSection(section);
}

void TAboutWindow::OpenHelpSection(const QString &section)
{
    const QString helpFile = FindHelpFile(ProgramFolder());
    if (helpFile.isEmpty()) {
        MessageForm(ReadLangText("About", "HelpNotFound", "Help file not found!"), kMessageInform);
        return;
    }
    QUrl url = QUrl::fromLocalFile(helpFile);
    // The section is added after the conversion, since a "#" inside the path would be taken as
    // part of the file name.
    url.setFragment(section);
    OpenWebAddress(url);
}

bool TAboutWindow::IsCaptionPoint(const QPoint &pos) const
{
    // Row 47 still drags the window; row 48 belongs to the product name.
    return pos.y() < kNameTop && pos.x() >= 0 && pos.x() < width();
}

void TAboutWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Over the background the button shows its normal picture again.
    btnOk->SetHighlighted(false);
    TFormParent::mouseMoveEvent(event);
}

void ShowAboutWindow()
{
    // The pointer destroys the window when ShowModal returns, or if it throws.
    auto form = std::make_unique<TAboutWindow>();
    form->ShowModal();
}

} // namespace qv
