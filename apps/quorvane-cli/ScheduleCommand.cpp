// schedule daily | weekly | off | status

#include "Cli.h"

#include "core/Shell/ScanSchedule.h"
#include "core/Shell/Settings.h"

#include <QCoreApplication>
#include <QDateTime>

namespace qv::cli {

// Status is answered first because it is not a schedule name; the other words go through
// ScanScheduleFromName, and an unknown one ends in a usage error before anything is set.
int RunSchedule(const QStringList &args)
{
    if (args.size() != 1)
        return UsageError(QStringLiteral("schedule takes one of daily, weekly, off, status"));
    if (args[0] == QLatin1String("status")) {
        Out() << "Scheduled scans: " << ScanScheduleName(CurrentScanSchedule()) << "\n";
        const QString name = QString::fromLatin1(kLastScheduledScanValue);
        // The value is looked for before it is read, so that a missing one prints "never" instead
        // of a date made from nothing.
        if (RegValueExists(HKEY_CURRENT_USER, SettingsKeyPath(), name))
            Out() << "Last scheduled scan: "
                  << RegReadDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), name)
                         .ToQDateTime()
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                  << "\n";
        else
            Out() << "Last scheduled scan: never\n";
        return kExitFound;
    }
    const std::optional<TScanSchedule> schedule = ScanScheduleFromName(args[0]);
    if (!schedule)
        return UsageError(
            QStringLiteral("schedule takes one of daily, weekly, off, status, got '%1'").arg(args[0]));
    QString message;
    const TSystemdUser systemd = SystemdUserSession();
    // Availability is noted before the change is tried, so that a failure can be told apart
    // afterwards: kExitNothing when there was no systemd user session to work with, kExitError
    // when there was one and setting the schedule still failed.
    const bool available = systemd.Available();
    if (!SetScanSchedule(*schedule, QCoreApplication::applicationFilePath(), systemd, message)) {
        Err() << "quorvane-cli: " << message << "\n";
        return available ? kExitError : kExitNothing;
    }
    Out() << message << "\n";
    return kExitFound;
}

} // namespace qv::cli
