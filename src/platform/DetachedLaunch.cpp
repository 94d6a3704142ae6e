#include "platform/DetachedLaunch.h"

#include "platform/FileNames.h"

#include <QByteArray>

#include <vector>

#include <cerrno>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {

int LaunchDetachedWatched(const QString &ProgramPath, const QStringList &Arguments)
{
    // Everything the children need is made before the fork: between fork and exec a child of a
    // process with threads may only make calls that are safe there.
    std::vector<QByteArray> encoded;
    encoded.reserve(std::size_t(Arguments.size()) + 1);
    encoded.push_back(EncodeFileName(ProgramPath));
    for (const QString &argument : Arguments)
        encoded.push_back(EncodeFileName(argument));
    std::vector<char *> argv;
    for (QByteArray &a : encoded)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // Three generations: the first child only starts a new session and the watcher, and ends at
    // once, so it is reaped here without waiting; the watcher, reparented to init, waits for the
    // program and writes its exit code into the pipe.
    const pid_t first = ::fork();
    if (first < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (first == 0) {
        ::close(fds[0]);
        ::setsid();
        const pid_t watcher = ::fork();
        if (watcher != 0)
            ::_exit(watcher < 0 ? 1 : 0);
        const pid_t program = ::fork();
        if (program == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(kLaunchNotExecuted);
        }
        if (program > 0) {
            int status = 0;
            pid_t waited;
            while ((waited = ::waitpid(program, &status, 0)) < 0 && errno == EINTR) {
            }
            if (waited == program && WIFEXITED(status)) {
                const unsigned char code = static_cast<unsigned char>(WEXITSTATUS(status));
                // The program may outlive this one: a pipe nobody reads any more just fails.
                [[maybe_unused]] const ssize_t written = ::write(fds[1], &code, 1);
            }
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(first, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != first || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::close(fds[0]);
        return -1;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return fds[0];
}

} // namespace qv
