#pragma once
// A lock that serialises one read-change-write of a stored file between processes (and
// threads): "<file>.lock" beside it. A holder that died leaves a lock that is recognised as
// stale; a live holder keeps it only for one read-change-write.

#include <QLockFile>
#include <QString>

namespace qv {

class FileLock {
public:
    // Waits up to waitMs (20 s) for the lock of the file at storePath.
    explicit FileLock(const QString &storePath, int waitMs = 20000);
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // False when the lock could not be had (the folder cannot be written, or another holder
    // kept it past the wait).
    bool locked() const { return m_locked; }
    // Why the lock could not be had, in words for the user; empty while locked.
    QString failure() const;

private:
    QLockFile m_lock;
    bool m_locked = false;
};

} // namespace qv
