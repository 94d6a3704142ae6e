/*
 * Turns the argument list into one TStartOptions and holds the text that describes those
 * arguments. ParseStartArguments walks the list once: options fill their fields as they are met,
 * while the first other argument is kept through NormalizeSwitch and turned into an action only
 * after the loop. Help, version and a malformed option leave the loop early. Nothing is printed or
 * started here; the caller acts on the result.
 */
#include "gui/Shell/Startup.h"

namespace qv {

QString NormalizeSwitch(const QString &argument)
{
    return argument.trimmed().toUpper();
}

TStartOptions ParseStartArguments(const QStringList &args)
{
    TStartOptions out;
    bool haveFirst = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--data-dir")) {
            // As the last argument the option has no value: a list that ends in "--data-dir" gives
            // Error at once, and the arguments before it no longer matter.
            if (i + 1 >= args.size()) {
                out.action = TStartAction::Error;
                out.error = QStringLiteral("--data-dir needs a folder");
                return out;
            }
            // The increment consumes the value, so the loop does not see it again. Whatever
            // follows is taken as the folder, even text that looks like an option: "--data-dir
            // --results" sets dataDir to "--results" and leaves results false.
            out.dataDir = args[++i];
        } else if (a.startsWith(QLatin1String("--data-dir="))) {
            // 11 is the length of "--data-dir=", so "--data-dir=/tmp/q" gives "/tmp/q". With
            // nothing after the '=' dataDir is empty, the same as when the option is not given.
            out.dataDir = a.mid(11);
        } else if (a == QLatin1String("--secure-storage")) {
            out.secureStorage = true;
        } else if (a == QLatin1String("--results")) {
            out.results = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out.action = TStartAction::Help;
            return out;
        } else if (a == QLatin1String("--version")) {
            out.action = TStartAction::Version;
            return out;
        } else if (!haveFirst) {
            // A flag rather than a test of firstArgument for empty: a blank argument normalises to
            // empty text but still counts as the first, so a "/START" after it is ignored.
            haveFirst = true;
            out.firstArgument = NormalizeSwitch(a);
        }
    }
    // Decided after the loop so that options behind the switch still count: "/start --results"
    // gives Start with results set.
    if (out.firstArgument == QLatin1String("/UNINSTALL"))
        out.action = TStartAction::Uninstall;
    else if (out.firstArgument == QLatin1String("/START"))
        out.action = TStartAction::Start;
    return out;
}

QString StartUsage()
{
    return QStringLiteral(
        "Usage: quorvane [--data-dir DIR] [--secure-storage] [--results] [/START | /UNINSTALL]\n"
        "\n"
        "Finds your own ID numbers in the files of your computer, given by their last four\n"
        "characters, and lets you open, shred or ignore each file that holds one.\n"
        "Only one window runs per user: starting the program again brings it to the front.\n"
        "\n"
        "  /START               start, and tell the statistics service once that the program\n"
        "                       was installed (as the installer starts it)\n"
        "  /UNINSTALL           only tell the statistics service that the program is being\n"
        "                       uninstalled, and end (no window)\n"
        "  --data-dir DIR       keep the data files (criteria, ignore list) in DIR instead of\n"
        "                       ~/Documents/Quorvane (also: QUORVANE_DATA_DIR)\n"
        "  --secure-storage     offer the document vault, the password manager and the secure\n"
        "                       notes (behind a master password): the ID Protection entry\n"
        "                       opens on their tiles, and the results page can move a file\n"
        "                       into the vault (also: the setting SecureStorage = 1)\n"
        "  --results            open on the results page of a scan with the saved, enabled\n"
        "                       criteria over the default folders (files unchanged since the\n"
        "                       last scan come from the scan index at once); a window already\n"
        "                       open does the same unless a scan runs or its results list\n"
        "                       holds rows (the scheduled scan's notification starts this)\n"
        "  -h, --help           show this help and exit\n"
        "  --version            show the version and exit\n"
        "\n"
        "The statistics service is only told when the setting StatsHost names it.\n"
        "quorvane-cli runs the same ID scan from a terminal.\n");
}

} // namespace qv
