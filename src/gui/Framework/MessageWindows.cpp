/*
 * Draws the picture-based message dialogs and runs them for the rest of the program. MessageForm
 * picks one of two windows that are kept for reuse, puts the text in it, blocks in ShowModal until
 * it is hidden, and turns the outcome into a result code. The labels let the mouse through to the
 * buttons and windows beneath: a button reports Hovered, and the window that registered it through
 * AddButton moves the highlight to it. The windows are Qt widgets, so all of this needs a living
 * application object and its GUI thread.
 */
#include "gui/Framework/MessageWindows.h"

#include "core/Common/LangText.h"
#include "gui/Framework/Pictures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

namespace qv {

namespace {

// The highlighted picture: the normal one, lighter.
QPixmap Lighter(const QPixmap &picture)
{
    // A painter cannot be opened on a null pixmap, so a missing picture is handed back as it is.
    if (picture.isNull())
        return picture;
    // Painting on the copy detaches it from the shared pixel data, so the caller's normal picture
    // keeps its colours.
    QPixmap result = picture;
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // SourceAtop keeps the picture's own alpha, so transparent corners stay transparent instead of
    // turning into a pale box. White at alpha 60 moves each opaque channel 60/255 of the way to
    // 255: a value of 100 becomes about 136.
    painter.fillRect(result.rect(), QColor(255, 255, 255, 60));
    return result;
}

// A label that takes no mouse events: they go to the widget beneath it, which is how a button or
// window sees moves and presses over its own pictures and text.
QLabel *PassiveLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

constexpr int kWindowWidth = 350;
constexpr int kWindowHeight = 230;
// Serves both as the top of the message label and as the lower end of the strip that moves the
// window.
constexpr int kInfoTop = 58;
constexpr int kCloseLeft = 325;

} // namespace

// --- TDialogButton -------------------------------------------------------------------------

TDialogButton::TDialogButton(const QString &pictureName, QWidget *parent)
    : TButtonBase(parent)
    , FNormal(PassiveLabel(this))
    , FHighlighted(PassiveLabel(this))
    , FCaption(PassiveLabel(this))
{
    const QPixmap picture = PngResource(pictureName);
    // The size used when the picture is missing; the button then has a caption but no pictures.
    QSize size(120, 20);
    if (!picture.isNull()) {
        // Size in layout units, not raw pixels: a 240 x 40 picture with a device pixel ratio of 2
        // gives a 120 x 20 button.
        size = picture.deviceIndependentSize().toSize();
        FNormal->setPixmap(picture);
        FHighlighted->setPixmap(Lighter(picture));
    }
    resize(size);
    // The highlighted picture takes the normal picture's bounds.
    FNormal->setGeometry(rect());
    FHighlighted->setGeometry(FNormal->geometry());
    FHighlighted->hide();
    FCaption->setGeometry(rect());
    FCaption->setAlignment(Qt::AlignCenter);
    QPalette pal = FCaption->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    FCaption->setPalette(pal);
    FCaption->setFont(UIFont(13, true));
    SetFocusCaption(FCaption);
    // Without tracking, moves arrive only while a mouse button is held down, and Hovered would not
    // be raised by plain hovering.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TDialogButton::SetCaption(const QString &caption)
{
    FCaption->setText(caption);
    setAccessibleName(caption);
}

QString TDialogButton::Caption() const { return FCaption->text(); }

// Asks isHidden, not isVisible, because isVisible is also false while the window itself is not
// shown.
bool TDialogButton::Highlighted() const { return !FHighlighted->isHidden(); }

void TDialogButton::SetHighlighted(bool highlighted)
{
    // Exactly one of the two pictures is left unhidden, and the caption is raised so that it stays
    // above whichever that is.
    FHighlighted->setVisible(highlighted);
    FNormal->setVisible(!highlighted);
    FCaption->raise();
}

void TDialogButton::mouseMoveEvent(QMouseEvent *event)
{
    Q_EMIT Hovered(this);
    TButtonBase::mouseMoveEvent(event);
}

// --- TMessageWindow ------------------------------------------------------------------------

TMessageWindow::TMessageWindow(const QString &backgroundName)
{
    setFixedSize(kWindowWidth, kWindowHeight);
    setWindowTitle(ProductName());
    // Needed for mouseMoveEvent to run without a pressed button; the highlight is cleared there
    // when the mouse moves on from a button to the bare window.
    setMouseTracking(true);

    // Created first, so the labels and buttons made later are stacked above it.
    auto *background = PassiveLabel(this);
    background->setGeometry(rect());
    LoadPngResource(background, backgroundName);

    lblTitle = PassiveLabel(this);
    lblTitle->setGeometry(16, 9, 290, 22);
    lblTitle->setFont(UIFont(14, true));
    QPalette white = lblTitle->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    lblTitle->setPalette(white);

    lblMessage = PassiveLabel(this);
    lblMessage->setGeometry(28, kInfoTop, 300, 80);
    lblMessage->setWordWrap(true);
    // Keeps texts literal: a label left to detect the format could take angle brackets in a
    // message for markup.
    lblMessage->setTextFormat(Qt::PlainText);

    btnClose = PassiveLabel(this);
    btnClose->setGeometry(kCloseLeft, 7, 18, 18);
    LoadPngResource(btnClose, QStringLiteral("ButtonTopClose"));
    btnClose->setToolTip(
        ReadLangText(QStringLiteral("Buttons"), QStringLiteral("Close"), QStringLiteral("Close")));
    btnClose->setCursor(Qt::PointingHandCursor);
}

// Enters a button into the window's highlighting, which leaves at most one registered button
// highlighted. The button must live as long as the window, as FButtons holds a plain pointer; the
// callers here make it a child of the window.
void TMessageWindow::AddButton(TDialogButton *button)
{
    FButtons.append(button);
    connect(button, &TDialogButton::Hovered, this, [this](TDialogButton *sender) {
        // Moves repeat while the mouse stays on one button; leaving early avoids hiding and
        // showing its pictures each time.
        if (sender->Highlighted())
            return;
        ResetButtons();
        sender->SetHighlighted(true);
    });
}

void TMessageWindow::ResetButtons()
{
    for (TDialogButton *button : std::as_const(FButtons))
        button->SetHighlighted(false);
}

bool TMessageWindow::IsCaptionPoint(const QPoint &pos) const
{
    // The strip is y below 58 and x below 317, ending 8 pixels before the close picture, so a
    // press on that picture does not count as one on the strip.
    return pos.y() < kInfoTop && pos.x() < kCloseLeft - 8;
}

void TMessageWindow::mouseMoveEvent(QMouseEvent *event)
{
    ResetButtons();
    TFormParent::mouseMoveEvent(event);
}

void TMessageWindow::mousePressEvent(QMouseEvent *event)
{
    // The close picture is a passive label and gets no presses itself, so the window tests its
    // rectangle. A hit returns before the base class sees the press.
    if (event->button() == Qt::LeftButton && btnClose->geometry().contains(event->position().toPoint())) {
        event->accept();
        btnCloseClick();
        return;
    }
    TFormParent::mousePressEvent(event);
}

// --- TInformationWindow --------------------------------------------------------------------

TInformationWindow::TInformationWindow()
    : TMessageWindow(QStringLiteral("Form350x230"))
{
    lblTitle->setText(ReadLangText(QStringLiteral("Messages"), QStringLiteral("Information"),
                                   QStringLiteral("Information")));
    lblMessage->setAlignment(Qt::AlignCenter);
    btnOk = new TDialogButton(QStringLiteral("Button120x20"), this);
    btnOk->move(112, 170);
    btnOk->SetCaption(ReadLangText(QStringLiteral("Buttons"), QStringLiteral("OK"), QStringLiteral("OK")));
    AddButton(btnOk);
    connect(btnOk, &TDialogButton::Click, this, [this] { CloseModal(mrOk); });
    // Focus given to the window goes on to OK.
    setFocusProxy(btnOk);
}

void TInformationWindow::btnCloseClick() { CloseModal(mrOk); }

// --- TConfirmationWindow -------------------------------------------------------------------

TConfirmationWindow::TConfirmationWindow()
    : TMessageWindow(QStringLiteral("Form3"))
{
    lblTitle->setText(ReadLangText(QStringLiteral("Messages"), QStringLiteral("Confirmation"),
                                   QStringLiteral("Confirmation")));
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    btnYes = new TDialogButton(QStringLiteral("BtnYes"), this);
    btnYes->move(40, 170);
    btnYes->SetCaption(ReadLangText(QStringLiteral("Buttons"), QStringLiteral("Yes"), QStringLiteral("Yes")));
    btnCancel = new TDialogButton(QStringLiteral("BtnNo"), this);
    btnCancel->move(192, 170);
    btnCancel->SetCaption(
        ReadLangText(QStringLiteral("Buttons"), QStringLiteral("Cancel"), QStringLiteral("Cancel")));
    AddButton(btnYes);
    AddButton(btnCancel);
    connect(btnYes, &TDialogButton::Click, this, [this] {
        // Set before closing because MessageForm takes the reply from Answer once ShowModal
        // returns.
        Answer = 1;
        CloseModal(mrYes);
    });
    // Answer needs no change here: showEvent has already set it to 2.
    connect(btnCancel, &TDialogButton::Click, this, [this] { CloseModal(mrNo); });
    // Enter on an unfocused window must not destroy anything: the safe answer has the focus.
    setFocusProxy(btnCancel);
}

// The window is reused, so each showing starts afresh. Without the reset, a Yes from an earlier
// question would still stand when the next one is closed with Escape, and focus could remain on
// Yes.
void TConfirmationWindow::showEvent(QShowEvent *event)
{
    ResetButtons();
    Answer = 2;
    TMessageWindow::showEvent(event);
    btnCancel->setFocus();
}

void TConfirmationWindow::btnCloseClick() { CloseModal(mrNo); }

// --- the shared windows --------------------------------------------------------------------

namespace {
// Returned by reference so that CreateMessageWindows can fill the pointer and
// DestroyMessageWindows can empty it. A window still held here at exit would be deleted with the
// other statics, after an application object local to main.
std::unique_ptr<TInformationWindow> &InformationWindowInstance()
{
    static std::unique_ptr<TInformationWindow> form;
    return form;
}
std::unique_ptr<TConfirmationWindow> &ConfirmationWindowInstance()
{
    static std::unique_ptr<TConfirmationWindow> form;
    return form;
}
} // namespace

// Can be called repeatedly: a window that exists is kept, and only an absent one is made.
void CreateMessageWindows()
{
    if (!InformationWindowInstance())
        InformationWindowInstance() = std::make_unique<TInformationWindow>();
    if (!ConfirmationWindowInstance())
        ConfirmationWindowInstance() = std::make_unique<TConfirmationWindow>();
}

void DestroyMessageWindows()
{
    InformationWindowInstance().reset();
    ConfirmationWindowInstance().reset();
}

// Asking for either window creates both if needed, even after DestroyMessageWindows. The pointer
// stays owned here, so callers must not delete it.
TInformationWindow *InformationWindow()
{
    CreateMessageWindows();
    return InformationWindowInstance().get();
}

TConfirmationWindow *ConfirmationWindow()
{
    CreateMessageWindows();
    return ConfirmationWindowInstance().get();
}

int MessageForm(const QString &text, int kind)
{
    switch (kind) {
    case kMessageInform: {
        TInformationWindow *form = InformationWindow();
        form->lblMessage->setText(text);
        form->ShowModal();
        // The result is mrOk however the window was closed, Escape included.
        return mrOk;
    }
    case kMessageAsk: {
        TConfirmationWindow *form = ConfirmationWindow();
        form->lblMessage->setText(text);
        form->ShowModal();
        // ShowModal's own result is not used: Escape gives mrCancel there, but Answer is still 2,
        // so the caller gets mrNo.
        return form->Answer == 1 ? mrYes : mrNo;
    }
    default:
        throw EMessageFormKind();
    }
}

// Puts the count in place of NN in the first sentence; with 3 files the English text begins "You
// have selected 3 file(s) for shredding." The three sentences are separated by line breaks, and
// closing the window without Yes counts as a refusal.
bool ConfirmShredding(int files)
{
    const QString question =
        ReadLangText("Panel3", "Confirmation1a", "You have selected NN file(s) for shredding.")
            .replace(QLatin1String("NN"), QString::number(files)) +
        QLatin1Char('\n') +
        ReadLangText("Panel3", "Confirmation1b", "Once files are shredded they cannot be recovered.") +
        QLatin1Char('\n') + ReadLangText("Panel3", "Confirmation1c", "Do you wish to continue?");
    return MessageForm(question, kMessageAsk) == mrYes;
}

void SayShredded(int files)
{
    MessageForm(QString::number(files) + QLatin1Char(' ') +
                    ReadLangText("Panel3", "FilesShreded", "file(s) have been shredded!"),
                kMessageInform);
}

} // namespace qv
