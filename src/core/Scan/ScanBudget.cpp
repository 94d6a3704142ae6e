/*
 * Keeps one budget per thread, reached through a thread-local pointer to the data inside the scope
 * that opened it. Charges and polls look that pointer up, lower the counters and throw when a
 * bound, the deadline or a cancel request is met; without a budget they do nothing. The pause
 * classes lift the pointer or move the deadline for a while. The limits for new budgets are a
 * separate thread-local value, copied when a budget opens.
 */
#include "core/Scan/ScanBudget.h"

#include <limits>

namespace qv {

namespace {

// Untyped because TBudget is private to TScanBudgetScope; the members cast it back. It owns
// nothing and points into a scope object, so it must not outlive that scope.
thread_local void *tBudget = nullptr;
thread_local TScanLimits tLimits;

} // namespace

TScanBudgetScope::TScanBudgetScope(const TScanLimits &Limits)
{
    // A joining scope leaves m_own unused and ignores its Limits: the outermost scope's bounds
    // hold for everything nested in it.
    if (tBudget)
        return;
    m_own.BytesLeft = Limits.MaxInflatedBytes;
    // With the defaults this is 512 MiB; with MaxInflatedBytes set to 100 MiB it is 100 MiB.
    m_own.MaxMemory = qMin(Limits.MaxMemoryBytes, Limits.MaxInflatedBytes);
    m_own.MemoryLeft = m_own.MaxMemory;
    m_own.EntriesLeft = Limits.MaxEntries;
    m_own.MaxPartBytes = Limits.MaxPartBytes;
    m_own.MaxBytes = Limits.MaxInflatedBytes;
    m_own.MaxMilliseconds = Limits.MaxMilliseconds;
    m_own.Cancel = Limits.Cancel;
    if (Limits.MaxMilliseconds > 0) {
        m_own.Timed = true;
        m_own.Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Limits.MaxMilliseconds);
    }
    tBudget = &m_own;
    m_owner = true;
}

TScanBudgetScope::TScanBudgetScope() : TScanBudgetScope(CurrentScanLimits()) {}

// A scope that merely joined must leave the pointer alone, since the outer reader goes on
// charging.
TScanBudgetScope::~TScanBudgetScope()
{
    if (m_owner)
        tBudget = nullptr;
}

namespace {

// 120000 gives "120 s", while 1500 is no whole second and gives "1500 ms".
QString Duration(qint64 ms)
{
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

} // namespace

void TScanBudgetScope::Cancelled()
{
    throw EScanCancelled(QStringLiteral("The scan was cancelled"));
}

// Cancel is tested first, so a cancelled scan that has also run out of time ends as cancelled and
// not as a failed file.
void TScanBudgetScope::CheckTime(const TBudget &budget)
{
    if (budget.Cancel && budget.Cancel->load(std::memory_order_relaxed))
        Cancelled();
    if (budget.Timed && std::chrono::steady_clock::now() > budget.Deadline)
        throw EBudgetExceeded(
            QStringLiteral("Reading the file took longer than %1").arg(Duration(budget.MaxMilliseconds)));
}

void TScanBudgetScope::ChargeBytes(qint64 bytes)
{
    auto *budget = static_cast<TBudget *>(tBudget);
    if (!budget)
        return;
    // A charge of exactly what is left passes: with 10 bytes left, 10 leaves 0 and 11 throws.
    if (bytes < 0 || bytes > budget->BytesLeft) {
        budget->BytesLeft = 0; // whatever comes next fails too
        budget->Exhausted = true;
        throw EBudgetExceeded(QStringLiteral("File expands beyond the decompression bound"));
    }
    budget->BytesLeft -= bytes;
    CheckTime(*budget);
}

void TScanBudgetScope::ChargeMemory(qint64 bytes)
{
    auto *budget = static_cast<TBudget *>(tBudget);
    if (!budget)
        return;
    if (bytes < 0 || bytes > budget->MemoryLeft) {
        budget->MemoryLeft = 0;
        budget->BytesLeft = 0; // whatever comes next fails too
        budget->Exhausted = true;
        throw EBudgetExceeded(QStringLiteral("Reading the file takes more memory than its bound of %1 MB")
                                  .arg(budget->MaxMemory / (1024 * 1024)));
    }
    budget->MemoryLeft -= bytes;
    // Charges come in small steps here (an item, a line): the clock is read as in Poll.
    if (budget->Cancel && budget->Cancel->load(std::memory_order_relaxed))
        Cancelled();
    // True when the count is a multiple of 1,024. Poll shares the counter, so a loop that mixes
    // both calls still reads the clock once per 1,024 of them.
    if ((++budget->Polls & 1023) == 0)
        CheckTime(*budget);
}

// Does not throw, as ~TChargedMemory calls it, possibly while an error unwinds. After an overrun
// nothing is given back, or later charges would succeed again. The cap matters for a holder that
// counted bytes while no budget was open: releasing them must not lift MemoryLeft above its bound.
void TScanBudgetScope::ReleaseMemory(qint64 bytes)
{
    auto *budget = static_cast<TBudget *>(tBudget);
    if (!budget || budget->Exhausted || bytes <= 0)
        return;
    budget->MemoryLeft = qMin(budget->MaxMemory, budget->MemoryLeft + bytes);
}

void TScanBudgetScope::ChargeEntry()
{
    auto *budget = static_cast<TBudget *>(tBudget);
    if (!budget)
        return;
    // With a bound of 2 the third entry throws, and so does each one after it, because the count
    // stays at 0.
    if (budget->EntriesLeft <= 0)
        throw EBudgetExceeded(QStringLiteral("File holds too many entries"));
    --budget->EntriesLeft;
    CheckTime(*budget);
}

void TScanBudgetScope::Poll()
{
    auto *budget = static_cast<TBudget *>(tBudget);
    if (!budget)
        return;
    if (budget->Cancel && budget->Cancel->load(std::memory_order_relaxed))
        Cancelled();
    if ((++budget->Polls & 1023) == 0)
        CheckTime(*budget);
}

bool TScanBudgetScope::CancelRequested()
{
    const auto *budget = static_cast<const TBudget *>(tBudget);
    return budget && budget->Cancel && budget->Cancel->load(std::memory_order_relaxed);
}

qint64 TScanBudgetScope::BytesLeft()
{
    const auto *budget = static_cast<const TBudget *>(tBudget);
    return budget ? budget->BytesLeft : std::numeric_limits<qint64>::max();
}

qint64 TScanBudgetScope::MemoryLeft()
{
    const auto *budget = static_cast<const TBudget *>(tBudget);
    return budget ? budget->MemoryLeft : std::numeric_limits<qint64>::max();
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

// A scope opened during the pause finds no budget and starts one of its own. The pause must end
// before the scope that owns the saved budget does, as the destructor puts the pointer back
// unchecked.
TScanBudgetPause::TScanBudgetPause() : m_saved(tBudget)
{
    tBudget = nullptr;
}

TScanBudgetPause::~TScanBudgetPause()
{
    tBudget = m_saved;
}

TScanClockPause::TScanClockPause()
{
    const auto *budget = static_cast<const TScanBudgetScope::TBudget *>(tBudget);
    m_timed = budget && budget->Timed;
    if (m_timed)
        m_start = std::chrono::steady_clock::now();
}

TScanClockPause::~TScanClockPause()
{
    auto *budget = static_cast<TScanBudgetScope::TBudget *>(tBudget);
    // Moves the deadline by the time spent waiting: 5 s of pause turn a deadline at 120 s into one
    // at 125 s. Cancel requests are not held back by this.
    if (m_timed && budget && budget->Timed)
        budget->Deadline += std::chrono::steady_clock::now() - m_start;
}

TScanLimits CurrentScanLimits()
{
    return tLimits;
}

// Budgets already open keep the bounds they copied. Nested objects must end in reverse order, each
// restoring what it found.
TScopedScanLimits::TScopedScanLimits(const TScanLimits &Limits) : m_before(tLimits)
{
    tLimits = Limits;
}

TScopedScanLimits::~TScopedScanLimits()
{
    tLimits = m_before;
}

} // namespace qv
