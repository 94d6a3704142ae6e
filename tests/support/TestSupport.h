#pragma once
// Small helpers shared by the test programs.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace qvtest {

// Sets an environment variable for the life of the object, then restores the old value.
class EnvGuard {
public:
    EnvGuard(const char *name, const QByteArray &value);
    ~EnvGuard();
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

// Writes bytes to a file, creating missing parent folders. Fails the test on error.
void WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);

// Path of a program built beside the tests (quorvane-cli, helpers).
QString BinPath(const QString &program);

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs a program to its end (at most timeoutMs) with extra environment settings.
ProcessResult RunProgram(const QString &program, const QStringList &args,
                         const QStringList &extraEnv = {}, int timeoutMs = 60000);
// The same with bytes for its standard input. Either way the program runs in a session of its
// own, without a controlling terminal.
ProcessResult RunProgramWithInput(const QString &program, const QStringList &args, const QStringList &extraEnv,
                                  const QByteArray &input, int timeoutMs = 60000);
// quorvane-cli with its data folder in dataDir.
ProcessResult RunCli(const QString &dataDir, const QStringList &args);

} // namespace qvtest
