#pragma once
// What the program's picture buttons share (TImageButton and the dialogs' TDialogButton): a
// left-button press released over the button, or Space, Return or Enter while it has the focus,
// is a click; the button with the focus underlines its caption.

#include <QWidget>

class QLabel;

namespace qv {

class TButtonBase : public QWidget {
    Q_OBJECT
protected:
    explicit TButtonBase(QWidget *parent);

    // The label underlined while the button has the focus.
    void SetFocusCaption(QLabel *caption) { FFocusCaption = caption; }
    // Forgets a press, so the next release is no click.
    void CancelPress() { FPressed = false; }
    // A click with the mouse or the keyboard.
    virtual void UserClick() = 0;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void UnderlineCaption(bool underline);

    QLabel *FFocusCaption = nullptr;
    bool FPressed = false;
};

} // namespace qv
