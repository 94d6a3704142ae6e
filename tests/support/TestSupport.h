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

// A folder for a test that runs a program as an ordinary user through qv_helper_as_user (which,
// started as root, gives up root's rights to the user "nobody"). That user must pass through
// every parent of the program and of the files it works on, and a build folder or a temporary
// folder inside a home of mode 0700 is closed to it: so the programs are copied in here and the
// files are made here. The folder is made under the first of the temporary folder, /tmp,
// /var/tmp and /dev/shm that the user may enter, and removed with all it holds at the end.
class OtherUserFolder {
public:
    OtherUserFolder();
    ~OtherUserFolder();
    OtherUserFolder(const OtherUserFolder &) = delete;
    OtherUserFolder &operator=(const OtherUserFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    // Why no folder could be made (every place tried, with its reason).
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }
    // Copies a program built beside the tests, and the language files it reads beside itself,
    // into the folder; returns the copy's path, or an empty string when the copy failed.
    QString copyProgram(const QString &program);
    // Runs program (a copy made by copyProgram) through qv_helper_as_user, in this folder.
    ProcessResult runAsUser(const QString &program, const QStringList &args, const QStringList &extraEnv = {},
                            int timeoutMs = 60000) const;

private:
    QString m_path;
    QString m_whyNot;
};

// Whether the user qv_helper_as_user runs programs as may enter folder and every folder above
// it (asked of the system as that user).
bool OtherUserMayEnter(const QString &folder);

} // namespace qvtest
