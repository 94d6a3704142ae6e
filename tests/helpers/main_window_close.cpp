// Starts the main window, clicks its close picture once the window is up and reports whether
// the program's event loop then ended.
#include "gui/Shell/MainWindow.h"
#include "gui/Framework/MessageWindows.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir programFolder;
    auto *window = new qv::TMainWindow(programFolder.path());
    qv::CreateMessageWindows();
    window->show();
    // The zero timer fires once exec is running, so the close happens inside the event loop that
    // it is meant to end.
    QTimer::singleShot(0, window, [window] {
        QLabel *close = window->btnClose;
        const QPointF pos = QRectF(close->rect()).center();
        // A label has no click of its own to trigger, so press and release are sent as a pair. The
        // release names no button as still held.
        QMouseEvent press(QEvent::MouseButtonPress, pos, close->mapToGlobal(pos), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(close, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, close->mapToGlobal(pos), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(close, &release);
        // Flushed at once, so this line is out even if the loop never ends and "ended" is not
        // reached.
        std::printf("%s\n", window->isVisible() ? "open" : "closed");
        std::fflush(stdout);
    });
    const int code = app.exec();
    std::printf("ended\n");
    delete window;
    qv::DestroyMessageWindows();
    return code;
}
