// index status | clear

#include "Cli.h"

#include "core/Index/ScanIndex.h"

#include <QDateTime>
#include <QLocale>

namespace qv::cli {

namespace {

// "just now", "5 minutes ago", "3 hours ago", "2 days ago".
QString Age(qint64 ms, qint64 nowMs)
{
    // A time ahead of the clock gives a negative difference, which is raised to 0 and so reads as
    // "just now".
    const qint64 s = qMax<qint64>(0, (nowMs - ms) / 1000);
    const auto plural = [](qint64 n, const char *unit) {
        return QStringLiteral("%1 %2%3 ago").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? "" : "s");
    };
    if (s < 60)
        return QStringLiteral("just now");
    // Each division drops the remainder: 119 seconds give "1 minute ago" and 7199 seconds give "1
    // hour ago".
    if (s < 3600)
        return plural(s / 60, "minute");
    if (s < 86400)
        return plural(s / 3600, "hour");
    // Days are the largest unit, so long ages stay in days, such as "400 days ago".
    return plural(s / 86400, "day");
}

int Status()
{
    const QString path = ScanIndexPath();
    const TScanIndexStatus status = TScanIndex::Status(path);
    // An absent index is reported on stdout with the exit code for nothing found, not as an error.
    if (!status.Exists) {
        Out() << "No scan index yet (" << path << ")\n";
        return kExitNothing;
    }
    Out() << "Scan index: " << path << "\n";
    // The bytes are exact and the MiB figure is rounded to one decimal: 1572864 bytes show as 1.5
    // MiB.
    Out() << "Size: " << status.Bytes << " bytes ("
          << QString::number(double(status.Bytes) / (1024 * 1024), 'f', 1) << " MiB)\n";
    // Tested after the path and size are printed, so an unreadable index still shows both. The
    // counts and times below are left out then.
    if (!status.Error.isEmpty()) {
        Err() << "quorvane-cli: the scan index cannot be read: " << status.Error << "\n";
        return kExitError;
    }
    Out() << "Files: " << status.Files << "\n";
    if (status.UpdatedMs > 0)
        Out() << "Last written: "
              << QDateTime::fromMSecsSinceEpoch(status.UpdatedMs)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
              << " (" << Age(status.UpdatedMs, QDateTime::currentMSecsSinceEpoch()) << ")\n";
    else
        Out() << "Last written: never\n";
    // Each set of criteria keeps its own files; it is shown by a short digest, never by its texts.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The second figure is the limit kScanIndexKeys, not a count of what exists.
    Out() << "Criteria sets kept: " << status.Keys.size() << " of " << kScanIndexKeys << "\n";
    for (const TScanIndexKeyStatus &key : status.Keys)
        Out() << "  " << key.Digest << ": " << key.Criteria
              << (key.Criteria == 1 ? " criterion, " : " criteria, ") << key.Files
              << (key.Files == 1 ? " file" : " files") << ", last used "
              << QDateTime::fromMSecsSinceEpoch(key.UsedMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
              << " (" << Age(key.UsedMs, now) << ")\n";
    return kExitFound;
}

int Clear()
{
    QString error;
    if (!TScanIndex::Clear(ScanIndexPath(), error)) {
        Err() << "quorvane-cli: " << error << "\n";
        // The exit code hangs on the wording of the message: a text that begins this way means
        // refused (1), any other means failure (2). Whoever rewords that message must change this
        // prefix too.
        return error.startsWith(QLatin1String("A scan is using")) ? kExitNothing : kExitError;
    }
    Out() << "The scan index is cleared: the next scan reads every file\n";
    return kExitFound;
}

} // namespace

int RunIndex(const QStringList &args)
{
    // The argument count is part of the test, so "status now" is not taken as status; it reaches
    // the usage error, which quotes the arguments joined by spaces.
    if (args.size() == 1 && args[0] == QLatin1String("status"))
        return Status();
    if (args.size() == 1 && args[0] == QLatin1String("clear"))
        return Clear();
    return UsageError(args.isEmpty()
                          ? QStringLiteral("index needs 'status' or 'clear'")
                          : QStringLiteral("index takes 'status' or 'clear', got '%1'").arg(args.join(' ')));
}

} // namespace qv::cli
