#pragma once
// The program's application object. An exception that escapes an event handler on the
// user-interface thread ends in a message window (and on stderr), never in silence; the program
// then goes on with the next event.

#include <QApplication>

class QIcon;

namespace qv {

// The program's icon in every size it ships (the same pictures as the desktop entry's icon).
QIcon ProgramIcon();

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the text of an error that reached the event loop: in the Information window, or in
    // a plain message box when that window cannot be used (it failed, or the error came up while
    // it was showing another one). Also written to stderr.
    static void ReportUnhandledError(const QString &text);
};

} // namespace qv
