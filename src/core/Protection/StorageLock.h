#pragma once
// One lock for the whole secure storage of a data folder: the master password's hash, the
// password list, the note list and the vault list are each read, changed and written while it
// is held, so that two programs never lose each other's changes. It is "secure-storage.lock" in
// the data folder (the file lock the settings and the criteria file use). A holder never waits
// for the user while it holds it; another program waits a bounded time, then is told the
// storage is busy. Taken again by the thread that holds it, it is the same hold.

#include "platform/FileLock.h"

#include <QString>

#include <memory>

namespace qv {

class TStorageLock {
public:
    // How long another program waits before the storage is called busy.
    static constexpr int kWaitMs = 25000;

    TStorageLock();
    ~TStorageLock();
    TStorageLock(const TStorageLock &) = delete;
    TStorageLock &operator=(const TStorageLock &) = delete;

    bool Locked() const { return m_locked; }
    // What to tell the user when the lock could not be had.
    QString Failure() const;
    static QString BusyText();

private:
    std::unique_ptr<FileLock> m_lock; // absent for a nested hold
    bool m_locked = false;
    bool m_nested = false;
};

} // namespace qv
