#include "core/Scan/ScanBudget.h"

#include <limits>

namespace qv {

namespace {

thread_local void *tBudget = nullptr;
thread_local TScanLimits tLimits;

} // namespace

TScanBudgetScope::TScanBudgetScope(const TScanLimits &Limits)
{
    if (tBudget)
        return;
    m_own.BytesLeft = Limits.MaxInflatedBytes;
    m_own.EntriesLeft = Limits.MaxEntries;
    m_own.MaxPartBytes = Limits.MaxPartBytes;
    if (Limits.MaxMilliseconds > 0) {
        m_own.Timed = true;
        m_own.Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Limits.MaxMilliseconds);
    }
    tBudget = &m_own;
    m_owner = true;
}

TScanBudgetScope::TScanBudgetScope() : TScanBudgetScope(CurrentScanLimits()) {}

TScanBudgetScope::~TScanBudgetScope()
{
    if (m_owner)
        tBudget = nullptr;
}

void TScanBudgetScope::CheckTime()
{
    auto *budget = static_cast<TBudget *>(tBudget);
    if (budget->Timed && std::chrono::steady_clock::now() > budget->Deadline)
        throw EBudgetExceeded(QStringLiteral("File takes longer than the time bound"));
}

void TScanBudgetScope::ChargeBytes(qint64 bytes)
{
    auto *budget = static_cast<TBudget *>(tBudget);
    if (!budget)
        return;
    if (bytes < 0 || bytes > budget->BytesLeft) {
        budget->BytesLeft = 0; // whatever comes next fails too
        throw EBudgetExceeded(QStringLiteral("File expands beyond the decompression bound"));
    }
    budget->BytesLeft -= bytes;
    CheckTime();
}

void TScanBudgetScope::ChargeEntry()
{
    auto *budget = static_cast<TBudget *>(tBudget);
    if (!budget)
        return;
    if (budget->EntriesLeft <= 0)
        throw EBudgetExceeded(QStringLiteral("File holds too many entries"));
    --budget->EntriesLeft;
    CheckTime();
}

qint64 TScanBudgetScope::BytesLeft()
{
    const auto *budget = static_cast<const TBudget *>(tBudget);
    return budget ? budget->BytesLeft : std::numeric_limits<qint64>::max();
}

qint64 TScanBudgetScope::EntriesLeft()
{
    const auto *budget = static_cast<const TBudget *>(tBudget);
    return budget ? budget->EntriesLeft : std::numeric_limits<qint64>::max();
}

qint64 TScanBudgetScope::MaxPartBytes()
{
    const auto *budget = static_cast<const TBudget *>(tBudget);
    return budget ? budget->MaxPartBytes : std::numeric_limits<qint64>::max();
}

TScanLimits CurrentScanLimits()
{
    return tLimits;
}

TScopedScanLimits::TScopedScanLimits(const TScanLimits &Limits) : m_before(tLimits)
{
    tLimits = Limits;
}

TScopedScanLimits::~TScopedScanLimits()
{
    tLimits = m_before;
}

} // namespace qv
