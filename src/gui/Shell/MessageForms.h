#pragma once
// The two shared message windows, Information (an OK button) and Confirmation (Yes and Cancel),
// and MessageForm, through which every window tells the user something or asks.

#include "gui/Shell/FormParent.h"

#include <stdexcept>

class QLabel;

namespace qv {

// A picture button of the dialogs: a normal and a highlighted picture at the same place (the
// highlighted one hidden until the mouse is over the button) with a caption over them.
class TDialogButton : public QWidget {
    Q_OBJECT
public:
    // Both pictures come from the named resource; the highlighted one is drawn lighter.
    TDialogButton(const QString &pictureName, QWidget *parent);
    void SetCaption(const QString &caption);
    QString Caption() const;
    bool Highlighted() const;
    void SetHighlighted(bool highlighted);
    QLabel *NormalPicture() const { return FNormal; }
    QLabel *HighlightedPicture() const { return FHighlighted; }

Q_SIGNALS:
    void Click();
    // The mouse moved over the pictures or the caption.
    void Hovered(qv::TDialogButton *sender);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QLabel *FNormal;      // e.g. Button1A
    QLabel *FHighlighted; // e.g. Button1B
    QLabel *FCaption;
    bool FPressed = false;
};

// What the dialogs share: the background picture, the white title at the top left, the close
// picture, the message, the top strip that moves the window and the button highlighting.
class TMessageWindow : public TFormParent {
    Q_OBJECT
public:
    QLabel *ActionLabel = nullptr; // title
    QLabel *InfoLabel = nullptr;   // the message, 300 x 80 at (28, 58)
    QLabel *TopButton = nullptr;   // close picture at (325, 7)

protected:
    TMessageWindow(const QString &backgroundName);
    // Puts every button back to its normal picture.
    void ResetButtons();
    void AddButton(TDialogButton *button);
    bool IsCaptionPoint(const QPoint &pos) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // The close picture was clicked.
    virtual void TopButtonClick() = 0;

private:
    QList<TDialogButton *> FButtons;
};

// Information: the message and an OK button.
class TForm3a : public TMessageWindow {
    Q_OBJECT
public:
    TForm3a();
    TDialogButton *OkButton = nullptr;

protected:
    void TopButtonClick() override;
};

// Confirmation: the message, Yes and Cancel. Answer is 1 after Yes, 2 otherwise.
class TForm3b : public TMessageWindow {
    Q_OBJECT
public:
    TForm3b();
    quint8 Answer = 2;
    TDialogButton *YesButton = nullptr;
    TDialogButton *CancelButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void TopButtonClick() override;
};

// The two windows, created by CreateMessageForms (at start, after the main window) or on first
// use, and kept until DestroyMessageForms, which the program calls before its application
// object goes.
void CreateMessageForms();
void DestroyMessageForms();
TForm3a *Form3a();
TForm3b *Form3b();

// The error MessageForm raises for a kind it does not know.
class EMessageFormKind : public std::logic_error {
public:
    EMessageFormKind()
        : std::logic_error("ShowFormQuestion")
    {
    }
};

// Kind 0: shows Text in the Information window and returns 1 (mrOk) once it is closed.
// Kind 4: shows Text in the Confirmation window and returns 6 (mrYes) for Yes, 7 (mrNo)
// otherwise. Any other kind raises EMessageFormKind. Both are modal.
int MessageForm(const QString &text, int kind);

inline constexpr int kMessageInform = 0;
inline constexpr int kMessageAsk = 4;

} // namespace qv
