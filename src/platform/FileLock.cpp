/*
 * Takes the lock by polling in the constructor until it is had, fails for good or a deadline
 * passes, then words the outcome from the lock's last error.
 */
#include "platform/FileLock.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

namespace qv {

FileLock::FileLock(const QString &storePath) : m_lock(storePath + QStringLiteral(".lock"))
{
    m_lock.setStaleLockTime(30000);
    QDeadlineTimer deadline(20000);
    while (true) {
        if (m_lock.tryLock(0)) {
            m_locked = true;
            return;
        }
        // Another holder's lock may be released in time; a permission or unknown error ends the
        // wait at once.
        if (m_lock.error() == QLockFile::PermissionError || m_lock.error() == QLockFile::UnknownError ||
            deadline.hasExpired())
            return;
        // The random pause of 1 to 10 ms keeps several waiting processes from retrying in step.
        QThread::msleep(1 + QRandomGenerator::global()->bounded(10));
    }
}

QString FileLock::failure() const
{
    if (m_locked)
        return {};
    switch (m_lock.error()) {
    case QLockFile::LockFailedError:
        return QStringLiteral("another program kept it locked");
    case QLockFile::PermissionError:
        return QStringLiteral("the folder cannot be written");
    default:
        return QStringLiteral("the folder cannot be written or does not exist");
    }
}

} // namespace qv
