/*
 * Writes the systemd user units that run the scheduled scan, drives systemctl to switch them on or
 * off, and keeps the list of files the last such scan reported. No separate setting holds the
 * schedule: SetScanSchedule writes it into the timer file and CurrentScanSchedule reads it back
 * from there, with ScanScheduleName supplying the words for both directions. Every systemctl call
 * of SetScanSchedule goes through the TSystemdUser it is given, so another implementation can
 * stand in for the real one.
 */
#include "core/Shell/ScanSchedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace qv {

namespace {

QString UnitPath(const char *suffix)
{
    return SystemdUserFolder() + QLatin1Char('/') + QLatin1String(kScheduleUnit) + QLatin1String(suffix);
}

// A word of ExecStart as systemd reads it: in double quotes, with \ and " escaped, and % and $
// doubled so that they are not taken for specifiers or variables.
QString QuotedForExec(const QString &word)
{
    // A path /opt/5%/q$x becomes "/opt/5%%/q$$x": for % and $ the branch adds the first sign and
    // the common line below it the second.
    QString out = QStringLiteral("\"");
    for (const QChar c : word) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            out += c;
        out += c;
    }
    return out + QLatin1Char('"');
}

bool WriteWhole(const QString &path, const QByteArray &bytes, QString &why)
{
    QSaveFile file(path);
    // The tests run in order and stop at the first failure. Without a successful commit the
    // temporary file is dropped and the earlier file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        why = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QString ScanScheduleName(TScanSchedule Schedule)
{
    switch (Schedule) {
    case TScanSchedule::Daily:
        return QStringLiteral("daily");
    case TScanSchedule::Weekly:
        return QStringLiteral("weekly");
    case TScanSchedule::Off:
        break;
    }
    return QStringLiteral("off");
}

std::optional<TScanSchedule> ScanScheduleFromName(const QString &Name)
{
    // Comparing with ScanScheduleName's own words keeps the two directions in step. The match is
    // exact, so "Daily" gives nothing.
    for (const TScanSchedule s : {TScanSchedule::Off, TScanSchedule::Daily, TScanSchedule::Weekly})
        if (Name == ScanScheduleName(s))
            return s;
    return std::nullopt;
}

QString SystemdUserFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/systemd/user");
}

QByteArray ScheduledScanService(const QString &Program)
{
    return QStringLiteral("[Unit]\n"
                          "Description=Quorvane: scan for your ID numbers on a schedule\n"
                          "Documentation=man:quorvane-cli(1)\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "ExecStart=%1 scan --scheduled\n"
                          "# 1: nothing found\n"
                          "SuccessExitStatus=1\n"
                          "Nice=19\n"
                          "IOSchedulingClass=idle\n"
                          "CPUSchedulingPolicy=idle\n")
        .arg(QuotedForExec(Program))
        .toUtf8();
}

QByteArray ScheduledScanTimer(TScanSchedule Schedule)
{
    // The one arg call fills both %1 marks. This works because "daily" and "weekly" are also words
    // that systemd accepts for OnCalendar; a new schedule needs a name that is valid there too.
    // Persistent makes up for a run missed while the machine was off.
    return QStringLiteral("[Unit]\n"
                          "Description=Quorvane: scan for your ID numbers %1\n"
                          "\n"
                          "[Timer]\n"
                          "OnCalendar=%1\n"
                          "Persistent=true\n"
                          "RandomizedDelaySec=15min\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n")
        .arg(ScanScheduleName(Schedule))
        .toUtf8();
}

TSystemdUser SystemdUserSession()
{
    TSystemdUser s;
    s.Available = [] {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/systemd/private")) &&
               !QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty();
    };
    s.Systemctl = [](const QStringList &arguments, QString &output) {
        QProcess p;
        // Error text is merged into the output, so that SetScanSchedule can put it in its message.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStandardPaths::findExecutable(QStringLiteral("systemctl")),
                QStringList{QStringLiteral("--user")} + arguments);
        // The -1 stands for a systemctl that did not start or that crashed. An exit status is not
        // negative, so the two cannot be confused.
        if (!p.waitForStarted(10000)) {
            output = p.errorString();
            return -1;
        }
        p.waitForFinished(60000);
        output = QString::fromLocal8Bit(p.readAll()).trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    return s;
}

bool SetScanSchedule(TScanSchedule Schedule, const QString &Program, const TSystemdUser &Systemd,
                     QString &Message)
{
    // Asked before any file is touched, so that a refusal leaves the present schedule alone.
    if (!Systemd.Available || !Systemd.Available()) {
        Message = QStringLiteral("No systemd user session is running here: the schedule was not changed");
        return false;
    }
    const QString timer = QLatin1String(kScheduleUnit) + QStringLiteral(".timer");
    QString output;
    // Runs one systemctl command and sets Message only when it fails. The output is filled in
    // last, so a % sign in it is not taken for a mark still to be replaced.
    const auto run = [&](const QStringList &arguments) {
        const int code = Systemd.Systemctl(arguments, output);
        if (code != 0)
            Message = QStringLiteral("systemctl --user %1 failed (%2)%3")
                          .arg(arguments.join(QLatin1Char(' ')))
                          .arg(code)
                          .arg(output.isEmpty() ? QString() : QStringLiteral(": ") + output);
        return code == 0;
    };
    if (Schedule == TScanSchedule::Off) {
        // Noted before the files are removed, because the closing message depends on it.
        const bool had = QFileInfo::exists(UnitPath(".timer"));
        // A timer that is not known (any more) cannot be disabled: that is no failure here.
        if (had && !run({QStringLiteral("disable"), QStringLiteral("--now"), timer}))
            return false;
        // Removal comes after the disabling, which needs the unit still in place. Both files are
        // tried even when there was no timer, so a service file left by a schedule that was only
        // half written goes too.
        for (const char *suffix : {".timer", ".service"}) {
            QFile file(UnitPath(suffix));
            if (file.exists() && !file.remove()) {
                Message = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
                return false;
            }
        }
        // Makes the manager forget the units whose files have just gone.
        if (!run({QStringLiteral("daemon-reload")}))
            return false;
        Message = had ? QStringLiteral("Scheduled scans are off") : QStringLiteral("No scan was scheduled");
        return true;
    }
    if (!QDir().mkpath(SystemdUserFolder())) {
        Message = QStringLiteral("Cannot create the folder %1").arg(SystemdUserFolder());
        return false;
    }
    QString why;
    // The service goes first, and a failure there stops the timer from being written, so no new
    // timer is put in place without the service it starts.
    if (!WriteWhole(UnitPath(".service"), ScheduledScanService(Program), why) ||
        !WriteWhole(UnitPath(".timer"), ScheduledScanTimer(Schedule), why)) {
        Message = QStringLiteral("Cannot write the schedule (%1)").arg(why);
        return false;
    }
    // The reload must come before the enabling, or the manager could act on the text it read
    // earlier. With --now the timer starts at once and not only at the next login.
    if (!run({QStringLiteral("daemon-reload")}) ||
        !run({QStringLiteral("enable"), QStringLiteral("--now"), timer}))
        return false;
    Message = QStringLiteral("Scans run %1, with the saved criteria over the default folders")
                  .arg(ScanScheduleName(Schedule));
    return true;
}

TScanSchedule CurrentScanSchedule()
{
    QFile file(UnitPath(".timer"));
    // A missing file, an unreadable one and one over 64 KiB all count as no schedule.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 65536)
        return TScanSchedule::Off;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray l = line.trimmed();
        // The first such line decides, and 11 is the length of "OnCalendar=". From
        // "OnCalendar=weekly" the rest is "weekly", which gives Weekly; a time edited by hand,
        // such as "Mon 09:00", gives Off.
        if (l.startsWith("OnCalendar="))
            return ScanScheduleFromName(QString::fromUtf8(l.mid(11).trimmed())).value_or(TScanSchedule::Off);
    }
    return TScanSchedule::Off;
}

QString ScheduledScanFilesPath()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative path is ignored like an unset one, the same rule as in SystemdUserFolder.
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/Quorvane/scheduled-scan-files");
}

QSet<QByteArray> ReadScheduledScanFiles(const QString &Path)
{
    QSet<QByteArray> files;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return files;
    const QByteArray bytes = file.readAll();
    qsizetype start = 0;
    // The limit counts distinct names, since the set holds a repeated name once.
    while (start < bytes.size() && files.size() < 10'000'000) {
        // The bytes a, NUL, b, NUL, c give the names a and b; c has no NUL after it and is
        // dropped.
        const qsizetype end = bytes.indexOf('\0', start);
        if (end < 0)
            break; // a name cut short is no name
        // Two NULs in a row enclose an empty name, which is passed over.
        if (end > start)
            files.insert(bytes.mid(start, end - start));
        start = end + 1;
    }
    return files;
}

bool WriteScheduledScanFiles(const QString &Path, const QSet<QByteArray> &Files, QString &Why)
{
    const QString folder = QFileInfo(Path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            Why = QStringLiteral("cannot create the folder %1").arg(folder);
            return false;
        }
        // Only a folder made here is narrowed to its owner; one that already existed keeps its
        // mode.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A QSet has no fixed order. Sorting makes the same set of names give the same bytes each
    // time.
    QList<QByteArray> sorted = Files.values();
    std::sort(sorted.begin(), sorted.end());
    QByteArray bytes;
    // The NUL follows every name, the last one included, as ReadScheduledScanFiles drops a name
    // without it. A file name on Linux cannot contain one.
    for (const QByteArray &name : std::as_const(sorted))
        bytes += name + '\0';
    QSaveFile file(Path);
    // The mode is narrowed before the first byte is written, so the names are not put into a file
    // with wider access.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        Why = QStringLiteral("%1: %2").arg(Path, file.errorString());
        return false;
    }
    return true;
}

} // namespace qv
