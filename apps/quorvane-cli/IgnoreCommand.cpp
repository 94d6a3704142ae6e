// ignore list: the keys of the findings that are never reported again.

#include "Cli.h"

#include "core/Privacy/IgnoreList.h"
#include "core/Privacy/ScanThread.h"

namespace qv::cli {

int RunIgnore(const QStringList &args)
{
    if (args.size() != 1 || args.first() != QLatin1String("list"))
        return UsageError(QStringLiteral("ignore takes: list"));
    for (const QString &key : IgnoreListKeys())
        Out() << key << "\n";
    return kExitFound;
}

} // namespace qv::cli
