/*
 * Turns the outcome of shredding one file into terminal messages and an exit code, escaping the
 * file name before it is printed.
 */
#include "Cli.h"

#include "core/Common/Shredder.h"
#include "platform/FileNames.h"


namespace qv::cli {

int RunShred(const QStringList &args)
{
    if (args.size() != 1)
        return UsageError(QStringLiteral("shred takes exactly one FILE"));
    const QString &file = args.first();
    const TShredResult result = ShredFile(file);
    if (result.Done) {
        Out() << "shredded: " << EscapeForTerminal(file) << "\n";
        if (result.OtherLinks > 0)
            Out() << "note: the file had " << result.OtherLinks
                  << (result.OtherLinks == 1 ? " other name" : " other names")
                  << " (hard links); they remain, holding the overwritten content\n";
        return kExitFound;
    }
    // Not done, yet Written is set: this counts as an error and omits the "not shredded" wording.
    // Without Written it is a refusal, reported as kExitNothing.
    if (result.Written) {
        Err() << "quorvane-cli: " << EscapeForTerminal(file) << ": " << result.Reason << "\n";
        return kExitError;
    }
    Err() << "quorvane-cli: not shredded: " << EscapeForTerminal(file) << ": " << result.Reason << "\n";
    return kExitNothing;
}

} // namespace qv::cli
