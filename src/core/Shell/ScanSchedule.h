#pragma once
// Scans on a schedule: a systemd user timer and the service it starts
// (~/.config/systemd/user/quorvane-scan.{service,timer}), which runs the command-line program's
// scheduled scan of the saved, enabled criteria over the default folders, at low CPU and IO
// priority.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv {

enum class TScanSchedule { Off, Daily, Weekly };

// "off", "daily", "weekly"; and back (nothing for any other word).
QString ScanScheduleName(TScanSchedule Schedule);
std::optional<TScanSchedule> ScanScheduleFromName(const QString &Name);

// $XDG_CONFIG_HOME/systemd/user (~/.config when the variable is not set or not absolute).
QString SystemdUserFolder();
inline constexpr char kScheduleUnit[] = "quorvane-scan";

// The unit files. Program: the command-line program's absolute path.
QByteArray ScheduledScanService(const QString &Program);
QByteArray ScheduledScanTimer(TScanSchedule Schedule);

// How the schedule reaches the user's service manager: whether one runs for this session, and
// `systemctl --user` with a fixed argument list (no shell), giving its exit status (and what it
// printed, for a message).
struct TSystemdUser {
    std::function<bool()> Available;
    std::function<int(const QStringList &Arguments, QString &Output)> Systemctl;
};
// The real one: a user manager is running when $XDG_RUNTIME_DIR/systemd/private exists; systemctl
// is found on PATH.
TSystemdUser SystemdUserSession();

// Writes (Daily, Weekly) or removes (Off) the unit files, reloads the user manager and enables or
// disables the timer. Message says what was done, or why nothing was: with no user manager the
// files are left as they are.
bool SetScanSchedule(TScanSchedule Schedule, const QString &Program, const TSystemdUser &Systemd,
                     QString &Message);

// What the timer file on disk sets (Off when there is none, or it is not one of ours).
TScanSchedule CurrentScanSchedule();

// The settings value that records when the last scheduled scan ended.
inline constexpr char kLastScheduledScanValue[] = "LastScheduledScan";

// The files on disk that held a number in the last scheduled scan, beside the scan index
// ($XDG_CACHE_HOME/Quorvane/scheduled-scan-files): their names as bytes, each ended by a NUL.
QString ScheduledScanFilesPath();
// Nothing when the file is not there or cannot be read; at most 10,000,000 names are read.
QSet<QByteArray> ReadScheduledScanFiles(const QString &Path);
// Written whole, atomically, mode 0600.
bool WriteScheduledScanFiles(const QString &Path, const QSet<QByteArray> &Files, QString &Why);

} // namespace qv
