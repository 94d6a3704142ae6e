#pragma once
// The matcher: every place in a text where a criterion ends a whole number of its type's
// layouts, found for all criteria in one pass over the text and reported as findings.

#include "core/Scan/IdValidity.h"
#include "core/Scan/ScanTypes.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace qv {

// The 1-based position of the first occurrence of needle in text at or after the 1-based
// position start, or 0. Case-insensitive as the matcher needs it: the needle is lower-cased
// (QChar::toLower per code unit); its first character must appear in the text exactly in that
// lower case or in its upper case, every further text character is lower-cased before it is
// compared. An empty needle is never found.
qsizetype FindTextNoCase(QStringView needle, QStringView text, qsizetype start);

// The places ScanText reports, in its order: the index of the criterion in SearchItems and the
// 1-based position of the occurrence in text.
void ForEachMatch(QStringView text, const TSearchItems &SearchItems,
                  const std::function<void(qsizetype criterion, qsizetype position)> &onMatch);
// The same places with the verdict on each: the whole number at the place judged by the rules of
// the layouts that accept it (fcNone for ptCustom).
void ForEachMatch(
    QStringView text, const TSearchItems &SearchItems,
    const std::function<void(qsizetype criterion, qsizetype position, TFindingCheck check)> &onMatch);

// Runs the criteria over one text under test (lines each followed by CR LF) and reports every
// accepted place as drFound through callback, with Path as current path. For each criterion in
// order, for each of its type's patterns and each of the pattern's forms in order, the
// occurrences in ascending position; a position is reported at most once per criterion. The
// value reported is always the criterion's text, with the verdict on the number found; the
// number itself is not reported. The cancel answer is not looked at.
// Recognised text (a picture's, read by text recognition) has every finding marked as such, and
// after the places above come those where letters and digits the recogniser confuses are put
// right (core/Scan/RecognitionConfusions.h).
void ScanText(QStringView text, const QString &Path, const QString &ArchiveName,
              const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback, bool AllowVault,
              bool AllowShred, bool AllowOpen, bool Recognised = false);

// ScanText over a text that arrives in blocks, each of whole lines (each line followed by CR
// LF): the reports are exactly those of one ScanText over the blocks joined, in its order, made
// when Finish is called. What it keeps between blocks is the verdicts of the places found, as
// runs of equal verdicts, never the text.
class TBlockScan {
public:
    TBlockScan(const QString &Path, const QString &ArchiveName, const TSearchItems &SearchItems,
               const TPrivacyScanCallback &Callback, bool AllowVault, bool AllowShred, bool AllowOpen);
    // Searches the next block.
    void Add(QStringView Block);
    // Reports what the blocks so far hold and starts over.
    void Finish();

private:
    struct TRun {
        TFindingCheck Check;
        qint64 Count;
    };
    QString m_path, m_archiveName;
    const TSearchItems &m_searchItems;
    const TPrivacyScanCallback &m_callback;
    bool m_allowVault, m_allowShred, m_allowOpen;
    // Per criterion, per form of its layouts (in the order the reports follow), the verdicts.
    std::vector<std::vector<std::vector<TRun>>> m_found;
};

} // namespace qv
