/*
 * Helpers for a test's surroundings: scoped environment variables, small files and child
 * processes. RunCli and RunProgram both end in RunProgramWithInput, which starts the child, feeds
 * its input, waits and collects its output. An exit code of -1 covers a child that did not start,
 * ran out of time or crashed.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace qvtest {

EnvGuard::EnvGuard(const char *name, const QByteArray &value)
    : m_name(name)
{
    // m_old stays empty for an unset variable, so the destructor can tell unset from set but
    // empty.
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
    // A failed ASSERT returns from this function only; the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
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

ProcessResult RunProgramWithInput(const QString &program, const QStringList &args, const QStringList &extraEnv,
                                  const QByteArray &input, int timeoutMs)
{
    QProcess p;
    // A session of its own: the program has no controlling terminal to ask on, wherever the
    // tests run.
    p.setChildProcessModifier([] { ::setsid(); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &kv : extraEnv) {
        // Splits at the first equals sign, so A=b=c sets A to b=c.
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
    // The child now sees end of file, so one that reads its input to the end does not wait for
    // more.
    p.closeWriteChannel();
    // The time limit starts afresh here. On a timeout the child is killed and its partial output
    // dropped.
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

ProcessResult RunCli(const QString &dataDir, const QStringList &args)
{
    return RunProgram(BinPath(QStringLiteral("quorvane-cli")), args, {QStringLiteral("QUORVANE_DATA_DIR=") + dataDir});
}

} // namespace qvtest
