/*
 * Sends one desktop notification over the session bus and turns the service's signals into a
 * single result. The watch is connected before the call goes out and keeps what it receives until
 * the reply has given the notification's id. Only if nothing has settled the result by then does a
 * local event loop run, which a matching signal or the timer ends.
 */
#include "core/Shell/ScanNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

namespace qv {

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";
const char kAction[] = "default";

// Collects the service's signals from before the notification is sent (an answer may come at
// once), and ends the wait when one concerns the notification.
class TNotificationWatch : public QObject {
    Q_OBJECT
public:
    uint Id = 0;
    bool HaveId = false;
    TNotificationEnd End = TNotificationEnd::TimedOut;
    QEventLoop *Loop = nullptr;

    void Settle()
    {
        // Without the id nobody can tell whose signal this is, so the signals stay in the list for
        // the call that follows the reply.
        if (!HaveId)
            return;
        for (const QDBusMessage &m : std::as_const(m_signals)) {
            const QList<QVariant> args = m.arguments();
            // The service also signals about other programs' notifications; the first argument of
            // both signals is the id they concern.
            if (args.isEmpty() || args[0].toUInt() != Id)
                continue;
            // A click usually brings a close as well. Clicked wins in whichever order the two
            // arrive, so a close never hides the user's choice.
            if (m.member() == QLatin1String("ActionInvoked"))
                End = TNotificationEnd::Clicked;
            else if (End != TNotificationEnd::Clicked)
                End = TNotificationEnd::Closed;
        }
        m_signals.clear();
        // Loop is null until the wait begins; End alone then tells NotifyNewFindings to skip the
        // wait.
        if (End != TNotificationEnd::TimedOut && Loop)
            Loop->quit();
    }

public Q_SLOTS:
    void Signal(const QDBusMessage &Message)
    {
        m_signals.append(Message);
        Settle();
    }

private:
    QList<QDBusMessage> m_signals;
};

} // namespace

QString NewFindingsSummary(qsizetype Files)
{
    return Files == 1 ? QStringLiteral("A new file holds one of your ID numbers")
                      : QStringLiteral("%1 new files hold one of your ID numbers").arg(Files);
}

QString NewFindingsBody(qsizetype Files)
{
    return (Files == 1 ? QStringLiteral("The scheduled scan found it; the last one did not.")
                       : QStringLiteral("The scheduled scan found them; the last one did not.")) +
           QStringLiteral(" Open Quorvane to see the results.");
}

TNotificationResult NotifyNewFindings(qsizetype Files, int WaitMs)
{
    TNotificationResult result;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        result.Why = bus.lastError().message().isEmpty() ? QStringLiteral("no session bus")
                                                         : bus.lastError().message();
        return result;
    }
    TNotificationWatch watch;
    for (const char *member : {"ActionInvoked", "NotificationClosed"})
        bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                    QLatin1String(member), &watch, SLOT(Signal(QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    // The argument types make up the D-Bus signature, hence the explicit uint and int. The 0
    // replaces no earlier notification, and -1 leaves the expiry to the service.
    call << QStringLiteral("Quorvane") << uint(0) << QStringLiteral("quorvane") << NewFindingsSummary(Files)
         << NewFindingsBody(Files) << QStringList{QLatin1String(kAction), QStringLiteral("Show the results")}
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("org.quorvane.Quorvane")}}
         << int(-1);
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 10000);
    // On this return End is still NotShown, its initial value, as it is when there is no bus.
    if (!reply.isValid()) {
        result.Why = reply.error().message();
        return result;
    }
    watch.Id = reply.value();
    watch.HaveId = true;
    watch.Settle();
    if (watch.End == TNotificationEnd::TimedOut) {
        QEventLoop loop;
        watch.Loop = &loop;
        // With the loop as the receiver, a timer still pending when the loop is destroyed calls
        // nothing.
        QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        // The watch outlives the loop, so its pointer is cleared before the loop goes out of
        // scope.
        watch.Loop = nullptr;
    }
    result.End = watch.End;
    return result;
}

} // namespace qv

#include "ScanNotification.moc"
