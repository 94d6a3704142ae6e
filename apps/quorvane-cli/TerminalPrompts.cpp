#include "TerminalPrompts.h"

#include "Cli.h"

#include "platform/TextCodec.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace qv::cli {

namespace {

// Questions on a terminal stop after this many entries of the password.
constexpr int kMaxTerminalEntries = 5;

// While echo is off, the terminal's settings from before, for a signal that ends the program in
// the middle of a question (Ctrl-C, a hang-up, a kill): its handler puts them back, then lets the
// signal end the program as it would have.
int g_hiddenFd = -1;
termios g_shown{};
// (A stop, Ctrl-Z, is left to the shell, which keeps the terminal's settings of a stopped job and
// gives them back at fg: the question goes on hidden.)
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreEchoAndEnd(int sig)
{
    if (g_hiddenFd >= 0)
        ::tcsetattr(g_hiddenFd, TCSANOW, &g_shown);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Echo off on a terminal for the life of the object, back on however the question ends.
class TEchoOff {
public:
    explicit TEchoOff(int fd) : m_fd(fd)
    {
        if (::tcgetattr(fd, &m_saved) != 0)
            return;
        g_shown = m_saved;
        g_hiddenFd = fd;
        struct sigaction action {};
        action.sa_handler = RestoreEchoAndEnd;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &action, &m_before[i]);
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
        m_active = true;
    }
    ~TEchoOff()
    {
        if (!m_active)
            return;
        ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
        g_hiddenFd = -1;
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &m_before[i], nullptr);
        (void)!::write(m_fd, "\n", 1);
    }
    TEchoOff(const TEchoOff &) = delete;
    TEchoOff &operator=(const TEchoOff &) = delete;

private:
    int m_fd;
    termios m_saved{};
    struct sigaction m_before[std::size(kEndingSignals)]{};
    bool m_active = false;
};

// The controlling terminal, opened for the length of one question.
class TTerminal {
public:
    // /dev/tty reaches the user even when standard input or output is redirected. The open fails
    // without a controlling terminal, which IsOpen reports.
    TTerminal() : m_fd(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {}
    ~TTerminal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }

    std::optional<QString> Ask(const QString &prompt, bool echo)
    {
        if (m_fd < 0)
            return std::nullopt;
        const QByteArray p = prompt.toLocal8Bit();
        (void)!::write(m_fd, p.constData(), size_t(p.size()));
        std::optional<TEchoOff> hidden;
        if (!echo)
            hidden.emplace(m_fd);
        QByteArray line;
        bool ended = false;
        for (;;) {
            char c;
            const ssize_t n = ::read(m_fd, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ended = line.isEmpty();
                break;
            }
            if (c == '\n')
                break;
            line.append(c);
        }
        hidden.reset();
        if (ended)
            return std::nullopt;
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromLocal8Bit(line);
        line.fill('\0');
        return text;
    }

private:
    int m_fd;
};

} // namespace

TTerminalPrompts::TTerminalPrompts(const QString &passwordFile) : m_file(passwordFile)
{
    // The environment variable counts only when no file was passed in.
    if (m_file.isEmpty())
        m_file = qEnvironmentVariable("QUORVANE_PASSWORD_FILE");
}

bool TTerminalPrompts::HasTerminal()
{
    return TTerminal().IsOpen();
}

std::optional<QString> TTerminalPrompts::ReadHidden(const QString &prompt)
{
    return TTerminal().Ask(prompt, false);
}

std::optional<QString> TTerminalPrompts::ReadLine(const QString &prompt)
{
    return TTerminal().Ask(prompt, true);
}

bool TTerminalPrompts::CanAnswer(QString &error)
{
    if (!m_file.isEmpty()) {
        // The file the user named, through a symbolic link too.
        QByteArray bytes;
        if (!ReadFileLimited(m_file, 64 * 1024, bytes)) {
            error = QStringLiteral("cannot read the password file %1").arg(m_file);
            return false;
        }
        // Only the first line counts: "abc\r\nxyz" yields "abc", and a file without a line break
        // is used whole.
        const qsizetype end = bytes.indexOf('\n');
        QByteArray line = end < 0 ? bytes : bytes.left(end);
        if (line.endsWith('\r'))
            line.chop(1);
        m_filePassword = QString::fromUtf8(line);
        bytes.fill('\0');
        return true;
    }
    if (HasTerminal())
        return true;
    error = QStringLiteral("the master password is needed: run this on a terminal, or give --password-file FILE "
                           "(or QUORVANE_PASSWORD_FILE)");
    return false;
}

IMasterPasswordPrompts::TEntry TTerminalPrompts::AskPassword(QString &password)
{
    if (m_filePassword) {
        // One answer to the entry question; a creation that came second asks it too.
        if (m_fileEntered)
            return TEntry::Cancelled;
        m_fileEntered = true;
        password = *m_filePassword;
        return TEntry::Entered;
    }
    if (++m_asked > kMaxTerminalEntries)
        return TEntry::Cancelled;
    const std::optional<QString> typed = ReadHidden(QStringLiteral("Master password: "));
    if (!typed || typed->isEmpty())
        return TEntry::Cancelled;
    password = *typed;
    return TEntry::Entered;
}

// Returns an empty string for no password. The terminal allows three tries, and an empty first
// entry ends them early; a file password that fails the check is not retried.
QString TTerminalPrompts::NewPassword(const char *what)
{
    if (m_filePassword) {
        if (m_fileUsed)
            return QString();
        m_fileUsed = true;
        QString p = *m_filePassword, confirmation = *m_filePassword;
        const QString problem = TMasterPassword::CheckNewPassword(p, confirmation);
        if (!problem.isEmpty()) {
            ShowMessage(problem);
            return QString();
        }
        return p;
    }
    for (int tries = 0; tries < 3; ++tries) {
        const std::optional<QString> first = ReadHidden(QStringLiteral("%1: ").arg(QLatin1String(what)));
        if (!first || first->isEmpty())
            return QString();
        const std::optional<QString> second = ReadHidden(QStringLiteral("Confirm Password: "));
        if (!second)
            return QString();
        QString p = *first, confirmation = *second;
        const QString problem = TMasterPassword::CheckNewPassword(p, confirmation);
        if (problem.isEmpty())
            return p;
        ShowMessage(problem);
    }
    return QString();
}

QString TTerminalPrompts::AskNewPassword()
{
    if (!m_filePassword && !HasTerminal())
        return QString();
    Err() << "No master password yet. "
          << "It is very important that you remember your master password as it cannot be recovered if "
             "forgotten.\n";
    Err().flush();
    return NewPassword("New master password");
}

bool TTerminalPrompts::ConfirmReset()
{
    // Only someone at the terminal may throw the protected data away.
    if (m_filePassword || !HasTerminal())
        return false;
    const std::optional<QString> answer =
        ReadLine(QStringLiteral("Forgot the password? ") + TMasterPassword::ResetWarningText() +
                 QStringLiteral(" Reset it? [y/N] "));
    return answer && (answer->trimmed().toLower() == QLatin1String("y") ||
                      answer->trimmed().toLower() == QLatin1String("yes"));
}

QString TTerminalPrompts::AskResetPassword()
{
    return NewPassword("New master password");
}

void TTerminalPrompts::ShowMessage(const QString &text)
{
    Err() << "quorvane-cli: " << text << "\n";
    Err().flush();
}

} // namespace qv::cli
