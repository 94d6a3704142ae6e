#pragma once
// Driving modal windows from a test: the test queues what to do with each modal window that
// will show, then triggers the action that shows them.

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace qvtest {

// Watches for modal windows while it lives. Each window that becomes the active modal window
// is handed to the next queued action (which must close it); its lblMessage text, when it has
// one, is recorded in Texts. A modal window with no action left is closed with Escape and
// recorded in Unexpected.
class ModalAnswerer : public QObject {
public:
    ModalAnswerer();
    ~ModalAnswerer();

    ModalAnswerer &Then(std::function<void(QWidget *)> action);
    // Answers a MessageForm window: for the Information window presses OK; for the
    // Confirmation window presses Yes when yes is true, Cancel otherwise.
    ModalAnswerer &Message(bool yes = true);

    QStringList Texts;          // lblMessage texts of the message windows seen, in order
    QStringList Unexpected;     // class names of modal windows nobody answered
    int Seen = 0;               // modal windows handled
    bool Pending() const { return !FActions.empty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Handle(QWidget *modal);
    std::deque<std::function<void(QWidget *)>> FActions;
};

// Processes events until the condition holds or the time (ms) is up; returns the condition.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 20000);

} // namespace qvtest
