// The CPU time a reader may take, moved ahead file by file: a process that keeps asking for
// more before each piece of work runs on; one that stops asking is ended by the system.
// Each case runs in a child process of its own (the limit stays with a process for good).

#include "platform/ProcessSandbox.h"

#include <gtest/gtest.h>

#include <chrono>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

// Burns CPU time for Ms milliseconds of it.
void Burn(int Ms)
{
    timespec start{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= Ms)
            return;
    }
}

struct AllowanceCase {
    const char *name;
    int askEveryMs;  // CPU time between two calls of Allow(1); 0: only once, at the start
    int burnMs;      // CPU time the child takes in all
    bool endedByCpu; // whether the system ends it with SIGXCPU
};

class CpuAllowanceTest : public ::testing::TestWithParam<AllowanceCase> {};

TEST_P(CpuAllowanceTest, TheLimitMovesAheadOnlyForAProcessThatAsks)
{
    const AllowanceCase c = GetParam();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TCpuAllowance cpu;
        if (!cpu.Allow(1))
            ::_exit(3);
        for (int done = 0; done < c.burnMs; done += c.askEveryMs ? c.askEveryMs : c.burnMs) {
            Burn(c.askEveryMs ? c.askEveryMs : c.burnMs);
            if (c.askEveryMs && !cpu.Allow(1))
                ::_exit(3);
        }
        // No bound at all from here.
        ::_exit(cpu.Allow(0) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.endedByCpu) {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGXCPU);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CpuAllowanceTest,
                         ::testing::Values(
                             // 1 s allowed, the limit at most 3 s of CPU time: 5 s of work runs over.
                             AllowanceCase{"once", 0, 5000, true},
                             // Asking before each 200 ms keeps the limit ahead of 4 s of work.
                             AllowanceCase{"asking", 200, 4000, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
