// A desktop notification service for one test: owns org.freedesktop.Notifications on the session
// bus (the test runs it under dbus-run-session), writes every Notify call it gets to RECORD (one
// line: app, icon, summary, body, actions joined by commas, the desktop-entry hint), answers it
// by clicking the notification's default action (MODE "click") or closing it ("close"), and runs
// PROGRAM with its arguments meanwhile; it ends with PROGRAM's exit code.
//
//   qv_helper_notification_server RECORD click|close PROGRAM [ARG...]

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

// Plays the desktop's notification service while a child program runs, so that the child's
// notifications are recorded and answered with no desktop present. main claims the path and name
// on the session bus, then starts the child, and a single event loop serves both the bus calls and
// the child's end. Each accepted Notify call adds a line to the record, gets an id as its reply
// and, shortly after, a signal carrying that same id.
class NotificationService final : public QDBusVirtualObject {
public:
    NotificationService(QString record, bool click) : m_record(std::move(record)), m_click(click) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("Notify")) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member()));
            // True tells QtDBus that the message has been dealt with; the error reply is already
            // sent, so it must not add one of its own.
            return true;
        }
        const QList<QVariant> a = message.arguments();
        if (a.size() != 8) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                     QStringLiteral("Notify takes 8 arguments")));
            return true;
        }
        QFile out(m_record);
        // Append keeps the lines of earlier calls. The file is closed when this method returns, so
        // the line is written out before the delayed signal is sent.
        if (out.open(QIODevice::Append)) {
            // Nested maps arrive still marshalled as a QDBusArgument, which qdbus_cast unpacks.
            const QVariantMap hints = qdbus_cast<QVariantMap>(a[6]);
            out.write(QStringList{a[0].toString(), a[2].toString(), a[3].toString(), a[4].toString(),
                                  a[5].toStringList().join(','), hints.value("desktop-entry").toString()}
                          .join('|')
                          .toUtf8() +
                      '\n');
        }
        // Incremented before use: the first notification gets 41, the next 42.
        const uint id = ++m_lastId;
        connection.send(message.createReply(QVariant::fromValue(id)));
        const bool click = m_click;
        // Waiting lets the caller receive its id from the reply before a signal names it. The
        // lambda captures by value because it runs after this method has returned.
        QTimer::singleShot(50, [id, click, connection] {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                             QStringLiteral("org.freedesktop.Notifications"),
                                                             click ? QStringLiteral("ActionInvoked")
                                                                   : QStringLiteral("NotificationClosed"));
            if (click)
                signal << id << QStringLiteral("default");
            else
                signal << id << uint(2);
            QDBusConnection(connection).send(signal);
        });
        return true;
    }

private:
    QString m_record;
    bool m_click;
    uint m_lastId = 40;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3 || (args[1] != QLatin1String("click") && args[1] != QLatin1String("close"))) {
        std::fprintf(stderr, "usage: qv_helper_notification_server RECORD click|close PROGRAM [ARG...]\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    NotificationService service(args[0], args[1] == QLatin1String("click"));
    // The object goes on the bus before the name, so a client that sees the name owned finds
    // something answering at the path.
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot own org.freedesktop.Notifications: %s\n",
                     qPrintable(bus.lastError().message()));
        return 3;
    }
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // A child that crashed has no meaningful exit code, so 4 stands in for it.
    QObject::connect(&program, &QProcess::finished, &app, [&](int code, QProcess::ExitStatus status) {
        app.exit(status == QProcess::NormalExit ? code : 4);
    });
    // start() does not block, which leaves the event loop free to answer the child's calls.
    program.start(args[2], args.mid(3));
    return app.exec();
}
