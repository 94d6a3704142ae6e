#include "Cli.h"

#include "core/Common/Shredder.h"

#include <QFileInfo>

namespace qv::cli {

int RunShred(const QStringList &args)
{
    if (args.size() != 1)
        return UsageError(QStringLiteral("shred takes exactly one FILE"));
    const QString &file = args.first();
    if (ShredSingleFile(file)) {
        Out() << "shredded: " << file << "\n";
        return kExitFound;
    }
    QString why;
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        why = QStringLiteral("no such file");
    else if (info.isSymLink())
        why = QStringLiteral("a symbolic link, not a regular file");
    else if (!info.isFile())
        why = QStringLiteral("not a regular file");
    else if (info.size() == 0)
        why = QStringLiteral("empty file");
    else
        why = QStringLiteral("could not be overwritten or deleted");
    Err() << "quorvane-cli: not shredded: " << file << ": " << why << "\n";
    return kExitNothing;
}

} // namespace qv::cli
