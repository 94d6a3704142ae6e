// A program that claims the single instance as the desktop program does, for the tests that need
// two processes.
//
//   qv_helper_single_instance run [--uid N]
//       Claims the instance for the user N (default: the real user). The first process prints
//       "first", shows a minimised window and then, for every message it receives,
//       "received <message>" and, once the message was acted on, "state minimized=<0|1>
//       visible=<0|1>". It ends with status 0 when its window is closed ("QvnUninstall").
//       A later process hands "QvnRestore" to the first, prints "second sent=<0|1>" and ends
//       with status 3.
//   qv_helper_single_instance send MESSAGE [--uid N]
//       Sends MESSAGE to the running instance; status 0 when it was handed over, else 1.
//
// The socket and lock live in $XDG_RUNTIME_DIR, which the tests point at a folder of their own.
#include "gui/Shell/SingleInstance.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void Print(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int Usage()
{
    std::fprintf(stderr, "usage: qv_helper_single_instance run [--uid N] | send MESSAGE [--uid N]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    uid_t uid = ::getuid();
    if (const qsizetype at = args.indexOf(QStringLiteral("--uid")); at >= 0) {
        if (at + 1 >= args.size())
            return Usage();
        bool ok = false;
        uid = args[at + 1].toUInt(&ok);
        if (!ok)
            return Usage();
        args.remove(at, 2);
    }
    const QString name = qv::TSingleInstance::NameForUser(uid);

    if (args.size() == 2 && args[0] == QLatin1String("send"))
        return qv::TSingleInstance::SendMessage(name, args[1].toUtf8(), 5000) ? 0 : 1;
    if (args.size() != 1 || args[0] != QLatin1String("run"))
        return Usage();

    qv::TSingleInstance instance(name);
    if (!instance.Claim()) {
        const bool sent = qv::TSingleInstance::SendMessage(name, qv::kRestoreMessage, 500);
        Print(QByteArray("second sent=") + (sent ? "1" : "0"));
        return 3;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    window.resize(200, 100);
    instance.SetWindow(&window);
    window.showMinimized();
    QObject::connect(&instance, &qv::TSingleInstance::MessageReceived, &app, [&](const QByteArray &message) {
        Print("received " + message);
        // After the message was acted on.
        QTimer::singleShot(0, &app, [&] {
            Print(QByteArray("state minimized=") + (window.isMinimized() ? "1" : "0") +
                  " visible=" + (window.isVisible() ? "1" : "0"));
        });
    });
    Print(QByteArray("first listening=") + (instance.IsListening() ? "1" : "0"));
    return app.exec();
}
