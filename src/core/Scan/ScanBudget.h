#pragma once
// The work one file on disk may cause, with everything nested in it: archive members, mail
// attachments, office parts and their inflation, at any depth and through any mix of them.
//
// The handler that reads the outermost file opens a budget scope; every handler and reader
// reached from there (on the same thread) opens its own scope too, which joins the open budget
// instead of starting a new one. Readers charge what they are about to produce; a charge beyond
// the budget throws EBudgetExceeded. That error passes through every nested handler up to the
// one that opened the budget, which reports it once, for the file on disk; the members handled
// until then keep their reports. Memory follows from the bound: what a scan holds at once is
// at most what it may inflate, and each reader holds one member or part at a time.
//
// Readers charge what they build from those bytes as well (text items, lines, tables of
// ranges or strings, the text gathered), by the memory it really takes, so what a file on disk
// holds at once stays within the same bound whatever it contains.
//
// The budget also carries the scan's cancel request and the file's time limit: readers poll it
// in their long loops (Poll), so a cancel or an overrun ends the file within a moment on any
// input, not only at its next report.
//
// Readers used on their own (no scope open) charge nothing; their own size limits still hold.

#include "core/Common/Errors.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>

namespace qv {

// Bytes a budget lets a file on disk produce when nothing narrower is set.
inline constexpr qint64 kDefaultMaxInflatedBytes = qint64(1) << 30; // 1 GiB
// Memory the readers of a file on disk may build from what they read (items, lines, tables,
// text), whatever is nested in it, when nothing narrower is set.
inline constexpr qint64 kDefaultMaxMemoryBytes = qint64(512) << 20; // 512 MiB
// Bytes a text reader takes from its stream at a time, when nothing narrower is set.
inline constexpr qint64 kDefaultTextBlockBytes = qint64(256) << 10; // 256 KiB

// The time one file on disk may take when nothing else is set.
inline constexpr qint64 kDefaultMaxMilliseconds = 120000; // 120 s

struct TScanLimits {
    // Bytes the readers may produce: archive members extracted or decompressed to get past
    // them, mail parts decoded, office parts inflated.
    qint64 MaxInflatedBytes = kDefaultMaxInflatedBytes;
    // Memory the readers build from it (ChargeMemory), counted apart from the bytes produced;
    // never more than MaxInflatedBytes.
    qint64 MaxMemoryBytes = kDefaultMaxMemoryBytes;
    // Entries read: archive headers and mail parts.
    qint64 MaxEntries = 1000000;
    // The largest single part a reader inflates and holds whole (a document's XML part): it
    // is held with the text made of it, so this bounds the memory one part takes.
    qint64 MaxPartBytes = 64 * 1024 * 1024;
    // Wall-clock time for the whole file, checked at charges and polls; 0 for none.
    qint64 MaxMilliseconds = kDefaultMaxMilliseconds;
    // The scan's cancel request (owned by the scan, set from any thread); none when null. Seen
    // at charges and polls, where it ends the file with EScanCancelled.
    const std::atomic<bool> *Cancel = nullptr;
    // Bytes a text reader takes from its stream at a time (text of any length is read in
    // blocks of this size, the line in progress carried into the next).
    qint64 TextBlockBytes = kDefaultTextBlockBytes;
    // Whether pictures are read at all (their text recognised): the setting Ocr, and
    // `scan --no-ocr`. Carried with the limits so that every worker of a scan has it.
    bool Ocr = true;
};

// A charge beyond the open budget. Reported once, by the handler that opened the budget.
class EBudgetExceeded : public EDocumentError {
public:
    using EDocumentError::EDocumentError;
};

// The scan was cancelled while the file was being read. It passes up like EBudgetExceeded, but
// the handler that opened the budget reports nothing for it: the file was not read, and did
// not fail (what it found before stays reported).
class EScanCancelled : public EBudgetExceeded {
public:
    using EBudgetExceeded::EBudgetExceeded;
};

class TScanBudgetScope {
public:
    // Opens a budget with these limits when none is open on this thread, else joins it.
    explicit TScanBudgetScope(const TScanLimits &Limits);
    // The same with CurrentScanLimits().
    TScanBudgetScope();
    ~TScanBudgetScope();
    TScanBudgetScope(const TScanBudgetScope &) = delete;
    TScanBudgetScope &operator=(const TScanBudgetScope &) = delete;

    // Whether this scope opened the budget (and so reports its failure).
    bool owner() const { return m_owner; }

    // Charges bytes about to be produced; throws EBudgetExceeded beyond the budget (a
    // negative count always is). Nothing when no budget is open.
    static void ChargeBytes(qint64 bytes);
    // Charges one entry; throws EBudgetExceeded beyond the budget.
    static void ChargeEntry();
    // Charges memory a reader builds from what it read (bytes its structures really take:
    // items, lines, table entries, text); throws EBudgetExceeded beyond the memory bound
    // (MaxMemoryBytes, at most MaxInflatedBytes), which is counted apart from ChargeBytes.
    static void ChargeMemory(qint64 bytes);
    // Gives back memory charged with ChargeMemory that the reader has freed again (a list it
    // empties). Nothing once the budget has been exceeded, or when none is open.
    static void ReleaseMemory(qint64 bytes);
    // The check of a long loop: throws EScanCancelled once the scan is cancelled and
    // EBudgetExceeded once the file's time is up. Cheap: the clock is read every 1,024th call.
    static void Poll();
    // Whether the open budget's scan has been cancelled (false when none is open).
    static bool CancelRequested();
    // Bytes still free; the largest qint64 when no budget is open.
    static qint64 BytesLeft();
    // Memory still free for ChargeMemory; the largest qint64 when no budget is open.
    static qint64 MemoryLeft();
    // Entries still free; the largest qint64 when no budget is open.
    static qint64 EntriesLeft();
    // The open budget's MaxPartBytes; the largest qint64 when no budget is open.
    static qint64 MaxPartBytes();

private:
    friend class TScanClockPause;
    struct TBudget {
        qint64 BytesLeft = 0;
        qint64 MemoryLeft = 0;
        qint64 MaxMemory = 0;
        qint64 EntriesLeft = 0;
        qint64 MaxPartBytes = 0;
        qint64 MaxBytes = 0;
        qint64 MaxMilliseconds = 0;
        unsigned Polls = 0;
        bool Exhausted = false;
        bool Timed = false;
        std::chrono::steady_clock::time_point Deadline;
        const std::atomic<bool> *Cancel = nullptr;
    };
    // Throws when the scan is cancelled or the file's time is up.
    static void CheckTime(const TBudget &budget);
    [[noreturn]] static void Cancelled();

    TBudget m_own;
    bool m_owner = false;
};

// Memory a reader holds for a while and then frees (the lines of one text item, say): charged as
// it grows, given back when the reader empties it (Release) and when the holder ends.
class TChargedMemory {
public:
    TChargedMemory() = default;
    ~TChargedMemory() { Release(); }
    TChargedMemory(const TChargedMemory &) = delete;
    TChargedMemory &operator=(const TChargedMemory &) = delete;

    // Charges bytes (TScanBudgetScope::ChargeMemory) and keeps count of them.
    void Charge(qint64 bytes)
    {
        TScanBudgetScope::ChargeMemory(bytes);
        m_bytes += bytes;
    }
    // Gives back everything charged so far.
    void Release()
    {
        TScanBudgetScope::ReleaseMemory(m_bytes);
        m_bytes = 0;
    }

private:
    qint64 m_bytes = 0;
};

// Sets the open budget of this thread aside while it lives: nothing done meanwhile is charged or
// polled. For handing on what a reader already holds, and was charged for, after it ran over.
class TScanBudgetPause {
public:
    TScanBudgetPause();
    ~TScanBudgetPause();
    TScanBudgetPause(const TScanBudgetPause &) = delete;
    TScanBudgetPause &operator=(const TScanBudgetPause &) = delete;

private:
    void *m_saved;
};

// Stops the open budget's clock while it lives: time spent waiting for the client to take the
// reports (a window busy, an output nobody reads) is not the file's. Nothing when no budget is
// open or it has no time limit.
class TScanClockPause {
public:
    TScanClockPause();
    ~TScanClockPause();
    TScanClockPause(const TScanClockPause &) = delete;
    TScanClockPause &operator=(const TScanClockPause &) = delete;

private:
    std::chrono::steady_clock::time_point m_start;
    bool m_timed = false;
};

// What a string, a byte array or an entry of a list really takes beyond its characters: the
// allocation's header and the allocator's rounding, or the list's slot.
inline constexpr qint64 kStringOverheadBytes = 48;

// The limits a budget opened on this thread gets: the defaults, unless a TScopedScanLimits is
// alive.
TScanLimits CurrentScanLimits();

// Sets the limits of the budgets opened on this thread while it lives (a setting of a scan, and
// narrower bounds in tests); the limits of before are put back when it ends.
class TScopedScanLimits {
public:
    explicit TScopedScanLimits(const TScanLimits &Limits);
    ~TScopedScanLimits();
    TScopedScanLimits(const TScopedScanLimits &) = delete;
    TScopedScanLimits &operator=(const TScopedScanLimits &) = delete;

private:
    TScanLimits m_before;
};

} // namespace qv
