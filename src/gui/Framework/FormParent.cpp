#include "gui/Framework/FormParent.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace qv {

namespace {
QPointer<QWidget> &MainWindowPointer()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

QWidget *ApplicationMainWindow() { return MainWindowPointer().data(); }

void SetApplicationMainWindow(QWidget *window) { MainWindowPointer() = window; }

void ShowMainWindowHomePage()
{
    if (QWidget *main = ApplicationMainWindow())
        QMetaObject::invokeMethod(main, "ShowHomePage");
}

QFont UIFont(int pixelSize, bool bold)
{
    // QApplication::font() is the desktop's general font as the platform theme reports it.
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

TFormParent::TFormParent(QWidget *parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint)
{
    setFont(UIFont(13));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

TFormParent::~TFormParent()
{
    if (FModalLoop)
        FModalLoop->quit();
}

void TFormParent::EmbedIn(QWidget *host)
{
    if (FHost)
        FHost->removeEventFilter(this);
    FHost = host;
    setParent(host, Qt::Widget);
    move(0, 0);
    resize(host->size());
    host->installEventFilter(this);
}

bool TFormParent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FHost && event->type() == QEvent::Resize)
        resize(FHost->size());
    if (watched == FFollowed && FFollowMainWindow && isVisible() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        CentreOnMainWindow(); // the main window's place arrived (or changed) after the form's
    return QWidget::eventFilter(watched, event);
}

void TFormParent::CentreOnMainWindow()
{
    if (!isWindow())
        return;
    QWidget *main = ApplicationMainWindow();
    QRect area;
    QScreen *screen = nullptr;
    if (main && main != this && main->isVisible()) {
        // The client area where it is on the screen now; its frame geometry may still be the one
        // asked for before the window manager placed it.
        area = QRect(main->mapToGlobal(QPoint(0, 0)), main->size());
        screen = main->screen();
    } else {
        screen = QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
    }
    if (!area.isValid())
        return;
    QPoint topLeft = area.topLeft() + QPoint((area.width() - width()) / 2, (area.height() - height()) / 2);
    if (screen) {
        // Keep the form, and above all its top strip, on the screen.
        const QRect bounds = screen->availableGeometry();
        topLeft.setX(qMax(bounds.left(), qMin(topLeft.x(), bounds.right() + 1 - width())));
        topLeft.setY(qMax(bounds.top(), qMin(topLeft.y(), bounds.bottom() + 1 - height())));
    }
    move(topLeft);
}

void TFormParent::setVisible(bool visible)
{
    // A window is placed before it is first mapped, never from its show event: under X11 a move
    // made between the creation of the native window and its mapping reaches the window manager,
    // but Qt then keeps the origin as the window's place, so every later mapping to the screen
    // (dialogs centred on it, the window manager's move of it) is off by that distance.
    if (visible && isWindow() && !isVisible() && FPlaceBeforeShowing) {
        FPlaceBeforeShowing = false;
        CentreOnMainWindow();
    }
    QWidget::setVisible(visible);
}

void TFormParent::PlaceOnFirstShowing() { FPlaceBeforeShowing = true; }

void TFormParent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A modal form is centred again once it is on the screen: the main window may have been
    // placed meanwhile. Not from here (see setVisible), but as soon as the showing is done.
    if (FModalLoop && FFollowMainWindow && !event->spontaneous()) {
        QTimer::singleShot(0, this, [this] {
            if (FModalLoop && FFollowMainWindow && isVisible())
                CentreOnMainWindow();
        });
    }
}

int TFormParent::ShowModal()
{
    if (FModalLoop)
        return mrNone; // already showing
    FModalResult = mrCancel;
    setWindowModality(Qt::ApplicationModal);
    // Kept above the main window by the window manager.
    QWidget *main = ApplicationMainWindow();
    if (main && main != this && main->windowHandle()) {
        winId(); // creates the native window
        if (windowHandle())
            windowHandle()->setTransientParent(main->windowHandle());
    }
    QEventLoop loop;
    FModalLoop = &loop;
    FFollowMainWindow = true;
    if (main && main != this) {
        FFollowed = main;
        main->installEventFilter(this);
    }
    CentreOnMainWindow();
    show();
    raise();
    activateWindow();
    loop.exec(QEventLoop::DialogExec);
    if (FFollowed)
        FFollowed->removeEventFilter(this);
    FFollowed = nullptr;
    FFollowMainWindow = false;
    FModalLoop = nullptr;
    setWindowModality(Qt::NonModal);
    return FModalResult;
}

void TFormParent::CloseModal(int result)
{
    FModalResult = result;
    hide();
}

void TFormParent::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (FModalLoop)
        FModalLoop->quit();
}

void TFormParent::keyPressEvent(QKeyEvent *event)
{
    if (FModalLoop && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CloseModal(mrCancel);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TFormParent::IsCaptionPoint(const QPoint &) const { return false; }

void TFormParent::mousePressEvent(QMouseEvent *event)
{
    if (isWindow() && event->button() == Qt::LeftButton && IsCaptionPoint(event->position().toPoint())) {
        // The window system moves the window where it can (X11 and Wayland alike); where it
        // cannot, the window follows the mouse by hand.
        FFollowMainWindow = false; // the user places the form from now on
        if (windowHandle() && windowHandle()->startSystemMove()) {
            event->accept();
            return;
        }
        FDragging = true;
        FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TFormParent::mouseMoveEvent(QMouseEvent *event)
{
    if (FDragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - FDragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TFormParent::mouseReleaseEvent(QMouseEvent *event)
{
    if (FDragging && event->button() == Qt::LeftButton) {
        FDragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace qv
