#pragma once
// A button drawn from pictures: one shown while the mouse is over it, one otherwise, with an
// optional caption laid over them. Used for every push button of the program's windows.

#include "gui/Framework/ButtonBase.h"

#include <QPixmap>

class QLabel;

namespace qv {

class TImageButton : public TButtonBase {
    Q_OBJECT
public:
    explicit TImageButton(QWidget *owner = nullptr);
    ~TImageButton() override;

    QString Caption() const { return FCaption; }
    // A non-empty text is shown on the caption label; an empty one leaves the label as it was.
    void SetCaption(const QString &caption);

    bool Enabled() const { return FEnabled; }
    // A disabled button passes no clicks on, keeps its inactive picture under the mouse, shows
    // the arrow cursor and greys its caption.
    void SetEnabled(bool enabled);

    const QPixmap &ImageActive() const { return FImageActive; }
    const QPixmap &ImageInactive() const { return FImageInactive; }
    // The button takes the active picture's size.
    void SetImageActive(const QPixmap &picture);
    // Shown at once (unless the mouse is over an enabled button).
    void SetImageInactive(const QPixmap &picture);

    QString ImageActiveResID() const { return FImageActiveResID; }
    QString ImageInactiveResID() const { return FImageInactiveResID; }
    // Loads the named picture resource as the active picture; the button takes its size and
    // keeps its right edge where it was. A button then wider than 200 pixels insets its caption
    // by MarginLeft and MarginRight (when either is positive).
    void SetImageActiveResID(const QString &name);
    // Loads the named picture resource as the inactive picture; an empty name with an active
    // name set takes the active name, and then keeps following the active name.
    void SetImageInactiveResID(const QString &name);

    int MarginLeft() const { return FMarginLeft; }
    int MarginRight() const { return FMarginRight; }
    // Caption insets of a button wider than 200 pixels; applied at once.
    void SetMarginLeft(int margin);
    void SetMarginRight(int margin);

    // The caption's font; the button then no longer follows its parent's font.
    void SetButtonFont(const QFont &font);
    // The caption's colour (white unless set).
    void SetCaptionColor(const QColor &color);

    // Whether the mouse is over the button.
    bool Active() const { return FActive; }
    QLabel *CaptionLabel() const { return lblCaption; }
    QLabel *ImageLabel() const { return Image; }

    // Raises Click as a click with the mouse would (only when enabled).
    void PerformClick();

    QSize sizeHint() const override;

Q_SIGNALS:
    void Click(qv::TImageButton *sender);
    void MouseEnter(qv::TImageButton *sender);
    void MouseLeave(qv::TImageButton *sender);
    void MouseMove(qv::TImageButton *sender, Qt::KeyboardModifiers shift, int x, int y);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void UserClick() override { PerformClick(); }

private:
    void ShowPicture(const QPixmap &picture);
    void UpdateCursor();
    void LayOutCaption();
    void LoadInactive(const QString &name);

    QString FCaption;
    bool FEnabled = true;
    QPixmap FImageActive;
    QPixmap FImageInactive;
    QLabel *Image;      // owned child
    QLabel *lblCaption; // owned child
    bool FActive = false;
    QString FImageActiveResID;
    QString FImageInactiveResID;
    qint32 FMarginLeft = 0;
    qint32 FMarginRight = 0;
    bool FOwnFont = false;
    bool FInactiveFollowsActive = false; // the inactive name was taken from the active one
};

} // namespace qv
