// ignore list | remove N: the keys of the findings that are never reported again.

#include "Cli.h"

#include "core/Privacy/IgnoreList.h"
#include "core/Privacy/ScanThread.h"
#include "platform/FileNames.h"

namespace qv::cli {

namespace {

// Prints the keys of ignored findings, or removes one by its line number, by reading the ignore
// list afresh and turning the number into a key.
constexpr char kIgnoreUsage[] = "ignore takes: list | remove N";

} // namespace

int RunIgnore(const QStringList &args)
{
    if (args.size() == 1 && args.first() == QLatin1String("list")) {
        for (const QString &key : IgnoreListKeys())
            Out() << EscapeForTerminal(key) << "\n";
        return kExitFound;
    }
    if (args.size() == 2 && args.first() == QLatin1String("remove")) {
        // N counts the lines of "ignore list" from 1.
        const QStringList keys = IgnoreListKeys();
        bool ok = false;
        const qlonglong n = args.at(1).toLongLong(&ok);
        // With three keys "3" is accepted, while "0", "4" and "x" are usage errors.
        if (!ok || n < 1 || n > keys.size())
            return UsageError(QStringLiteral("no ignored finding number '%1' (there are %2; see 'ignore list')")
                                  .arg(args.at(1))
                                  .arg(keys.size()));
        // The removal goes by key and not by position, so the number matters only for the list
        // read just above.
        const QString key = keys.at(qsizetype(n - 1));
        QString error;
        if (!RemoveFromIgnoreList(key, &error)) {
            Err() << "quorvane-cli: " << EscapeForTerminal(error) << "\n";
            return kExitError;
        }
        Out() << "removed " << n << ": " << EscapeForTerminal(key) << "\n";
        return kExitFound;
    }
    // Reached also by list with an extra argument and by remove without a number.
    return UsageError(QString::fromLatin1(kIgnoreUsage));
}

} // namespace qv::cli
