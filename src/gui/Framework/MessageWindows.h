#pragma once
// The two shared message windows, Information (an OK button) and Confirmation (Yes and Cancel),
// and MessageForm, through which every window tells the user something or asks.

#include "gui/Framework/ButtonBase.h"
#include "gui/Framework/FormParent.h"

#include <stdexcept>

class QLabel;

namespace qv {

// A picture button of the dialogs: a normal and a highlighted picture at the same place (the
// highlighted one hidden until the mouse is over the button) with a caption over them.
class TDialogButton : public TButtonBase {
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
    void UserClick() override { Q_EMIT Click(); }

private:
    QLabel *FNormal;
    QLabel *FHighlighted;
    QLabel *FCaption;
};

// What the dialogs share: the background picture, the white title at the top left, the close
// picture, the message, the top strip that moves the window and the button highlighting.
class TMessageWindow : public TFormParent {
    Q_OBJECT
public:
    QLabel *lblTitle = nullptr;
    QLabel *lblMessage = nullptr; // 300 x 80 at (28, 58)
    QLabel *btnClose = nullptr;   // a picture at (325, 7)

protected:
    TMessageWindow(const QString &backgroundName);
    // Puts every button back to its normal picture.
    void ResetButtons();
    void AddButton(TDialogButton *button);
    bool IsCaptionPoint(const QPoint &pos) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // btnClose was clicked.
    virtual void btnCloseClick() = 0;

private:
    QList<TDialogButton *> FButtons;
};

// The Information window: the message and an OK button.
class TInformationWindow : public TMessageWindow {
    Q_OBJECT
public:
    TInformationWindow();
    TDialogButton *btnOk = nullptr;

protected:
    void btnCloseClick() override;
};

// The Confirmation window: the message, Yes and Cancel. Answer is 1 after Yes, 2 otherwise.
class TConfirmationWindow : public TMessageWindow {
    Q_OBJECT
public:
    TConfirmationWindow();
    quint8 Answer = 2;
    TDialogButton *btnYes = nullptr;
    TDialogButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void btnCloseClick() override;
};

// The two windows, created by CreateMessageWindows (at start, after the main window) or on first
// use, and kept until DestroyMessageWindows, which the program calls before its application
// object goes.
void CreateMessageWindows();
void DestroyMessageWindows();
TInformationWindow *InformationWindow();
TConfirmationWindow *ConfirmationWindow();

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

// The question before files are shredded (they cannot be recovered): true when the user says Yes.
bool ConfirmShredding(int files);
// Says that the files were shredded.
void SayShredded(int files);

inline constexpr int kMessageInform = 0;
inline constexpr int kMessageAsk = 4;

} // namespace qv
