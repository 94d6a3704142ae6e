#pragma once
// What the program's command line asks for.
//
//   quorvane [--data-dir DIR] [--secure-storage] [--results] [/START | /UNINSTALL]
//   quorvane --help | --version
//
// The first argument that is none of the program's own options is the switch: trimmed at both
// ends and upper-cased, so "/start" and " /Uninstall " match too. Only "/UNINSTALL" and "/START"
// mean anything; any other argument is a normal start.

#include <QString>
#include <QStringList>

namespace qv {

enum class TStartAction {
    Normal,    // the program with its window
    Start,     // the same, and the install notification once the window is shown
    Uninstall, // only the uninstall notification, no window
    Help,      // print the usage and end
    Version,   // print the version and end
    Error,     // a malformed option: print Error and end with status 2
};

struct TStartOptions {
    TStartAction action = TStartAction::Normal;
    QString firstArgument; // trimmed and upper-cased; empty when there is none
    QString dataDir;       // --data-dir, empty when not given
    bool secureStorage = false; // --secure-storage: the vault, passwords and notes are offered
    bool results = false;       // --results: the window opens on the results of the saved scan
    QString error;
};

// The first argument as the switches are compared: trimmed and upper-cased.
QString NormalizeSwitch(const QString &argument);

// args: the arguments without the program's own path.
TStartOptions ParseStartArguments(const QStringList &args);

// The text --help prints.
QString StartUsage();

} // namespace qv
