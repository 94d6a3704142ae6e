// Raises exceptions from event handlers under the program's application object and reports
// what the user was shown.
//
//   qv_helper_unhandled_error
//       1. a std::runtime_error("boom") from a timer;
//       2. then an exception that is no std::exception (an int) from a posted call;
//       3. then "outer" from a timer, and while its message window is up, "inner" from the
//          handler that watches the windows.
//       Every Information window that comes up is printed as "shown: <text>" and answered
//       with OK, every plain message box as "box: <text>" and answered. At the end it prints
//       "continued" and ends with status 0 (status 1 when the steps did not complete within
//       20 seconds).
#include "gui/Shell/Application.h"
#include "gui/Framework/MessageWindows.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

void Print(const char *prefix, const QString &text)
{
    std::printf("%s%s\n", prefix, qPrintable(text));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qv::TApplication app(argc, argv);
    qv::CreateMessageWindows();
    int shown = 0;
    bool innerRaised = false;
    bool boxSeen = false;
    QWidget *lastShown = nullptr;

    // Watches for the windows the errors bring up. The message box comes up while the watch
    // of the Information window is still running (it raised the error), so a timer of its own
    // answers it.
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, &app, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            Print("box: ", box->text());
            boxSeen = true;
            box->button(QMessageBox::Ok)->click();
        }
    });
    boxWatch.start(20);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        auto *form = qobject_cast<qv::TInformationWindow *>(QApplication::activeModalWidget());
        if (!form || !form->isVisible())
            return;
        const QString text = form->lblMessage->text();
        if (form != lastShown) {
            lastShown = form;
            Print("shown: ", text);
            ++shown;
        }
        if (text == QLatin1String("outer") && !innerRaised) {
            innerRaised = true;
            throw std::runtime_error("inner");
        }
        if (text == QLatin1String("outer") && !boxSeen)
            return;
        lastShown = nullptr;
        Q_EMIT form->btnOk->Click();
        if (shown == 1)
            QMetaObject::invokeMethod(
                &app, [] { throw 42; }, Qt::QueuedConnection);
        else if (shown == 2)
            QTimer::singleShot(0, &app, [] { throw std::runtime_error("outer"); });
        else
            QTimer::singleShot(0, &app, [&] {
                Print("", QStringLiteral("continued"));
                app.exit(0);
            });
    });
    watch.start(20);

    QTimer::singleShot(0, &app, [] { throw std::runtime_error("boom"); });
    QTimer::singleShot(20000, &app, [&] { app.exit(1); });
    const int code = app.exec();
    qv::DestroyMessageWindows();
    return code;
}
