/*
 * Builds the two shared modal dialogs and the picture buttons on them. A TDialogButton turns a
 * mouse click or a key into Click, the form's handler ends the modal run with CloseModal, and
 * MessageForm gives its caller mrOk, mrYes or mrNo. Both forms are made once and reused, so
 * whatever one showing leaves behind, such as Answer or the focus, has to be set again for the
 * next. Widget positions are fixed pixels that match a window of constant size.
 */
#include "gui/Shell/MessageForms.h"

#include "core/Common/LangText.h"
#include "gui/Shell/Pictures.h"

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
    QPixmap result = picture;
    QPainter painter(&result);
    // SourceAtop keeps the picture's own alpha, so transparent corners stay transparent. White at
    // alpha 60 of 255 moves each channel about 24% of the way to white: 100 in an opaque pixel
    // becomes about 136.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(result.rect(), QColor(255, 255, 255, 60));
    return result;
}

// Mouse events pass through the label to its parent, so the button or window that owns it does the
// hit testing in its own coordinates.
QLabel *PassiveLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

constexpr int kWindowWidth = 350;
constexpr int kWindowHeight = 230;
// Used twice: the top of the message and the lower end of the strip that drags the window.
constexpr int kInfoTop = 58;
constexpr int kCloseLeft = 325;

} // namespace

// --- TDialogButton -------------------------------------------------------------------------

TDialogButton::TDialogButton(const QString &pictureName, QWidget *parent)
    : QWidget(parent)
    , FNormal(PassiveLabel(this))
    , FHighlighted(PassiveLabel(this))
    , FCaption(PassiveLabel(this))
{
    const QPixmap picture = PngResource(pictureName);
    // This size is kept when the picture is missing, so the button can still be clicked and shows
    // its caption. Otherwise the size is in logical pixels: a 240 x 40 picture with a device pixel
    // ratio of 2 gives 120 x 20.
    QSize size(120, 20);
    if (!picture.isNull()) {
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
    // Without tracking, move events would come only while a mouse button is held, and Hovered
    // would not be emitted for plain movement.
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

// Asks for the label's own hidden flag rather than isVisible(), which would be false for both
// pictures while the window itself is not shown.
bool TDialogButton::Highlighted() const { return !FHighlighted->isHidden(); }

void TDialogButton::SetHighlighted(bool highlighted)
{
    FHighlighted->setVisible(highlighted);
    FNormal->setVisible(!highlighted);
    FCaption->raise();
}

void TDialogButton::mouseMoveEvent(QMouseEvent *event)
{
    Q_EMIT Hovered(this);
    QWidget::mouseMoveEvent(event);
}

void TDialogButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        FPressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// A click needs press and release on the same button: letting go outside the bounds clears
// FPressed without emitting Click. The state is settled before Click goes out, because the handler
// closes the form.
void TDialogButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && FPressed) {
        FPressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint()))
            Q_EMIT Click();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TDialogButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        Q_EMIT Click();
        return;
    default:
        // The base class ignores the key, which lets it travel on to the parent window.
        QWidget::keyPressEvent(event);
    }
}

// Keyboard focus is shown by underlining the caption; focusOutEvent takes the line away again.
void TDialogButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    QFont f = FCaption->font();
    f.setUnderline(true);
    FCaption->setFont(f);
}

void TDialogButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    QFont f = FCaption->font();
    f.setUnderline(false);
    FCaption->setFont(f);
}

// --- TMessageWindow ------------------------------------------------------------------------

TMessageWindow::TMessageWindow(const QString &backgroundName)
{
    setFixedSize(kWindowWidth, kWindowHeight);
    setWindowTitle(ProductName());
    setMouseTracking(true);

    // Created before the other children, because siblings stack in order of creation and the
    // background must lie beneath them.
    auto *background = PassiveLabel(this);
    background->setGeometry(rect());
    LoadPngResource(background, backgroundName);

    ActionLabel = PassiveLabel(this);
    ActionLabel->setGeometry(16, 9, 290, 22);
    ActionLabel->setFont(UIFont(14, true));
    QPalette white = ActionLabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    ActionLabel->setPalette(white);

    InfoLabel = PassiveLabel(this);
    InfoLabel->setGeometry(28, kInfoTop, 300, 80);
    InfoLabel->setWordWrap(true);
    // Message text is shown literally, so a file name containing something like <b> is not read as
    // markup.
    InfoLabel->setTextFormat(Qt::PlainText);

    TopButton = PassiveLabel(this);
    TopButton->setGeometry(kCloseLeft, 7, 18, 18);
    LoadPngResource(TopButton, QStringLiteral("ButtonTopClose"));
    TopButton->setToolTip(ReadLangText(QStringLiteral("Buttons"), QStringLiteral("Close"), QStringLiteral("Close")));
    TopButton->setCursor(Qt::PointingHandCursor);
}

// The list only refers to the buttons; they belong to the window as its child widgets. A button
// that is already lit is left alone, which avoids switching the pictures at every mouse move.
void TMessageWindow::AddButton(TDialogButton *button)
{
    FButtons.append(button);
    connect(button, &TDialogButton::Hovered, this, [this](TDialogButton *sender) {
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
    // With the constants above, x must be under 317 and y under 58: (316, 57) drags the window,
    // (317, 57) does not. The 8 pixels keep a margin beside the close picture.
    return pos.y() < kInfoTop && pos.x() < kCloseLeft - 8;
}

void TMessageWindow::mouseMoveEvent(QMouseEvent *event)
{
    ResetButtons();
    TFormParent::mouseMoveEvent(event);
}

void TMessageWindow::mousePressEvent(QMouseEvent *event)
{
    // The close picture lets the mouse through, so its click arrives here and is tested before the
    // base class sees the press. It acts on the press, not on the release.
    if (event->button() == Qt::LeftButton && TopButton->geometry().contains(event->position().toPoint())) {
        event->accept();
        TopButtonClick();
        return;
    }
    TFormParent::mousePressEvent(event);
}

// --- TForm3a -------------------------------------------------------------------------------

TForm3a::TForm3a()
    : TMessageWindow(QStringLiteral("Form350x230"))
{
    ActionLabel->setText(ReadLangText(QStringLiteral("Messages"), QStringLiteral("Information"), QStringLiteral("Information")));
    InfoLabel->setAlignment(Qt::AlignCenter);
    OkButton = new TDialogButton(QStringLiteral("Button120x20"), this);
    OkButton->move(112, 170);
    OkButton->SetCaption(ReadLangText(QStringLiteral("Buttons"), QStringLiteral("OK"), QStringLiteral("OK")));
    AddButton(OkButton);
    connect(OkButton, &TDialogButton::Click, this, [this] { CloseModal(mrOk); });
    setFocusProxy(OkButton);
}

void TForm3a::TopButtonClick() { CloseModal(mrOk); }

// --- TForm3b -------------------------------------------------------------------------------

TForm3b::TForm3b()
    : TMessageWindow(QStringLiteral("Form3"))
{
    ActionLabel->setText(ReadLangText(QStringLiteral("Messages"), QStringLiteral("Confirmation"), QStringLiteral("Confirmation")));
    InfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    YesButton = new TDialogButton(QStringLiteral("BtnYes"), this);
    YesButton->move(40, 170);
    YesButton->SetCaption(ReadLangText(QStringLiteral("Buttons"), QStringLiteral("Yes"), QStringLiteral("Yes")));
    CancelButton = new TDialogButton(QStringLiteral("BtnNo"), this);
    CancelButton->move(192, 170);
    CancelButton->SetCaption(ReadLangText(QStringLiteral("Buttons"), QStringLiteral("Cancel"), QStringLiteral("Cancel")));
    AddButton(YesButton);
    AddButton(CancelButton);
    connect(YesButton, &TDialogButton::Click, this, [this] {
        // Must come before CloseModal, since MessageForm reads Answer once ShowModal has returned.
        Answer = 1;
        CloseModal(mrYes);
    });
    connect(CancelButton, &TDialogButton::Click, this, [this] { CloseModal(mrNo); });
    // Enter on an unfocused window must not destroy anything: the safe answer has the focus.
    setFocusProxy(CancelButton);
}

// Without the reset, a Yes from an earlier showing would leave Answer at 1, and Cancel would then
// be reported as mrYes. The focus is put back on Cancel for the same reason.
void TForm3b::showEvent(QShowEvent *event)
{
    ResetButtons();
    Answer = 2;
    TMessageWindow::showEvent(event);
    CancelButton->setFocus();
}

void TForm3b::TopButtonClick() { CloseModal(mrNo); }

// --- the shared windows --------------------------------------------------------------------

namespace {
std::unique_ptr<TForm3a> &Form3aInstance()
{
    static std::unique_ptr<TForm3a> form;
    return form;
}
std::unique_ptr<TForm3b> &Form3bInstance()
{
    static std::unique_ptr<TForm3b> form;
    return form;
}
} // namespace

void CreateMessageForms()
{
    if (!Form3aInstance())
        Form3aInstance() = std::make_unique<TForm3a>();
    if (!Form3bInstance())
        Form3bInstance() = std::make_unique<TForm3b>();
}

// Widgets must be gone before the QApplication is, and static pointers would otherwise hold them
// until exit. Calling this twice does no harm, but a later Form3a() or Form3b() creates both
// windows again.
void DestroyMessageForms()
{
    Form3aInstance().reset();
    Form3bInstance().reset();
}

TForm3a *Form3a()
{
    CreateMessageForms();
    return Form3aInstance().get();
}

TForm3b *Form3b()
{
    CreateMessageForms();
    return Form3bInstance().get();
}

int MessageForm(const QString &text, int kind)
{
    switch (kind) {
    case kMessageInform: {
        TForm3a *form = Form3a();
        form->InfoLabel->setText(text);
        form->ShowModal();
        return mrOk;
    }
    case kMessageAsk: {
        TForm3b *form = Form3b();
        form->InfoLabel->setText(text);
        form->ShowModal();
        // The answer comes from Answer, not from ShowModal's result: Cancel and the close picture
        // leave it at 2, which gives mrNo.
        return form->Answer == 1 ? mrYes : mrNo;
    }
    default:
        throw EMessageFormKind();
    }
}

} // namespace qv
