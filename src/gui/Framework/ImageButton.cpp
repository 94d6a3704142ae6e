/*
 * Draws a push button from two pictures and a caption label, and turns clicks into the Click
 * signal. Mouse entry and exit set FActive; that flag, FEnabled and the two pixmaps decide what
 * the Image label shows. Pictures come as pixmaps or by resource name; a loaded active picture
 * sets the button's size, and a resize lays out both labels again. FEnabled is the button's own
 * flag, not QWidget's, so a disabled button still receives mouse events and tracks the pointer.
 */
#include "gui/Framework/ImageButton.h"

#include "gui/Framework/Pictures.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>

namespace qv {

namespace {
constexpr int kWideButton = 200; // wider buttons inset their caption by the margins
constexpr qreal kDisabledOpacity = 0.45;
} // namespace

TImageButton::TImageButton(QWidget *owner)
    : TButtonBase(owner), Image(new QLabel(this)), lblCaption(new QLabel(this))
{
    // The two children only draw; the button itself receives every mouse event, so moving
    // between the picture and the caption is not a leave and an enter.
    Image->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image->setAlignment(Qt::AlignCenter);
    Image->setAttribute(Qt::WA_TranslucentBackground);
    lblCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblCaption->setAlignment(Qt::AlignCenter);
    lblCaption->setWordWrap(true);
    lblCaption->hide();
    SetFocusCaption(lblCaption);
    SetCaptionColor(Qt::white);
    setMouseTracking(true);
    // Tab reaches the button but a mouse click does not move the focus to it, unlike the dialogs'
    // StrongFocus buttons.
    setFocusPolicy(Qt::TabFocus);
    resize(75, 25);
    UpdateCursor();
    // Nothing is named yet, so this loads nothing; kept so a subclass naming pictures in its
    // constructor gets them.
    SetImageActiveResID(FImageActiveResID);
    SetImageInactiveResID(FImageInactiveResID);
}

TImageButton::~TImageButton() = default;

QSize TImageButton::sizeHint() const
{
    // The present size, normally that of the active picture, is what a layout gets as the
    // preferred size.
    return size();
}

void TImageButton::SetCaption(const QString &caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    if (!caption.isEmpty()) {
        lblCaption->setText(caption);
        lblCaption->show();
        // Keeps the text above the picture, which covers the whole button.
        lblCaption->raise();
    }
    setAccessibleName(caption);
}

void TImageButton::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    if (!enabled) {
        // The inactive picture is shown even with the mouse over the button; FActive is left
        // alone, so enabling it again can bring the active picture back without a new enter event.
        ShowPicture(FImageInactive);
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(kDisabledOpacity);
        setGraphicsEffect(effect); // takes ownership, replacing any earlier one
    } else {
        setGraphicsEffect(nullptr);
        if (FActive)
            ShowPicture(FImageActive.isNull() ? FImageInactive : FImageActive);
    }
    // Switches the label to the Disabled colour group, where SetCaptionColor put the greyed
    // colour.
    lblCaption->setEnabled(enabled);
    setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
    UpdateCursor();
}

void TImageButton::UpdateCursor()
{
    const QCursor cursor(FEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setCursor(cursor);
    Image->setCursor(cursor);
    lblCaption->setCursor(cursor);
}

void TImageButton::ShowPicture(const QPixmap &picture)
{
    Image->setPixmap(picture);
}

void TImageButton::SetImageActive(const QPixmap &picture)
{
    FImageActive = picture;
    if (!picture.isNull())
        resize(picture.deviceIndependentSize().toSize());
    if (FActive && FEnabled)
        ShowPicture(FImageActive);
}

void TImageButton::SetImageInactive(const QPixmap &picture)
{
    FImageInactive = picture;
    // The inactive picture also stands in under the mouse while there is no active one.
    if (!(FActive && FEnabled) || FImageActive.isNull())
        ShowPicture(FImageInactive);
}

void TImageButton::SetImageActiveResID(const QString &name)
{
    if (name == FImageActiveResID)
        return;
    // Stored before loading, so the same name given again returns early and loads nothing.
    FImageActiveResID = name;
    if (name.isEmpty())
        return;
    const QPixmap picture = PngResource(name);
    if (picture.isNull())
        return;
    const QSize pictureSize = picture.deviceIndependentSize().toSize();
    // Keep the right edge where it was.
    if (pictureSize.width() != width())
        move(x() + width() - pictureSize.width(), y());
    FImageActive = picture;
    resize(pictureSize);
    if (FActive && FEnabled)
        ShowPicture(FImageActive);
    // A button names one picture for both states: an inactive name that was never given (or
    // was taken from an earlier active name) follows the active one.
    if (FImageInactiveResID.isEmpty() || FInactiveFollowsActive)
        SetImageInactiveResID(QString());
    LayOutCaption();
}

void TImageButton::SetImageInactiveResID(const QString &name)
{
    // True only when the active name is borrowed. With active name A and no inactive name both are
    // A; naming B as active then moves both to B, until an inactive name of its own clears the
    // flag.
    FInactiveFollowsActive = name.isEmpty() && !FImageActiveResID.isEmpty();
    LoadInactive(FInactiveFollowsActive ? FImageActiveResID : name);
}

void TImageButton::LoadInactive(const QString &name)
{
    if (name == FImageInactiveResID)
        return;
    FImageInactiveResID = name;
    if (name.isEmpty())
        return;
    const QPixmap picture = PngResource(name);
    if (!picture.isNull())
        SetImageInactive(picture);
}

void TImageButton::SetMarginLeft(int margin)
{
    FMarginLeft = margin;
    LayOutCaption();
}

void TImageButton::SetMarginRight(int margin)
{
    FMarginRight = margin;
    LayOutCaption();
}

void TImageButton::LayOutCaption()
{
    QRect area = rect();
    // Exactly 200 pixels still counts as narrow. At 240 wide with margins 30 and 10 the caption
    // starts at 30 and is 200 wide; the picture keeps the full area.
    if (width() > kWideButton && (FMarginLeft > 0 || FMarginRight > 0))
        area.adjust(FMarginLeft, 0, -FMarginRight, 0);
    lblCaption->setGeometry(area);
    Image->setGeometry(rect());
}

void TImageButton::resizeEvent(QResizeEvent *event)
{
    TButtonBase::resizeEvent(event);
    LayOutCaption();
}

void TImageButton::SetButtonFont(const QFont &font)
{
    // Set before setFont, whose change event reaches changeEvent while the flag is already needed
    // there.
    FOwnFont = true;
    setFont(font);
    lblCaption->setFont(font);
}

void TImageButton::SetCaptionColor(const QColor &color)
{
    QPalette pal = lblCaption->palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, color);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, color);
    QColor greyed = color;
    // Replaces the colour's own alpha: 150 of 255 leaves the caption about 59% opaque.
    greyed.setAlpha(150);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, greyed);
    lblCaption->setPalette(pal);
}

void TImageButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange && FOwnFont)
        lblCaption->setFont(font());
    TButtonBase::changeEvent(event);
}

void TImageButton::enterEvent(QEnterEvent *event)
{
    TButtonBase::enterEvent(event);
    // FActive is set below even for a disabled button, which SetEnabled relies on when the button
    // is enabled under the mouse.
    if (FEnabled && !FImageActive.isNull())
        ShowPicture(FImageActive);
    FActive = true;
    Q_EMIT MouseEnter(this);
}

void TImageButton::leaveEvent(QEvent *event)
{
    TButtonBase::leaveEvent(event);
    ShowPicture(FImageInactive);
    FActive = false;
    // A press does not outlive the pointer's stay: once it has left, a later release is no click.
    CancelPress();
    Q_EMIT MouseLeave(this);
}

void TImageButton::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    Q_EMIT MouseMove(this, event->modifiers(), p.x(), p.y());
    TButtonBase::mouseMoveEvent(event);
}

void TImageButton::PerformClick()
{
    // Mouse and keyboard clicks come here too, through UserClick, so this one test covers them as
    // well as calls from code.
    if (FEnabled)
        Q_EMIT Click(this);
}

} // namespace qv
