#include "platform/DetachedLaunch.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

using namespace qv;

namespace {

// What the descriptor yields once the program has ended: its exit code, or -1 for an end
// without one. Waits at most a minute (a program that never ends fails the test there).
int ExitOf(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1)
        return -2;
    unsigned char code = 0;
    const ssize_t n = ::read(fd, &code, 1);
    return n == 1 ? int(code) : -1;
}

struct LaunchCase {
    const char *name;
    QString program;
    QStringList arguments;
    int expected;
};

class Launch : public testing::TestWithParam<LaunchCase> {};

TEST_P(Launch, TheExitCodeComesBackThroughTheDescriptor)
{
    const int fd = LaunchDetachedWatched(GetParam().program, GetParam().arguments);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ExitOf(fd), GetParam().expected);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Launch,
    testing::Values(LaunchCase{"Success", "/bin/sh", {"-c", "exit 0"}, 0},
                    LaunchCase{"NoHandler", "/bin/sh", {"-c", "exit 3"}, 3},
                    LaunchCase{"NotAProgram", "/nonexistent/xdg-open", {}, kLaunchNotExecuted},
                    LaunchCase{"KilledBySignal", "/bin/sh", {"-c", "kill -9 $$"}, -1}),
    [](const testing::TestParamInfo<LaunchCase> &info) { return std::string(info.param.name); });

// The program gets its arguments as they are, however a shell would read them, and runs in a
// session of its own (so a terminal's Ctrl-C does not reach what it opened).
TEST(Launch, ArgumentsReachTheProgramUntouchedInASessionOfItsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.path() + "/out";
    const QString odd = "a file; $(touch " + dir.path() + "/pwned) 'x'.txt";
    const int fd = LaunchDetachedWatched(
        "/bin/sh", {"-c", "printf '%s|%s' \"$1\" \"$(ps -o sid= -p $$ | tr -d ' ')\" > \"$2\"", "sh", odd, out});
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ExitOf(fd), 0);
    ::close(fd);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList parts = QString::fromUtf8(f.readAll()).split('|');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], odd);
    EXPECT_FALSE(QFile::exists(dir.path() + "/pwned"));
    EXPECT_NE(parts[1].toLongLong(), qint64(::getsid(0)));
}

} // namespace
