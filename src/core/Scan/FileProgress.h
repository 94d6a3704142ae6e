#pragma once
// How far the reading of one file has come, told while the file is read, for the readers that
// spend long on one part of a file (the text recognition of a page takes seconds), so that the
// scan's percentage keeps moving within a long file.
//
// Whoever hands a file to its handler for the scan opens a TFileProgressScope with the
// callback of the file's reports. Readers mark the parts of the file they go through
// (TFileProgressPart: the pages of a document or of a picture) and say how far they are within
// the innermost part (TFileProgressScope::Report). Each whole percent of the file reached is
// one drScanning report of the file carrying that percent of the file (1 to 100); the
// handlers' own drScanning reports carry 0. The scan turns the percent of the file into its
// own percentage (ScanPercentOf), and such reports are never stored with what a file yields
// (IsFileProgress).

#include "core/Scan/ScanTypes.h"

#include <QString>

namespace qv {

class TFileProgressScope {
public:
    // Reports of the file at Path go to Record while the scope is open on this thread; a scope
    // opened inside another takes its place until it is closed.
    TFileProgressScope(TPrivacyScanCallback Record, QString Path);
    ~TFileProgressScope();
    TFileProgressScope(const TFileProgressScope &) = delete;
    TFileProgressScope &operator=(const TFileProgressScope &) = delete;

    // The reader is Fraction (0 to 1) through the innermost part open (the whole file when
    // none is): a report when that reaches a whole percent of the file not reported before.
    // Nothing when no scope is open on this thread.
    static void Report(double Fraction);

private:
    friend class TFileProgressPart;
    TPrivacyScanCallback m_record;
    QString m_path;
    int m_reported = 0;          // the percent of the file reported last
    double m_from = 0, m_to = 1; // the range of the file the innermost part covers
    TFileProgressScope *m_outer;
};

// The Index-th of Count parts of the range open (a page of a document): progress reported
// while it is open is progress within it.
class TFileProgressPart {
public:
    TFileProgressPart(qint64 Index, qint64 Count);
    ~TFileProgressPart();
    TFileProgressPart(const TFileProgressPart &) = delete;
    TFileProgressPart &operator=(const TFileProgressPart &) = delete;

private:
    double m_from = 0, m_to = 1; // the range it replaced
};

// Whether a report tells how far a file has come (and is not one of what the file yields).
bool IsFileProgress(TPrivacyScanStatus Status, int Percent);

// The scan's percentage for a report of file File of Files: a file's progress becomes the
// share of the scan it stands for (File's own share split by its percent); every other
// report keeps its percentage.
int ScanPercentOf(TPrivacyScanStatus Status, int Percent, qint64 File, qint64 Files);

// Callback with every report's percentage turned by ScanPercentOf, for the reports of file
// File of Files; Callback is called by reference and must outlive what is returned.
TPrivacyScanCallback WithScanPercent(const TPrivacyScanCallback &Callback, qint64 File, qint64 Files);

} // namespace qv
