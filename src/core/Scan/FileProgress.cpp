/*
 * Turns a reader's fraction within a page into whole percents of its file, then of the scan. A
 * scope puts itself into a thread-local pointer, parts narrow the range held in that scope, and
 * Report maps a fraction into the range and calls the scope's callback. Scopes and parts save what
 * they replace and put it back when destroyed, so they must close in reverse order of opening, on
 * the thread that opened them.
 */
#include "core/Scan/FileProgress.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The scope open on this thread: the one whose file this thread is reading.
thread_local TFileProgressScope *t_scope = nullptr;

} // namespace

TFileProgressScope::TFileProgressScope(TPrivacyScanCallback Record, QString Path)
    : m_record(std::move(Record)), m_path(std::move(Path)), m_outer(t_scope)
{
    t_scope = this;
}

TFileProgressScope::~TFileProgressScope()
{
    t_scope = m_outer;
}

void TFileProgressScope::Report(double Fraction)
{
    TFileProgressScope *const scope = t_scope;
    if (!scope || !scope->m_record || !std::isfinite(Fraction))
        return;
    // With the second of two pages open the range is 0.5 to 1, so a Fraction of 0.5 gives 0.75,
    // reported as 75.
    const double inFile = scope->m_from + (scope->m_to - scope->m_from) * std::clamp(Fraction, 0.0, 1.0);
    // The small addend makes up for binary rounding: 0.29 * 100 comes out just below 29 and would
    // be floored to 28.
    const int percent = std::clamp(int(std::floor(inFile * 100 + 1e-9)), 0, 100);
    if (percent <= scope->m_reported)
        return;
    scope->m_reported = percent;
    bool cancel = false; // a cancel reaches the reader through its budget
    scope->m_record(drScanning, scope->m_path, IPrivacyItemPtr(), cancel, percent, QString());
}

TFileProgressPart::TFileProgressPart(qint64 Index, qint64 Count)
{
    TFileProgressScope *const scope = t_scope;
    if (!scope)
        return;
    m_from = scope->m_from;
    m_to = scope->m_to;
    if (Count < 1 || Index < 0 || Index >= Count)
        return; // not a part: progress within it is progress within the range open
    const double share = (m_to - m_from) / double(Count);
    scope->m_from = m_from + share * double(Index);
    scope->m_to = scope->m_from + share;
}

TFileProgressPart::~TFileProgressPart()
{
    if (TFileProgressScope *const scope = t_scope) {
        scope->m_from = m_from;
        scope->m_to = m_to;
    }
}

bool IsFileProgress(TPrivacyScanStatus Status, int Percent)
{
    return Status == drScanning && Percent > 0;
}

int ScanPercentOf(TPrivacyScanStatus Status, int Percent, qint64 File, qint64 Files)
{
    if (!IsFileProgress(Status, Percent) || Files < 1 || File < 0 || File >= Files)
        return Percent;
    // At 50 percent of file 2 (counted from 0) of 8 this is (200 + 50) / 8 = 31.
    return int((File * 100 + qMin(Percent, 100)) / Files);
}

TPrivacyScanCallback WithScanPercent(const TPrivacyScanCallback &Callback, qint64 File, qint64 Files)
{
    return
        [&Callback, File, Files](TPrivacyScanStatus Status, const QString &Path, const IPrivacyItemPtr &Item,
                                 bool &Cancel, int Percent, const QString &Reason) {
            Callback(Status, Path, Item, Cancel, ScanPercentOf(Status, Percent, File, Files), Reason);
        };
}

} // namespace qv
