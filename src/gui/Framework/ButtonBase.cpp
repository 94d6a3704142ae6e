/*
 * Turns mouse and key input into a single UserClick call and shows the keyboard focus by
 * underlining a caption label. A mouse click takes two events, linked by FPressed, while a key
 * acts as soon as it is pressed.
 */
#include "gui/Framework/ButtonBase.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace qv {

TButtonBase::TButtonBase(QWidget *parent) : QWidget(parent) {}

void TButtonBase::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        FPressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TButtonBase::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && FPressed) {
        // Cleared before UserClick, so a handler that runs its own event loop finds the button
        // released. Letting go outside the button ends the press without a click.
        FPressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint()))
            UserClick();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TButtonBase::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        UserClick();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TButtonBase::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    UnderlineCaption(true);
}

void TButtonBase::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    UnderlineCaption(false);
}

void TButtonBase::UnderlineCaption(bool underline)
{
    // The caption is optional; without one, focus changes leave no underline.
    if (!FFocusCaption)
        return;
    QFont f = FFocusCaption->font();
    f.setUnderline(underline);
    FFocusCaption->setFont(f);
}

} // namespace qv
