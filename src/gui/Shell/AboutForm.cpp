/*
 * Builds the About window with its picture, product name, version, links and OK button, and shows
 * it modally. The constructor does most of the work, making the links from one table that ties
 * each label member to its text and click method. Every link ends in OpenWebAddress, the uninstall
 * link with a local help file if one is found. The window treats the strip above the product name
 * as its caption, and its mouse handler works with the button's hover signal to switch the
 * highlight.
 */
#include "gui/Shell/AboutForm.h"

#include "core/Common/LangText.h"
#include "gui/Shell/Desktop.h"
#include "gui/Shell/MessageForms.h"
#include "gui/Shell/Pictures.h"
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

QLabel *NewLabel(QWidget *parent, const QRect &geometry)
{
    auto *label = new QLabel(parent);
    label->setGeometry(geometry);
    // Plain text keeps a translated string with markup characters from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TForm2aUmbrane::TForm2aUmbrane()
{
    setFixedSize(kWidth, kHeight);
    setWindowTitle(ProductName());
    // Without tracking, moves would arrive only while a mouse button is held, and mouseMoveEvent
    // could not reset the OK button.
    setMouseTracking(true);
    // Closing this window must not count as closing the program's last window, which could end the
    // program.
    setAttribute(Qt::WA_QuitOnClose, false);

    Image = NewLabel(this, rect());
    // The picture fills the whole window, so it lets the mouse through to the form. It is made
    // first so that the later children lie on top of it.
    Image->setAttribute(Qt::WA_TransparentForMouseEvents);
    LoadPngResource(Image, QStringLiteral("Form400x380"));

    ActionLabel = NewLabel(this, QRect(16, 7, 368, 22));
    ActionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ActionLabel->setFont(UIFont(14, true));
    QPalette white = ActionLabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    ActionLabel->setPalette(white);
    ActionLabel->setText(ReadLangText("About", "About", "About"));

    Logo = NewLabel(this, QRect(kLinkLeft, kNameTop + 4, 64, 64));
    Logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    LoadPngResource(Logo, QStringLiteral("Logo"));

    Label1a = NewLabel(this, QRect(kTextLeft, kNameTop, kWidth - kTextLeft - 24, 30));
    Label1a->setAttribute(Qt::WA_TransparentForMouseEvents);
    Label1a->setFont(UIFont(19, true));
    Label1a->setText(ProductName());

    Label1b = NewLabel(this, QRect(kTextLeft, kNameTop + 34, kWidth - kTextLeft - 24, 20));
    Label1b->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette grey = Label1b->palette();
    grey.setColor(QPalette::WindowText, QColor::fromRgb(kSubtleColor));
    Label1b->setPalette(grey);
    Label1b->setText(ReadLangText("About", "Version", "Version") + QLatin1Char(' ') + VersionNumber());

    // A thin rule between the name and the links.
    auto *rule = new QWidget(this);
    rule->setGeometry(kLinkLeft, kLinkTop - 16, kWidth - 2 * kLinkLeft, 1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, QColor::fromRgb(kRuleColor));
    rule->setPalette(rulePalette);

    // One link: the member that receives the finished label, the key and default of its text, and
    // the method a click calls.
    struct Link {
        QLabel **label;
        const char *key;
        const char *defaultText;
        void (TForm2aUmbrane::*click)();
    };
    const Link links[] = {
        {&Label3a, "Internet", "Homepage", &TForm2aUmbrane::Label3aClick},
        {&Label4a, "Support", "Support", &TForm2aUmbrane::Label4aClick},
        {&Label1, "License", "Licence agreement", &TForm2aUmbrane::Label1Click},
        {&Label3, "Policy", "Privacy policy", &TForm2aUmbrane::Label3Click},
        {&lblUninstall, "Uninstall", "Uninstall", &TForm2aUmbrane::lblUninstallClick},
    };
    // The links start at 150, 178, 206, 234 and 262. The last ends at 284, well above the OK
    // button at 380 - 46 = 334, so one more row would still fit.
    int top = kLinkTop;
    for (const Link &link : links) {
        QLabel *label = NewLabel(this, QRect(kLinkLeft, top, kWidth - 2 * kLinkLeft, 22));
        StyleAsLink(label);
        label->setText(ReadLangText("About", link.key, link.defaultText));
        // Only the text takes the click, not the empty line beside it.
        label->resize(qMin(label->sizeHint().width(), label->width()), label->height());
        // Copied out of the table because the lambda outlives it: links is a local of this
        // constructor.
        const auto click = link.click;
        OnLabelClick(label, [this, click] { (this->*click)(); });
        *link.label = label;
        top += kLinkStep;
    }

    OkButton = new TDialogButton(QStringLiteral("BtnYes"), this);
    OkButton->move((kWidth - OkButton->width()) / 2, kHeight - 46);
    OkButton->SetCaption(ReadLangText("Buttons", "OK", "OK"));
    // This only turns the highlight on; the form's mouseMoveEvent turns it off once the mouse is
    // back over the background.
    connect(OkButton, &TDialogButton::Hovered, this, [this] { OkButton->SetHighlighted(true); });
    connect(OkButton, &TDialogButton::Click, this, [this] { CloseModal(mrOk); });
    // Focus given to the form goes to the button.
    setFocusProxy(OkButton);
}

TForm2aUmbrane::~TForm2aUmbrane() = default;

void TForm2aUmbrane::Label3aClick()
{
    OpenWebAddress(QUrl(HomePageURL()));
}

void TForm2aUmbrane::Label4aClick()
{
    OpenWebAddress(QUrl(SupportURL()));
}

void TForm2aUmbrane::Label1Click()
{
    OpenWebAddress(QUrl(LicenceURL()));
}

void TForm2aUmbrane::Label3Click()
{
    OpenWebAddress(QUrl(PrivacyPolicyURL()));
}

void TForm2aUmbrane::lblUninstallClick()
{
    const QString helpFile = FindHelpFile(ProgramFolder());
    if (helpFile.isEmpty()) {
        MessageForm(ReadLangText("About", "HelpNotFound", "Help file not found!"), kMessageInform);
        return;
    }
    QUrl url = QUrl::fromLocalFile(helpFile);
    // The fragment is set separately, since fromLocalFile would take a # as part of the file name.
    url.setFragment(QStringLiteral("uninstall"));
    OpenWebAddress(url);
}

bool TForm2aUmbrane::IsCaptionPoint(const QPoint &pos) const
{
    // True for y up to 47 across the window's full width; the product name begins at 48.
    return pos.y() < kNameTop && pos.x() >= 0 && pos.x() < width();
}

void TForm2aUmbrane::mouseMoveEvent(QMouseEvent *event)
{
    // Over the background the button shows its normal picture again.
    OkButton->SetHighlighted(false);
    TFormParent::mouseMoveEvent(event);
}

void ShowAboutForm()
{
    // A new form for each call, destroyed when ShowModal has returned, so its texts are read again
    // each time.
    auto form = std::make_unique<TForm2aUmbrane>();
    form->ShowModal();
}

} // namespace qv
