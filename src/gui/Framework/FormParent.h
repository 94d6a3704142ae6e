#pragma once
// The base of every window of the program: no system border, the desktop's UI font, a strip
// along the top that moves the window, and modal showing with a result, as dialogs need it.

#include <QPointer>
#include <QWidget>

class QEventLoop;

namespace qv {

// The program's main window, on which dialogs are centred; null until it exists.
QWidget *ApplicationMainWindow();
void SetApplicationMainWindow(QWidget *window);
// Brings the main window's home page to the front (by its ShowHomePage slot); nothing without
// a main window.
void ShowMainWindowHomePage();

// The desktop's user-interface font at a size in pixels (the designs give sizes in pixels; Qt
// scales them with the screen's pixel density).
QFont UIFont(int pixelSize, bool bold = false);

// Results of ShowModal, as the system's own message boxes number them.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};

class TFormParent : public QWidget {
    Q_OBJECT
public:
    // A top-level borderless window when parent is null, else a child of parent.
    explicit TFormParent(QWidget *parent = nullptr);
    ~TFormParent() override;

    // Turns the form into a borderless child of host that fills it (and follows its size).
    void EmbedIn(QWidget *host);

    // Shows the form as an application-modal window centred on the main window (or the screen)
    // and returns, once it is hidden, the result set by CloseModal (mrCancel when it was
    // closed otherwise, for example with Escape).
    int ShowModal();
    // Sets the result and hides the form, which ends ShowModal.
    void CloseModal(int result);
    bool IsShowingModal() const { return FModalLoop != nullptr; }
    int ModalResult() const { return FModalResult; }

    // Centres the form on the main window as it stands on the screen (its client area: the
    // program's windows have no frame of the window manager's), or on the screen when there is
    // no main window shown; the form's top strip is kept on the screen.
    void CentreOnMainWindow();
    // Centres the window (CentreOnMainWindow) once, just before it is first shown.
    void PlaceOnFirstShowing();

    void setVisible(bool visible) override;

protected:
    // Whether a point (in the form's coordinates) lies on the strip that moves the window.
    // None by default; windows with a title strip override it.
    virtual bool IsCaptionPoint(const QPoint &pos) const;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QEventLoop *FModalLoop = nullptr;
    int FModalResult = mrNone;
    // Set while the window is moved by hand (where the window system cannot move it).
    bool FDragging = false;
    QPoint FDragOffset;
    // While a modal form shows: it follows the main window's place (which the window manager may
    // give it only after the form was centred) until the user moves the form.
    bool FFollowMainWindow = false;
    bool FPlaceBeforeShowing = false;
    QPointer<QWidget> FFollowed;
    QPointer<QWidget> FHost;
};

} // namespace qv
