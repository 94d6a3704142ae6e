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
// Readers used on their own (no scope open) charge nothing; their own size limits still hold.

#include "core/Common/Errors.h"

#include <QtGlobal>

#include <chrono>

namespace qv {

// Bytes a budget lets a file on disk produce when nothing narrower is set.
inline constexpr qint64 kDefaultMaxInflatedBytes = qint64(1) << 30; // 1 GiB
// Bytes a text reader takes from its stream at a time, when nothing narrower is set.
inline constexpr qint64 kDefaultTextBlockBytes = qint64(256) << 10; // 256 KiB

struct TScanLimits {
    // Bytes the readers may produce: archive members extracted or decompressed to get past
    // them, mail parts decoded, office parts inflated.
    qint64 MaxInflatedBytes = kDefaultMaxInflatedBytes;
    // Entries read: archive headers and mail parts.
    qint64 MaxEntries = 1000000;
    // The largest single part a reader inflates and holds whole (a document's XML part): it
    // is held with the text made of it, so this bounds the memory one part takes.
    qint64 MaxPartBytes = 64 * 1024 * 1024;
    // Wall-clock time for the whole file, checked at every charge; 0 for none.
    qint64 MaxMilliseconds = 0;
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
    // Bytes still free; the largest qint64 when no budget is open.
    static qint64 BytesLeft();
    // Entries still free; the largest qint64 when no budget is open.
    static qint64 EntriesLeft();
    // The open budget's MaxPartBytes; the largest qint64 when no budget is open.
    static qint64 MaxPartBytes();

private:
    struct TBudget {
        qint64 BytesLeft = 0;
        qint64 EntriesLeft = 0;
        qint64 MaxPartBytes = 0;
        bool Timed = false;
        std::chrono::steady_clock::time_point Deadline;
    };
    static void CheckTime();

    TBudget m_own;
    bool m_owner = false;
};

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
