/*
 * Answers modal windows on behalf of a test through an event filter on the application. The show
 * event of a modal window schedules Handle, which runs the oldest queued action, or closes the
 * window when none is left so that its modal loop cannot block the test. The application object
 * must exist before a ModalAnswerer and outlive it. WaitFor stands apart and pumps events until a
 * condition holds.
 */
#include "GuiTestSupport.h"

#include "gui/Framework/MessageWindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QThread>

namespace qvtest {

ModalAnswerer::ModalAnswerer() { qApp->installEventFilter(this); }

ModalAnswerer::~ModalAnswerer() { qApp->removeEventFilter(this); }

bool ModalAnswerer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && widget->windowModality() != Qt::NonModal) {
            // Handle it once the modal loop runs.
            QPointer<QWidget> guard(widget);
            // The timer is bound to this, so it is dropped if the ModalAnswerer goes first; the
            // QPointer covers a window deleted in the meantime.
            QTimer::singleShot(0, this, [this, guard] {
                if (guard && guard->isVisible())
                    Handle(guard);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

ModalAnswerer &ModalAnswerer::Then(std::function<void(QWidget *)> action)
{
    FActions.push_back(std::move(action));
    return *this;
}

ModalAnswerer &ModalAnswerer::Message(bool yes)
{
    return Then([yes](QWidget *window) {
        if (auto *info = qobject_cast<qv::TInformationWindow *>(window)) {
            Q_EMIT info->btnOk->Click();
        } else if (auto *ask = qobject_cast<qv::TConfirmationWindow *>(window)) {
            if (yes)
                Q_EMIT ask->btnYes->Click();
            else
                Q_EMIT ask->btnCancel->Click();
        } else if (auto *form = qobject_cast<qv::TFormParent *>(window)) {
            form->CloseModal(qv::mrCancel);
        } else {
            window->close();
        }
    });
}

void ModalAnswerer::Handle(QWidget *modal)
{
    ++Seen;
    if (auto *message = qobject_cast<qv::TMessageWindow *>(modal))
        Texts.append(message->lblMessage->text());
    if (FActions.empty()) {
        Unexpected.append(QString::fromLatin1(modal->metaObject()->className()));
        if (auto *form = qobject_cast<qv::TFormParent *>(modal))
            form->CloseModal(qv::mrCancel);
        else
            modal->close();
        return;
    }
    // The action leaves the queue before it runs, so a modal window it opens itself gets the next
    // action.
    auto action = std::move(FActions.front());
    FActions.pop_front();
    action(modal);
}

bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    // The condition is tested before the deadline, so one that already holds gives true even with
    // a timeout of 0.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace qvtest

