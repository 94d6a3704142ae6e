// quorvane-cli: the ID scan engine from a terminal.

#include "Cli.h"
#include "QuorvaneVersion.h"
#include "core/Pictures/TextRecogniser.h"

#include "core/Common/LangText.h"
#include "core/Formats/FormatHandlers.h"
#include "platform/FileNames.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>

namespace qv::cli {

// Turns the arguments of the terminal program into one call of a command function and passes its
// result on as the exit status. main picks out the options that all commands share, up to a "--",
// and keeps everything else in order; the first of these words selects the function from a table
// and the others are handed to it. Help, version and wrong usage end the run before any command
// starts. Text leaves through two buffered streams, so a message that must appear at once needs a
// flush.
QTextStream &Out()
{
    // Built on the first call and kept until the program exits, when its destructor writes out
    // what is still buffered. C++ guards the construction against two threads arriving together,
    // but QTextStream has no lock for the writing itself.
    static QTextStream s(stdout);
    return s;
}

// Kept apart from Out so that messages do not mix with results sent to a file or pipe. Unlike C's
// own stderr it holds text back until it is flushed.
QTextStream &Err()
{
    static QTextStream s(stderr);
    return s;
}

// Returns the exit status as well as printing, so that main can leave with a single return
// statement. The message is a bare clause: the program's name goes before it and the pointer to
// --help after it.
int UsageError(const QString &message)
{
    Err() << "quorvane-cli: " << message << "\n"
          << "Try 'quorvane-cli --help' for more information.\n";
    Err().flush();
    return kExitError;
}

namespace {

// One string, joined from the adjacent literals, so each line needs its own \n. It is written by
// hand and not built from the table in main: a changed command, option, default or exit status has
// to be changed here too.
const char kUsage[] =
    "Usage: quorvane-cli COMMAND [OPTIONS] [ARGS]\n"
    "\n"
    "Searches your files for your own ID numbers, given by their last four characters.\n"
    "\n"
    "Commands:\n"
    "  scan [--criterion TYPE:TEXT]... [--full] [--json] [--max-file-size BYTES] [--no-index]\n"
    "       [--no-ocr] [--no-progress] [--passing] [--scheduled] [--threads N]\n"
    "       [--time-limit SECONDS] [PATH...]\n"
    "                       search the files for the criteria (default: the saved, enabled\n"
    "                       ones) in PATHs (default: Documents, desktop, Downloads, the\n"
    "                       application data folders, / without its subfolders and the trash)\n"
    "                       --json: one JSON object per line (found, failed, skipped,\n"
    "                       finished)\n"
    "                       --max-file-size BYTES: pass over (and report as skipped) files\n"
    "                       larger than BYTES (default: the MaxFileSize setting; 0: no limit)\n"
    "                       --no-ocr: leave pictures unread (their text is recognised\n"
    "                       otherwise, and the numbers found there are marked)\n"
    "                       --passing: leave out numbers that fail their kind's check\n"
    "                       (check digit, ranges never issued); rows whose numbers all\n"
    "                       fail are otherwise listed last, with the reason\n"
    "                       --threads N: read files on N threads (default: one per core);\n"
    "                       the output is the same whatever N\n"
    "                       --time-limit SECONDS: a file that takes longer to read fails\n"
    "                       (default 120; 0: no limit)\n"
    "                       --full: read every file, not only those changed since the last\n"
    "                       scan, and refresh the scan index with them\n"
    "                       --no-index: read every file and leave the scan index as it is\n"
    "                       (a one-off scan, a measurement)\n"
    "                       --scheduled: the scan a schedule runs (saved criteria, default\n"
    "                       folders, no progress); says how many files hold a number that\n"
    "                       the last scheduled scan did not report\n"
    "                       Ctrl-C stops within a moment, the file in progress too; a\n"
    "                       second one ends at once\n"
    "  criteria list        the saved criteria, numbered from 1\n"
    "  criteria add TYPE TEXT [DESCRIPTION]\n"
    "                       TEXT: exactly the last 4 characters of the ID, or for 'custom'\n"
    "                       any text of at least 4 characters\n"
    "  criteria remove N | enable N | disable N\n"
    "  extract FILE         print the text lines a scan would search in FILE\n"
    "  ignore list          the findings a scan no longer reports, one a line\n"
    "  ignore remove N      report the Nth of them again (N counts the lines of 'ignore list'\n"
    "                       from 1)\n"
    "  index status         the scan index's size, files and age (files unchanged since a\n"
    "                       scan are not read again: their reports are kept there)\n"
    "  index clear          delete the scan index: the next scan reads every file\n"
    "  schedule daily | weekly | off\n"
    "                       scan with the saved criteria over the default folders on a\n"
    "                       schedule (a systemd user timer, at low priority), or no more\n"
    "  schedule status      what is scheduled, and when the last scheduled scan ran\n"
    "  shred FILE           overwrite FILE once with a random pattern, flush it to the disk\n"
    "                       and delete it (regular, non-empty files only)\n"
    "\n"
    "Secure storage (behind the master password, asked on the terminal without echo, or the\n"
    "first line of --password-file FILE or of $QUORVANE_PASSWORD_FILE; created on first use):\n"
    "  vault list [--json] | add FILE | encrypt N | decrypt N | remove N [--decrypt] | shred N\n"
    "                       documents kept encrypted as FILE.protected; add encrypts FILE and\n"
    "                       deletes the plain file once the encrypted copy reads back\n"
    "  passwords list [--json] | show N [--json] | remove N | generate\n"
    "  passwords add TITLE [--user NAME] [--url URL] [--generate] [--note]\n"
    "  passwords edit N [--title TITLE] [--user NAME] [--url URL] [--password | --generate] [--note]\n"
    "                       the password is typed without echo (or the first line of standard\n"
    "                       input); --note reads the note from standard input; 'list' never\n"
    "                       prints passwords, 'show' does\n"
    "  notes list [--json] | show N [--json] | add TITLE | edit N [--title TITLE] [--text] | remove N\n"
    "                       the note's text is read from standard input (on a terminal: up\n"
    "                       to a line holding a single '.')\n"
    "\n"
    "TYPE: custom, social-security, credit-card, bank-account, nz-nhi, nz-ird, uk-nin,\n"
    "      fr-insee, de-tin, es-dni, it-fiscal, au-tfn, ca-sin, or its number 0 to 12\n"
    "\n"
    "Options for every command:\n"
    "  --data-dir DIR       keep the data files (criteria, ignore list, secure storage) in DIR instead of\n"
    "                       ~/Documents/Quorvane (also: QUORVANE_DATA_DIR)\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when something was found or done, 1 when nothing was found or the\n"
    "action was refused, 2 on a usage error or failure.\n";

} // namespace

} // namespace qv::cli

// Arguments are handled from left to right, and the first one that ends the run wins: "--help
// --data-dir" prints the help, while "--data-dir= --help" is a usage error.
int main(int argc, char **argv)
{
    using namespace qv::cli;
    // Before anything else: the program may be started again in place (see there).
    qv::KeepRecognitionToOneThread(argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_VERSION));

    // Global options may stand before or after the command's name.
    // The arguments as bytes: a file name that is not UTF-8 must reach the scan as it is.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(qv::DecodeFileName(QByteArrayView(argv[i], qstrlen(argv[i]))));
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--data-dir") || a.startsWith(QLatin1String("--data-dir="))) {
            QString folder;
            if (a == QLatin1String("--data-dir")) {
                // The next argument is taken as the folder whatever it looks like, even with a
                // leading dash; only the end of the list is an error here.
                if (i + 1 >= args.size())
                    return UsageError(QStringLiteral("--data-dir needs a folder"));
                folder = args[++i];
            } else {
                // "--data-dir=" is 11 characters long, so "--data-dir=/tmp/q" leaves "/tmp/q", and
                // "--data-dir=" leaves an empty name for the check below.
                folder = a.mid(11);
            }
            // An empty name would put the data files in whatever folder the program runs in.
            if (folder.isEmpty())
                return UsageError(QStringLiteral("--data-dir needs a folder, not an empty name"));
            qv::SetUserDataFolder(folder);
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Also reached after a command's name, so "shred FILE --help" prints this and shreds
            // nothing. A file really called --help has to follow a "--". The stream's destructor
            // writes the text out at exit.
            Out() << kUsage;
            return 0;
        } else if (a == QLatin1String("--version")) {
            Out() << "quorvane-cli " << QV_VERSION << "\n";
            return 0;
        } else if (a == QLatin1String("--")) {
            // Ends the options: what follows is the command and its arguments as they stand. A
            // command that takes options of its own (scan) sees the "--" too.
            if (rest.isEmpty()) {
                rest += args.mid(i + 1);
            } else {
                // "scan --json -- --full" hands on --json, -- and --full, so that scan can tell a
                // path beginning with a dash from an option. "extract -- --help" hands on --help
                // alone.
                if (rest.first() == QLatin1String("scan"))
                    rest.append(a);
                rest += args.mid(i + 1);
            }
            // The remainder has been copied in one piece; going on would read it again as global
            // options and add it twice.
            break;
        } else {
            // Options that only a command knows land here unjudged. One placed before the command
            // is taken for its name: "--json scan" ends in unknown command '--json'.
            rest.append(a);
        }
    }
    // True with no arguments, with --data-dir DIR alone and with a lone "--". takeFirst below
    // needs a list that is not empty.
    if (rest.isEmpty())
        return UsageError(QStringLiteral("no command given"));

    // Each function gets the arguments without the command's name and returns the exit status.
    // Names are compared exactly, so "Scan" is not found.
    const std::map<QString, std::function<int(const QStringList &)>> commands = {
        {QStringLiteral("scan"), RunScan},       {QStringLiteral("criteria"), RunCriteria},
        {QStringLiteral("extract"), RunExtract}, {QStringLiteral("ignore"), RunIgnore},
        {QStringLiteral("shred"), RunShred},     {QStringLiteral("search-forms"), RunSearchForms},
        {QStringLiteral("vault"), RunVault},     {QStringLiteral("passwords"), RunPasswords},
        {QStringLiteral("notes"), RunNotes},
        {QStringLiteral("index"), RunIndex},
        {QStringLiteral("schedule"), RunSchedule},
    };
    // Every format handler takes its extensions before anything is scanned or extracted.
    qv::RegisterFormatHandlers();
    const QString name = rest.takeFirst();
    const auto it = commands.find(name);
    if (it == commands.end())
        return UsageError(QStringLiteral("unknown command '%1'").arg(name));
    const int code = it->second(rest);
    // Done while app still exists, rather than left to the streams' destructors, which run after
    // main has returned.
    Out().flush();
    Err().flush();
    return code;
}
