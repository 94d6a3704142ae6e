#include "gui/Shell/MainWindow.h"

#include "core/Common/LangText.h"
#include "core/Privacy/CriteriaFile.h"
#include "core/Privacy/ScanThread.h"
#include "gui/Common/ScanHub.h"
#include "gui/Common/SecureStorageOptIn.h"
#include "gui/Shell/AboutWindow.h"
#include "gui/Shell/SettingsWindow.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/Pictures.h"
#include "core/Shell/Settings.h"
#include "gui/Shell/Statistics.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QSizeGrip>
#include <QTimer>

#include <utility>

namespace qv {

namespace {

// The window's designed (and smallest) size; it may grow from there, the pages with it.
constexpr int kClientWidth = 765;
constexpr int kClientHeight = 534;
// The strip that moves the window: above this line and left of the title buttons, which keep
// their distance from the right edge.
constexpr int kCaptionBottom = 50;
constexpr int kTitleButtonsLeft = 617;
constexpr int kPageLeft = 14, kPageTop = 76, kPageWidth = 740, kPageHeight = 430;
constexpr int kStatusLeft = 4, kStatusTop = 220, kStatusWidth = 732, kStatusHeight = 200;
constexpr int kStripHeight = 30;

QPointer<TMainWindow> &MainWindowInstance()
{
    static QPointer<TMainWindow> window;
    return window;
}

QString None()
{
    return QStringLiteral("None");
}

// The date of a stored moment in the user's short date format; empty when it is no date.
QString ShortDate(const DateTime &moment)
{
    const QDateTime dt = moment.ToQDateTime();
    if (!dt.isValid())
        return {};
    return QLocale::system().toString(dt.date(), QLocale::ShortFormat);
}

void SetTextColor(QWidget *widget, unsigned rgb)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(rgb));
    widget->setPalette(pal);
}

void SetBackground(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
}

// A page or an area of one: opaque, so only the one in front is seen.
QWidget *NewPanel(QWidget *parent, const QRect &geometry)
{
    auto *panel = new QWidget(parent);
    panel->setGeometry(geometry);
    SetBackground(panel, Qt::white);
    return panel;
}

QLabel *NewLabel(QWidget *parent, const QRect &geometry, const QString &text, const QFont &font)
{
    auto *label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setText(text);
    return label;
}

QLabel *NewPicture(QWidget *parent, const QRect &geometry, const QString &name)
{
    auto *picture = new QLabel(parent);
    picture->setGeometry(geometry);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    LoadPngResource(picture, name);
    return picture;
}

// The window's background picture at any size: its corners as drawn, its edges and middle
// stretched (nine slices), so that the title strip and the frame round the pages follow the
// window's edges.
class TStretchedBackground : public QWidget {
public:
    explicit TStretchedBackground(QWidget *parent) : QWidget(parent), FPicture(PngResource(QStringLiteral("WndImage")))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (FPicture.isNull())
            return;
        // The slices: the logo and the page frame's left edge; the frame's right edge; the title
        // strip with the frame's top; the frame's bottom with the margin below.
        const int left = 220, right = 20, top = 80, bottom = 30;
        const QSize source = FPicture.deviceIndependentSize().toSize();
        const qreal scale = FPicture.devicePixelRatio();
        const int xs[] = {0, left, source.width() - right, source.width()};
        const int ys[] = {0, top, source.height() - bottom, source.height()};
        const int xd[] = {0, left, width() - right, width()};
        const int yd[] = {0, top, height() - bottom, height()};
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const QRect to(QPoint(xd[column], yd[row]), QPoint(xd[column + 1] - 1, yd[row + 1] - 1));
                const QRectF from(xs[column] * scale, ys[row] * scale, (xs[column + 1] - xs[column]) * scale,
                                  (ys[row + 1] - ys[row]) * scale);
                if (!to.isEmpty())
                    p.drawPixmap(QRectF(to), FPicture, from);
            }
    }

private:
    QPixmap FPicture;
};

void NewRule(QWidget *parent, const QRect &geometry)
{
    auto *rule = new QWidget(parent);
    rule->setGeometry(geometry);
    SetBackground(rule, QColor::fromRgb(kRuleColor));
}

// A link takes the width of its text (within its place), so only the text takes the click;
// a right-aligned one keeps its right edge. Two pixels each side leave room for the focus frame.
void FitLink(QLabel *link, bool keepRightEdge)
{
    const QRect place = link->geometry();
    const int width = qMin(link->sizeHint().width() + 4, place.width());
    link->setGeometry(keepRightEdge ? place.right() + 1 - width : place.left(), place.top(), width,
                      place.height());
}

// The header strip of a status panel.
void NewStrip(QWidget *parent)
{
    auto *strip = new QWidget(parent);
    strip->setGeometry(0, 0, kStatusWidth, kStripHeight);
    SetBackground(strip, QColor::fromRgb(kStripColor));
    NewRule(parent, QRect(0, kStripHeight, kStatusWidth, 1));
}

} // namespace

TMainWindow *MainWindow()
{
    return MainWindowInstance().data();
}

TMainWindow::TMainWindow(const QString &programFolder)
{
    // Start-up: the program folder, the language number and the language file.
    SetProgramFolder(programFolder);
    const QString key = SettingsKeyPath();
    const QString language = QStringLiteral("Language");
    FLanguageNumber = 1;
    if (RegValueExists(HKEY_CURRENT_USER, key, language))
        FLanguageNumber = RegReadInteger(HKEY_CURRENT_USER, key, language);
    else if (!RegWriteInteger(HKEY_CURRENT_USER, key, language, 1))
        FSettingsError = SettingsWriteError();
    LoadLanguageFile(ProgramFolder(), FLanguageNumber);

    MainWindowInstance() = this;
    SetApplicationMainWindow(this);
    PlaceOnFirstShowing(); // the main window itself: centred on the screen

    // The window finds its running instance by this title; it is never translated.
    setWindowTitle(ProductName());
    setMinimumSize(kClientWidth, kClientHeight);
    resize(kClientWidth, kClientHeight);
    setAttribute(Qt::WA_QuitOnClose, true);

    imgBackground = new TStretchedBackground(this);
    imgBackground->setGeometry(rect());

    // Title strip.
    struct TitleButton {
        QLabel **label;
        int left;
        const char *picture;
        const char *section;
        const char *key;
        const char *english; // the hint without a language file
    };
    const TitleButton titleButtons[] = {
        {&btnSettings, 641, "TopButtonSettings", "Settings", "Caption", "Settings"},
        {&btnAbout, 665, "TopButtonAbout", "About", "About", "About"},
        {&btnMinimize, 689, "TopButtonMinimize", "Buttons", "Minimize", "Minimize"},
        {&btnMaximize, 713, "TopButtonMaximize", "Buttons", "Maximize", "Maximize"},
        {&btnClose, 737, "TopButtonClose", "Buttons", "Close", "Close"},
    };
    for (const TitleButton &button : titleButtons) {
        auto *label = new QLabel(this);
        label->setGeometry(button.left, 10, 18, 18);
        LoadPngResource(label, QString::fromLatin1(button.picture));
        label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(ReadLangText(QString::fromLatin1(button.section), QString::fromLatin1(button.key),
                                       QString::fromLatin1(button.english)));
        label->setAccessibleName(label->toolTip());
        // Buttons for the keyboard too (Tab, then Space or Enter), acting as a click does.
        MakeLabelKeyboardButton(label);
        *button.label = label;
    }
    OnLabelClick(btnSettings, [] { ShowSettings(); });
    OnLabelClick(btnAbout, [this] { ShowAbout(); });
    OnLabelClick(btnMinimize, [this] { setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized); });
    OnLabelClick(btnMaximize, [this] { ToggleMaximized(); });
    // A grip in the lower right corner for the window's size (the window manager draws no
    // frame round this window).
    grpSize = new QSizeGrip(this);
    grpSize->resize(grpSize->sizeHint());
    // The close button asks what the results page's Close asks before rows are lost.
    OnLabelClick(btnClose, [this] {
        if (ConfirmLeavingScanResults())
            close();
    });

    // The two pages; the hub is created in pnlHub on first use.
    const QRect page(kPageLeft, kPageTop, kPageWidth, kPageHeight);
    pnlHub = NewPanel(this, page);
    pnlHome = NewPanel(this, page);
    BuildHomePage();
    SetActivePage(pnlHome);
    // The focus a shown window gives its first control goes to the page's own first control, not
    // to the title strip's About button, which comes first in the Tab order.
    lblIDScan->setFocus();

    // Escape (and Backspace) go back from the page in front to the one the user came from, as
    // its Close does. Only while this window is the active one: a dialog in front keeps its keys.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Backspace)}) {
        auto *back = new QShortcut(keys, this);
        connect(back, &QShortcut::activated, this, [this] {
            if (pnlHub->isVisible())
                if (TfrmMain *hub = frmMain())
                    hub->GoBack();
        });
    }
}

TMainWindow::~TMainWindow()
{
    if (ApplicationMainWindow() == this)
        SetApplicationMainWindow(nullptr);
}

void TMainWindow::BuildHomePage()
{
    // The home page keeps the English texts of its design; they are not looked up.
    NewPicture(pnlHome, QRect(24, 24, 128, 128), QStringLiteral("HomeIcon"));
    QLabel *title = NewLabel(pnlHome, QRect(176, 26, 540, 32),
                             QStringLiteral("Keep your private information secure"), UIFont(22, true));
    SetTextColor(title, kTitleColor);
    QLabel *text =
        NewLabel(pnlHome, QRect(176, 64, 540, 60),
                 QStringLiteral("Scan your computer for any traces of personal information including "
                                "credit card, social security, bank account and national ID numbers."),
                 UIFont(14));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColor(text, kSubtleColor);

    const QRect button(176, 140, 200, 40);
    NewPicture(pnlHome, button, QStringLiteral("Button200x40"));
    lblIDScan = NewLabel(pnlHome, button, QStringLiteral("ID Scan"), UIFont(15, true));
    lblIDScan->setAlignment(Qt::AlignCenter);
    lblIDScan->setCursor(Qt::PointingHandCursor);
    SetTextColor(lblIDScan, 0xFFFFFF);
    OnLabelClick(lblIDScan, [this] { lblIDScanClick(); });
    MakeLabelKeyboardButton(lblIDScan);

    const QRect area(kStatusLeft, kStatusTop, kStatusWidth, kStatusHeight);

    // Status only, in front while the Ostrela product is installed.
    pnlStatusOnly = NewPanel(pnlHome, area);
    NewStrip(pnlStatusOnly);
    QLabel *status =
        NewLabel(pnlStatusOnly, QRect(14, 0, 400, kStripHeight), QStringLiteral("Status"), UIFont(14, true));
    SetTextColor(status, kTitleColor);
    NewLabel(pnlStatusOnly, QRect(14, 46, 130, 22), QStringLiteral("Last Scan Date:"), UIFont(13));
    lblStatusOnlyScanDate = NewLabel(pnlStatusOnly, QRect(150, 46, 300, 22), None(), UIFont(13, true));
    QLabel *prevent = NewLabel(pnlStatusOnly, QRect(14, 82, 704, 44),
                               QStringLiteral("Prevent ID theft by finding and removing any personal ID "
                                              "information that is currently stored in documents or files on "
                                              "your computer."),
                               UIFont(13));
    prevent->setWordWrap(true);
    prevent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColor(prevent, kSubtleColor);

    // Status and the offer.
    pnlStatusAndOffer = NewPanel(pnlHome, area);
    NewStrip(pnlStatusAndOffer);
    QLabel *computerStatus = NewLabel(pnlStatusAndOffer, QRect(14, 0, 300, kStripHeight),
                                      QStringLiteral("Computer Status"), UIFont(14, true));
    SetTextColor(computerStatus, kTitleColor);
    QLabel *product = NewLabel(pnlStatusAndOffer, QRect(418, 0, 300, kStripHeight),
                               QStringLiteral("Quorvane"), UIFont(14, true));
    product->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetTextColor(product, kAccentColor);

    NewLabel(pnlStatusAndOffer, QRect(14, 46, 130, 22), QStringLiteral("Last scan date:"), UIFont(13));
    lblLastScanDate = NewLabel(pnlStatusAndOffer, QRect(150, 46, 200, 22), None(), UIFont(13, true));
    NewLabel(pnlStatusAndOffer, QRect(14, 74, 130, 22), QStringLiteral("Items found:"), UIFont(13));
    lblItemsFound =
        NewLabel(pnlStatusAndOffer, QRect(150, 74, 200, 22), QStringLiteral("0"), UIFont(13, true));
    lblRunScan = NewLabel(pnlStatusAndOffer, QRect(14, 112, 200, 22), QStringLiteral("Run new ID scan"),
                          UIFont(13, true));
    StyleAsLink(lblRunScan);
    FitLink(lblRunScan, false);
    OnLabelClick(lblRunScan, [this] { lblRunScanClick(); });
    MakeLabelKeyboardButton(lblRunScan);

    lblScanWithoutIndex = NewLabel(pnlStatusAndOffer, QRect(14, 142, 340, 40), QString(), UIFont(12));
    lblScanWithoutIndex->setWordWrap(true);
    lblScanWithoutIndex->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColor(lblScanWithoutIndex, kSubtleColor);
    lblScanWithoutIndex->hide();

    NewRule(pnlStatusAndOffer, QRect(366, 44, 1, 144));

    QLabel *offer =
        NewLabel(pnlStatusAndOffer, QRect(382, 40, 336, 36),
                 QStringLiteral("Additional solution to keep your computer clean and optimized"), UIFont(13, true));
    offer->setWordWrap(true);
    offer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColor(offer, kTitleColor);
    NewLabel(pnlStatusAndOffer, QRect(382, 80, 200, 22), QStringLiteral("Ostrela"), UIFont(15, true));
    lblDownloadCrossSell =
        NewLabel(pnlStatusAndOffer, QRect(598, 80, 120, 22), QStringLiteral("Learn more"), UIFont(13));
    lblDownloadCrossSell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StyleAsLink(lblDownloadCrossSell);
    FitLink(lblDownloadCrossSell, true);
    OnLabelClick(lblDownloadCrossSell, [this] { lblDownloadCrossSellClick(); });
    MakeLabelKeyboardButton(lblDownloadCrossSell);
    // Tab goes down the page: the scan button, then the status area's link, then the offer's.
    setTabOrder(lblIDScan, lblRunScan);
    setTabOrder(lblRunScan, lblDownloadCrossSell);
    QLabel *pitch =
        NewLabel(pnlStatusAndOffer, QRect(382, 106, 336, 88),
                 QStringLiteral("Take the next step in protecting your privacy.  Run a free scan in "
                                "Ostrela to check your computer for junk files, tracking cookies, logs "
                                "of visited web pages and more."),
                 UIFont(12));
    pitch->setWordWrap(true);
    pitch->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColor(pitch, kSubtleColor);
}

void TMainWindow::SetActivePage(QWidget *page)
{
    if (!page)
        return;
    page->raise();
    page->show();
    for (QWidget *other : {pnlHome, pnlHub})
        if (other != page)
            other->hide();
}

void TMainWindow::ShowHomePage()
{
    RefreshStatus();
    SetActivePage(pnlHome);
}

void TMainWindow::RefreshStatus()
{
    const QString key = SettingsKeyPath();
    const DateTime scanDate = RegReadDateTime(HKEY_CURRENT_USER, key, QStringLiteral("IDScanDate"));
    // The status panel in front is the only one shown: the links of the other stay out of reach.
    if (RegKeyExists(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Tarrowind\\Ostrela"))) {
        pnlStatusOnly->raise();
        pnlStatusOnly->show();
        pnlStatusAndOffer->hide();
        return;
    }
    pnlStatusAndOffer->raise();
    pnlStatusAndOffer->show();
    pnlStatusOnly->hide();
    // No scan has run while the value is missing (reading it would give today's date), and a
    // stored value that is no date at all (not a number, or beyond the calendar) shows as no
    // scan rather than as an empty field.
    const bool scanned = RegValueExists(HKEY_CURRENT_USER, key, QStringLiteral("IDScanDate"));
    const QString date = scanned ? ShortDate(scanDate) : QString();
    lblLastScanDate->setText(date.isEmpty() ? None() : date);
    lblItemsFound->setText(
        QString::number(RegReadInteger(HKEY_CURRENT_USER, key, QStringLiteral("IDScanFound"))));
    // Whether that scan had to read every file without the scan index, as its results page said.
    QString without;
    if (scanned) {
        switch (RegReadInteger(HKEY_CURRENT_USER, key, QString::fromLatin1(kScanWithoutIndexValue))) {
        case 1:
            without = QStringLiteral("That scan read every file: another scan was using the scan index.");
            break;
        case 2:
            without = QStringLiteral("That scan read every file: the scan index could not be used.");
            break;
        default:
            break;
        }
    }
    lblScanWithoutIndex->setText(without);
    lblScanWithoutIndex->setVisible(!without.isEmpty());
}

void TMainWindow::lblIDScanClick()
{
    // In front first: the ID editor the hub may open at once is then shown over the hub.
    SetActivePage(pnlHub);
    ShowIDProtectionHub(pnlHub, SecureStorageOffered(FSecureStorageSwitch));
}

void TMainWindow::lblRunScanClick()
{
    lblIDScanClick();
}

void TMainWindow::ShowSavedScanResults()
{
    if (ScanRunning() || !CanLeaveScanResults())
        return;
    lblIDScanClick();
    if (TfrmMain *hub = frmMain(); hub && !BuildSearchItems().isEmpty())
        hub->ShowScanResultsOf({});
}

void TMainWindow::lblDownloadCrossSellClick()
{
    OpenWebAddress(QUrl(OstrelaPageURL()));
}

void TMainWindow::ShowAbout()
{
    ShowAboutWindow();
}

void TMainWindow::OnStartUp()
{
    if (!FSettingsError.isEmpty()) {
        const QString error = std::exchange(FSettingsError, QString());
        MessageForm(ReadLangText("ID", "Fail", "Unfortunately, the operation was not completed successfully") +
                        QStringLiteral("\n") + error,
                    kMessageInform);
    }
    if (FStartSwitch && !RegReadBool(HKEY_CURRENT_USER, SettingsKeyPath(), QStringLiteral("InstallStat")))
        SendInstallStat();
}

void TMainWindow::ToggleMaximized()
{
    setWindowState(windowState() ^ Qt::WindowMaximized);
}

void TMainWindow::changeEvent(QEvent *event)
{
    TFormParent::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && btnMaximize) {
        const bool maximized = windowState() & Qt::WindowMaximized;
        LoadPngResource(btnMaximize, maximized ? QStringLiteral("TopButtonRestore") : QStringLiteral("TopButtonMaximize"));
        const QString key = maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize");
        btnMaximize->setToolTip(ReadLangText(QStringLiteral("Buttons"), key, key));
        btnMaximize->setAccessibleName(btnMaximize->toolTip());
        grpSize->setVisible(!maximized);
    }
}

void TMainWindow::resizeEvent(QResizeEvent *event)
{
    TFormParent::resizeEvent(event);
    // What grows is the room right of and below the designed size.
    const int grownWidth = width() - kClientWidth, grownHeight = height() - kClientHeight;
    imgBackground->setGeometry(rect());
    const int designLefts[] = {641, 665, 689, 713, 737};
    QLabel *const buttons[] = {btnSettings, btnAbout, btnMinimize, btnMaximize, btnClose};
    for (int i = 0; i < 5; ++i)
        buttons[i]->move(designLefts[i] + grownWidth, buttons[i]->y());
    const QRect page(kPageLeft, kPageTop, kPageWidth + grownWidth, kPageHeight + grownHeight);
    pnlHome->setGeometry(page);
    pnlHub->setGeometry(page);
    grpSize->move(width() - grpSize->width(), height() - grpSize->height());
    grpSize->raise();
}

void TMainWindow::mousePressEvent(QMouseEvent *event)
{
    // Where the window system moves the window, it takes the press and its release, and the
    // toolkit never sees the second press of a double click as one: it is told by the time.
    if (event->button() == Qt::LeftButton && IsCaptionPoint(event->position().toPoint())) {
        if (FCaptionPressed.isValid() && FCaptionPressed.elapsed() < QApplication::doubleClickInterval()) {
            FCaptionPressed.invalidate();
            ToggleMaximized();
            event->accept();
            return;
        }
        FCaptionPressed.start();
    }
    TFormParent::mousePressEvent(event);
}

void TMainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on the title strip maximises, and restores, as on any window's title bar.
    if (event->button() == Qt::LeftButton && IsCaptionPoint(event->position().toPoint())) {
        FCaptionPressed.invalidate();
        ToggleMaximized();
        event->accept();
        return;
    }
    TFormParent::mouseDoubleClickEvent(event);
}

bool TMainWindow::IsCaptionPoint(const QPoint &pos) const
{
    return pos.y() < kCaptionBottom && pos.x() < kTitleButtonsLeft + (width() - kClientWidth) - 8;
}

void TMainWindow::showEvent(QShowEvent *event)
{
    TFormParent::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    SetActivePage(pnlHome);
    RefreshStatus();
    const QString key = SettingsKeyPath();
    const QString lastScan = QStringLiteral("LastScanDate");
    if (RegValueExists(HKEY_CURRENT_USER, key, lastScan)) {
        const DateTime date = RegReadDateTime(HKEY_CURRENT_USER, key, lastScan);
        if (date.days > 0) {
            const QString text = ShortDate(date);
            if (!text.isEmpty())
                lblStatusOnlyScanDate->setText(text);
        }
    }
    // The start-up step runs once the window is on the screen.
    QTimer::singleShot(0, this, &TMainWindow::OnStartUp);
}

void TMainWindow::closeEvent(QCloseEvent *event)
{
    if (event->spontaneous() && !ConfirmLeavingScanResults()) {
        event->ignore();
        return;
    }
    TFormParent::closeEvent(event);
}

} // namespace qv
