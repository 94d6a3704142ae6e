#include "gui/Shell/Application.h"

#include "core/Common/LangText.h"
#include "gui/Framework/MessageWindows.h"

#include <QIcon>
#include <QMessageBox>

#include <exception>

namespace qv {

QIcon ProgramIcon()
{
    QIcon icon;
    for (const char *size : {"hicolor/48x48/apps/", "hicolor/128x128/apps/", ""})
        icon.addFile(QStringLiteral(":/icons/") + QLatin1String(size) + QStringLiteral("quorvane.png"));
    return icon;
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // Every window without an icon of its own shows the program's (task list, window switcher).
    setWindowIcon(ProgramIcon());
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ReportUnhandledError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportUnhandledError(ReadLangText(QStringLiteral("Messages"), QStringLiteral("UnknownError"),
                                          QStringLiteral("An unexpected error occurred.")));
    }
    return false;
}

void TApplication::ReportUnhandledError(const QString &text)
{
    // An error raised while its message is up (the message window's own events pass through
    // notify too) must not open windows without end.
    static int depth = 0;
    qCritical("Unhandled error: %s", qPrintable(text));
    if (depth >= 2)
        return;
    ++depth;
    struct Leave {
        ~Leave() { --depth; }
    } leave;
    if (depth == 1) {
        try {
            MessageForm(text, kMessageInform);
            return;
        } catch (...) {
            // fall through to the plain message box
        }
    }
    try {
        QMessageBox::critical(nullptr, ProductName(), text);
    } catch (...) {
        // Already written to stderr; nothing else can show it.
    }
}

} // namespace qv
