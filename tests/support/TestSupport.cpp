/*
 * Gives tests their files, environment settings and child processes. The program runners funnel
 * into Run, which starts a QProcess, feeds its input, waits and returns exit code and output in a
 * ProcessResult. For tests that need a second user, OtherUserFolder looks for a place that
 * OtherUserMayEnter accepts, takes program copies from copyProgram and starts them with runAsUser.
 * Check isValid before using such a folder, and copy a program before running it.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

EnvGuard::EnvGuard(const char *name, const QByteArray &value)
    : m_name(name)
{
    // An unset variable leaves m_old without a value, which differs from one set to an empty
    // value, so the destructor knows whether to restore or to unset.
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    qputenv(name, value);
}

EnvGuard::~EnvGuard()
{
    if (m_old)
        qputenv(m_name.constData(), *m_old);
    else
        qunsetenv(m_name.constData());
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT macros return from this function only; the calling test is marked failed but carries
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString BinPath(const QString &program)
{
    return QStringLiteral(QV_BIN_DIR) + QLatin1Char('/') + program;
}

ProcessResult RunProgram(const QString &program, const QStringList &args, const QStringList &extraEnv,
                         int timeoutMs)
{
    return RunProgramWithInput(program, args, extraEnv, QByteArray(), timeoutMs);
}

namespace {

// exitCode stays -1 when the program does not start, overruns its time or crashes; only a crash
// still delivers the output. The time limit applies to the start and to the run separately.
ProcessResult Run(const QString &program, const QStringList &args, const QStringList &extraEnv,
                  const QByteArray &input, int timeoutMs, const QString &workingDir)
{
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    // A session of its own: the program has no controlling terminal to ask on, wherever the
    // tests run.
    p.setChildProcessModifier([] { ::setsid(); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &kv : extraEnv) {
        // Splits at the first equals sign, so "A=b=c" sets A to "b=c". Each entry needs one.
        const qsizetype eq = kv.indexOf(QLatin1Char('='));
        env.insert(kv.left(eq), kv.mid(eq + 1));
    }
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted(timeoutMs))
        return r;
    if (!input.isEmpty())
        p.write(input);
    // Signals end of input; without it a program that reads to the end would wait until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

ProcessResult RunProgramWithInput(const QString &program, const QStringList &args,
                                  const QStringList &extraEnv, const QByteArray &input, int timeoutMs)
{
    return Run(program, args, extraEnv, input, timeoutMs, QString());
}

ProcessResult RunCli(const QString &dataDir, const QStringList &args)
{
    return RunProgram(BinPath(QStringLiteral("quorvane-cli")), args, {QStringLiteral("QUORVANE_DATA_DIR=") + dataDir});
}

bool OtherUserMayEnter(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::geteuid() != 0)
        return ::access(name.constData(), X_OK) == 0; // the helper runs programs as this user
    // The same rights as qv_helper_as_user gives up to, in a child of this process.
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const gid_t nobodyGroup = 65534;
        // Groups go first and the user id last, since after setuid the process has lost the right
        // to change the others.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ::_exit(::access(name.constData(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    // A signal can interrupt the wait, so EINTR means try again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

OtherUserFolder::OtherUserFolder()
{
    QStringList places{QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
                       QStringLiteral("/dev/shm")};
    // The temporary folder is often /tmp itself, which would otherwise be tried and reported
    // twice.
    places.removeDuplicates();
    QStringList reasons;
    for (const QString &place : places) {
        QByteArray pattern = QFile::encodeName(place + QStringLiteral("/qv-other-user-XXXXXX"));
        if (!::mkdtemp(pattern.data())) {
            reasons.append(place + QStringLiteral(": cannot make a folder there (") +
                           QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'));
            continue;
        }
        const QString made = QFile::decodeName(pattern);
        // mkdtemp has written the real name into pattern and made the folder with mode 0700, so it
        // must be opened to others before the check.
        if (::chmod(pattern.constData(), 0755) == 0 && OtherUserMayEnter(made)) {
            m_path = made;
            return;
        }
        reasons.append(place + QStringLiteral(": the user the programs run as may not enter it"));
        QDir(made).removeRecursively();
    }
    m_whyNot =
        QStringLiteral("no folder that the user \"nobody\" may enter: ") + reasons.join(QStringLiteral("; "));
}

OtherUserFolder::~OtherUserFolder()
{
    if (m_path.isEmpty())
        return;
    // A test may have left folders closed to their owner; open them again so all can go.
    QStringList folders{m_path};
    // Each folder is opened before it is listed, because a closed one would hide its subfolders.
    // Links are skipped, as chmod would follow them to targets outside this tree.
    while (!folders.isEmpty()) {
        const QString folder = folders.takeLast();
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        for (const QFileInfo &fi :
             QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (!fi.isSymLink())
                folders.append(fi.filePath());
        }
    }
    QDir(m_path).removeRecursively();
}

QString OtherUserFolder::copyProgram(const QString &program)
{
    const QString source = BinPath(program);
    const QString copy = filePath(program);
    // QFile::copy does not overwrite, so copying the same program twice returns an empty string;
    // ini files already present are just skipped.
    if (!QFile::copy(source, copy))
        return QString();
    if (::chmod(QFile::encodeName(copy).constData(), 0755) != 0)
        return QString();
    for (const QFileInfo &fi :
         QDir(QStringLiteral(QV_BIN_DIR)).entryInfoList({QStringLiteral("*.ini")}, QDir::Files)) {
        const QString resource = filePath(fi.fileName());
        if (!QFileInfo::exists(resource) && (!QFile::copy(fi.filePath(), resource) ||
                                             ::chmod(QFile::encodeName(resource).constData(), 0644) != 0))
            return QString();
    }
    return copy;
}

ProcessResult OtherUserFolder::runAsUser(const QString &program, const QStringList &args,
                                         const QStringList &extraEnv, int timeoutMs) const
{
    // The helper starts from the build folder under the test's own user and receives the program
    // to run as its first argument.
    return Run(BinPath(QStringLiteral("qv_helper_as_user")), QStringList{program} + args, extraEnv,
               QByteArray(), timeoutMs, m_path);
}

} // namespace qvtest
