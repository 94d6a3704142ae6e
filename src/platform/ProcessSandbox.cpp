#include "platform/ProcessSandbox.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <linux/close_range.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv {

namespace {

[[noreturn]] void Refused(const char *what, int error)
{
    throw ESandboxError(std::string(what) + ": " + std::strerror(error));
}

struct TFilterFree {
    void operator()(void *ctx) const { seccomp_release(static_cast<scmp_filter_ctx>(ctx)); }
};

void Allow(scmp_filter_ctx ctx, int call)
{
    if (const int rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0); rc < 0)
        Refused("seccomp_rule_add", -rc);
}

template <typename... TArgs> void AllowWhen(scmp_filter_ctx ctx, int call, TArgs... args)
{
    if (const int rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, int(sizeof...(args)), args...); rc < 0)
        Refused("seccomp_rule_add", -rc);
}

void InstallFilter(int Socket)
{
    const std::unique_ptr<void, TFilterFree> owner(seccomp_init(SCMP_ACT_KILL_PROCESS));
    auto ctx = static_cast<scmp_filter_ctx>(owner.get());
    if (!ctx)
        Refused("seccomp_init", ENOMEM);
    const auto socket = scmp_datum_t(Socket);

    // Reading the files it was handed, and seeking in them.
    for (int call : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(lseek),
                     SCMP_SYS(fstat)})
        Allow(ctx, call);
    // fstat as the C library and Qt spell it (fstatat and statx of an empty name).
    AllowWhen(ctx, SCMP_SYS(newfstatat), SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    AllowWhen(ctx, SCMP_SYS(statx), SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    // A reader that takes a descriptor of its own closes it when done (the hand-over gives it a
    // copy of the file's descriptor); the C library's and Qt's checks of a descriptor's mode.
    for (int call : {SCMP_SYS(close), SCMP_SYS(dup), SCMP_SYS(fcntl)})
        Allow(ctx, call);
    // Memory: the allocator, Tesseract's and Leptonica's buffers.
    for (int call : {SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
                     SCMP_SYS(madvise)})
        Allow(ctx, call);
    // Locks (uncontended futexes still wake and wait), clocks for the time limits.
    for (int call : {SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
                     SCMP_SYS(time), SCMP_SYS(getrusage), SCMP_SYS(sched_yield)})
        Allow(ctx, call);
    // Ending, and the signal plumbing of ending: abort() masks signals, resets SIGABRT's action
    // and sends it to this process only.
    for (int call : {SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask),
                     SCMP_SYS(rt_sigaction), SCMP_SYS(getpid), SCMP_SYS(gettid)})
        Allow(ctx, call);
    AllowWhen(ctx, SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid())));
    // Answering: frames out and requests in, on its socket only.
    for (int call : {SCMP_SYS(sendmsg), SCMP_SYS(sendto), SCMP_SYS(recvmsg), SCMP_SYS(recvfrom)})
        AllowWhen(ctx, call, SCMP_A0(SCMP_CMP_EQ, socket));
    // Writes: diagnostics (warnings, sanitizer reports) to the standard error the scan gave it,
    // and the text recogniser's remarks to the null device it opened before locking in. Nothing
    // else it holds can be written: the files it reads are open for reading only.
    for (int call : {SCMP_SYS(write), SCMP_SYS(writev)})
        Allow(ctx, call);
    // Its own CPU limit, set afresh for each file.
    AllowWhen(ctx, SCMP_SYS(prlimit64), SCMP_A0(SCMP_CMP_EQ, 0),
              SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(RLIMIT_CPU)));
    AllowWhen(ctx, SCMP_SYS(setrlimit), SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(RLIMIT_CPU)));
    AllowWhen(ctx, SCMP_SYS(getrlimit), SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(RLIMIT_CPU)));

    // Sanitizer builds (ASan with UBSan) only: UBSan checks an object's type by writing its
    // memory into a pipe of its own (to learn whether it may read it), and its reports look for
    // the program's name and maps with raw open and readlink calls. The pipes are allowed, with
    // the lookups fail instead of ending the process, so that a report still reaches the standard
    // error. The C library's own open (openat) stays forbidden.
    if (BuiltWithAddressSanitizer()) {
        Allow(ctx, SCMP_SYS(pipe));
        Allow(ctx, SCMP_SYS(pipe2));
        // ASan looks at the signal stack when an exception is thrown.
        Allow(ctx, SCMP_SYS(sigaltstack));
        for (int call : {SCMP_SYS(open), SCMP_SYS(readlink), SCMP_SYS(ioctl)})
            if (const int rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), call, 0); rc < 0)
                Refused("seccomp_rule_add", -rc);
    }

    if (const int rc = seccomp_load(ctx); rc < 0)
        Refused("seccomp_load", -rc);
}

} // namespace

bool BuiltWithAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

qint64 MappedAddressSpace()
{
    // The first field of statm: the pages of the whole address space.
    FILE *statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? qint64(pages) * qint64(::sysconf(_SC_PAGESIZE)) : 0;
}

void CloseDescriptorsFrom(int First)
{
    if (::syscall(SYS_close_range, unsigned(First), ~0u, 0u) == 0)
        return;
    // Older kernels: one at a time, up to the descriptor limit.
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (long fd = First; fd < (max > 0 ? max : 65536); ++fd)
        ::close(int(fd));
}

void LockProcessIn(const TLockInBounds &Bounds)
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        Refused("PR_SET_NO_NEW_PRIVS", errno);
    // Descriptors arrive one a file and are closed after it: a handful is plenty.
    const rlimit files{16, 16};
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
        Refused("RLIMIT_NOFILE", errno);
    if (Bounds.MoreAddressSpace > 0 && !BuiltWithAddressSanitizer()) {
        const qint64 mapped = MappedAddressSpace();
        if (mapped <= 0)
            Refused("the size of the address space", ENOENT);
        const auto bound = rlim_t(mapped + Bounds.MoreAddressSpace);
        const rlimit space{bound, bound};
        if (::setrlimit(RLIMIT_AS, &space) != 0)
            Refused("RLIMIT_AS", errno);
    }
    InstallFilter(Bounds.Socket);
}

bool TCpuAllowance::Allow(qint64 Seconds)
{
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (Seconds <= 0 && m_limit == 0)
        return true;
    if (Seconds > 0 && m_limit > 0 && Seconds == m_seconds) {
        // What the threads could have used since it was last asked, at most.
        const qint64 wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_asked).count();
        const qint64 mostUsed = m_used + (wallMs * kMaxThreads + 999) / 1000;
        if (m_limit >= mostUsed + Seconds)
            return true;
    }
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return false;
    const qint64 used = qint64(usage.ru_utime.tv_sec) + qint64(usage.ru_stime.tv_sec) + 1;
    m_used = used;
    m_asked = now;
    rlimit cpu{};
    if (::getrlimit(RLIMIT_CPU, &cpu) != 0)
        return false;
    const rlim_t wanted = Seconds > 0 ? rlim_t(used + Seconds) : RLIM_INFINITY;
    if (Seconds > 0 && cpu.rlim_cur != RLIM_INFINITY && cpu.rlim_cur >= wanted &&
        cpu.rlim_cur <= wanted + rlim_t(Seconds)) {
        m_limit = qint64(cpu.rlim_cur);
        m_seconds = Seconds;
        return true;
    }
    cpu.rlim_cur = Seconds > 0 ? wanted + rlim_t(Seconds) : RLIM_INFINITY;
    if (cpu.rlim_max != RLIM_INFINITY && cpu.rlim_cur > cpu.rlim_max)
        cpu.rlim_cur = cpu.rlim_max;
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0) {
        m_limit = -1;
        return false;
    }
    m_limit = cpu.rlim_cur == RLIM_INFINITY ? 0 : qint64(cpu.rlim_cur);
    m_seconds = Seconds;
    return true;
}

} // namespace qv
