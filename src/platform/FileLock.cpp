#include "platform/FileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

namespace qv {

FileLock::FileLock(const QString &storePath, int waitMs) : m_lock(storePath + QStringLiteral(".lock"))
{
    m_lock.setStaleLockTime(30000);
    QDeadlineTimer deadline(waitMs);
    while (true) {
        if (m_lock.tryLock(0)) {
            m_locked = true;
            // It holds only the holder's process id and host, but it lives among the user's files.
            QFile::setPermissions(storePath + QStringLiteral(".lock"), QFile::ReadOwner | QFile::WriteOwner);
            return;
        }
        if (m_lock.error() == QLockFile::PermissionError || m_lock.error() == QLockFile::UnknownError ||
            deadline.hasExpired())
            return;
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
