// Prints the data folder as a fresh process determines it, so tests can see the first-use
// rules (environment, documents folder, creation) that a running process remembers.
//
//   qv_helper_data_folder [--cd DIR] [--set FOLDER]
//
// --cd changes the working folder first; --set calls SetUserDataFolder(FOLDER) before asking.

#include "core/Common/LangText.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cd")) {
            if (!QDir::setCurrent(args[i + 1]))
                return 3;
        } else if (args[i] == QLatin1String("--set")) {
            qv::SetUserDataFolder(args[i + 1]);
        } else {
            return 2;
        }
    }
    const QString first = qv::UserDataFolder();
    // The folder is determined once: asking again gives the same answer.
    if (qv::UserDataFolder() != first)
        return 4;
    std::fputs(first.toUtf8().constData(), stdout);
    return 0;
}
