#include "core/Protection/StorageLock.h"

#include "core/Common/LangText.h"

namespace qv {

namespace {

// How many holds of this thread are open: the lock file is taken by the first only.
thread_local int t_holds = 0;

} // namespace

TStorageLock::TStorageLock()
{
    if (t_holds > 0) {
        m_nested = true;
        m_locked = true;
        ++t_holds;
        return;
    }
    m_lock = std::make_unique<FileLock>(UserDataFolder() + QStringLiteral("secure-storage"), kWaitMs);
    m_locked = m_lock->locked();
    if (m_locked)
        ++t_holds;
}

TStorageLock::~TStorageLock()
{
    if (m_locked)
        --t_holds;
}

QString TStorageLock::BusyText()
{
    return ReadLangText(
        "Password", "Busy",
        "The secure storage is busy: another program is changing it. Please try again in a moment");
}

QString TStorageLock::Failure() const
{
    if (m_locked)
        return QString();
    return BusyText() + QStringLiteral(" (") + (m_lock ? m_lock->failure() : QString()) + QStringLiteral(")");
}

} // namespace qv
