#pragma once
// Locking a process in before it reads anything from outside: no new privileges, bounds on its
// address space and CPU time, and a seccomp filter that ends it (SIGSYS) on any system call
// beyond reading and decoding what it already holds and answering over its socket. Nothing it
// can still do opens, creates, connects to or starts anything. The calls it keeps, and why, are
// listed in the README ("Readers in a sandbox").

#include <QtGlobal>

#include <chrono>
#include <stdexcept>

namespace qv {

class ESandboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether this program was built with AddressSanitizer (which reserves terabytes of address
// space for its shadow, so that no bound on the address space can hold it).
bool BuiltWithAddressSanitizer();

// The bytes of address space the process has mapped now (its VmSize); 0 when unknown.
qint64 MappedAddressSpace();

// Closes every descriptor from First up.
void CloseDescriptorsFrom(int First);

struct TLockInBounds {
    int Socket = -1; // the only descriptor the process may send and receive on
    // Address space the process may map beyond what it has mapped at lock-in; 0: no bound.
    // Not set under AddressSanitizer (see BuiltWithAddressSanitizer).
    qint64 MoreAddressSpace = 0;
};

// Locks the calling process in for good; from here on it reads only descriptors it holds or
// receives, writes only diagnostics to the standard error and frames to Socket. Raises
// ESandboxError with the reason when the system refuses a step (the process must not go on).
void LockProcessIn(const TLockInBounds &Bounds);

// The CPU time a locked-in process may take, moved ahead file by file (the soft RLIMIT_CPU; past
// it the system ends the process with SIGXCPU).
class TCpuAllowance {
public:
    // Lets the process run at least Seconds more of CPU time from now, at most about twice that
    // (the limit is moved only when what is left is less than Seconds). The process's CPU time
    // is asked of the system only when the wall time since it was last asked could have used up
    // the room (all its threads busy), so that a run of small files costs no system call each.
    // 0: no bound. Callable after LockProcessIn. False when refused.
    bool Allow(qint64 Seconds);

    // Threads a reader may run at once, at most (it can start none once locked in).
    static constexpr qint64 kMaxThreads = 64;

private:
    qint64 m_limit = -1;  // the soft limit set last, in seconds of CPU time; 0: none; -1: not set
    qint64 m_seconds = 0; // the Seconds it was set for
    qint64 m_used = 0;    // CPU seconds used (rounded up) when it was last asked
    std::chrono::steady_clock::time_point m_asked; // when that was
};

} // namespace qv
