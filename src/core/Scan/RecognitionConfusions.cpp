/*
 * Slides each layout of a criterion's type over the text and repairs, character by character, what
 * the layout refuses, using the two confusion tables. A window counts when its repaired letters
 * and digits end in the criterion and something was repaired, or a letter touches a digit at its
 * edge. The repaired window is then written into a working copy of the text, where MatchesLayout
 * judges it in its surroundings, and CheckNumber judges the number itself. Verdicts gather by
 * position and go to the caller once all layouts of that criterion are done.
 */
#include "core/Scan/RecognitionConfusions.h"

#include "core/Scan/IdLayouts.h"

#include <map>

namespace qv {

// Case matters: of the lower-case letters just l has an entry, so a small o or s gives no digit
// and the window under test is dropped.
std::optional<QChar> DigitReadAsLetter(QChar letter)
{
    switch (letter.unicode()) {
    case u'O':
        return QLatin1Char('0');
    case u'I':
    case u'l':
        return QLatin1Char('1');
    case u'Z':
        return QLatin1Char('2');
    case u'S':
        return QLatin1Char('5');
    case u'G':
        return QLatin1Char('6');
    case u'B':
        return QLatin1Char('8');
    default:
        return std::nullopt;
    }
}

std::optional<QChar> LetterReadAsDigit(QChar digit)
{
    switch (digit.unicode()) {
    case u'0':
        return QLatin1Char('O');
    case u'1':
        return QLatin1Char('I');
    case u'2':
        return QLatin1Char('Z');
    case u'5':
        return QLatin1Char('S');
    case u'6':
        return QLatin1Char('G');
    case u'8':
        return QLatin1Char('B');
    default:
        return std::nullopt;
    }
}

namespace {

// These slots are counted against the criterion; other pattern characters, such as a separator,
// are passed over. A B slot counts here, but no confusion is tried for it.
bool IsDigitOrLetterSlot(QChar p)
{
    return p == QLatin1Char('N') || p == QLatin1Char('A') || p == QLatin1Char('B');
}

// One passing layout outweighs a failing one, and a failing one outweighs a layout without a rule:
// fail with pass gives pass, none with fail gives fail. The order of the arguments makes no
// difference.
TFindingCheck Combined(TFindingCheck a, TFindingCheck b)
{
    if (a == fcPass || b == fcPass)
        return fcPass;
    if (a == fcFail || b == fcFail)
        return fcFail;
    return fcNone;
}

} // namespace

void ForEachConfusedMatch(
    QStringView text, const TSearchItems &SearchItems,
    const std::function<bool(qsizetype criterion, qsizetype position)> &Known,
    const std::function<void(qsizetype criterion, qsizetype position, TFindingCheck check)> &onMatch)
{
    const qsizetype L = text.size();
    // The text with the window under test put right; put back after each window.
    QString work = text.toString();
    // Custom and empty criteria are skipped but keep their index, so ci given to Known and onMatch
    // is an index into SearchItems.
    for (qsizetype ci = 0; ci < SearchItems.size(); ++ci) {
        const TPrivacySearchItem &item = SearchItems[ci];
        if (item.ItemType == ptCustom)
            continue;
        // The criterion's letters and digits, lower-cased: what the number must end in.
        QString wanted;
        for (QChar c : item.text())
            if (c.isLetterOrNumber())
                wanted += c.toCaseFolded();
        const qsizetype k = wanted.size();
        if (k == 0)
            continue;
        std::map<qsizetype, TFindingCheck> found; // position -> verdict, ascending
        for (const TIdLayout &layout : LayoutTable(item.ItemType)) {
            const QString &pattern = layout.Pattern;
            const qsizetype n = pattern.size();
            // A pattern of at least 4 characters keeps s + n - 3, handed to MatchesLayout below,
            // at 1 or more even for the first window.
            if (n < 4 || n > L)
                continue;
            QString fixed(n, Qt::Uninitialized);
            for (qsizetype s = 0; s + n <= L; ++s) {
                bool confused = false;
                bool fits = true;
                qsizetype slotsSeen = 0;       // letter and digit slots from the end
                qsizetype criterionStart = -1; // 0-based, in the text
                // Read from the right, because the criterion is the end of the number. With the
                // pattern NNN-NN-NNNN, criterion 6789 and the text 123-45-G789, the 9, 8 and 7
                // match first, then G becomes 6 and matches wanted[0]. That is the fourth slot, so
                // criterionStart is s + 7 and the reported position s + 8.
                for (qsizetype j = n - 1; j >= 0 && fits; --j) {
                    const QChar p = pattern[j];
                    QChar c = text[s + j];
                    if (!PatternCharAccepts(p, c)) {
                        std::optional<QChar> other;
                        if (p == QLatin1Char('N'))
                            other = DigitReadAsLetter(c);
                        else if (p == QLatin1Char('A'))
                            other = LetterReadAsDigit(c);
                        if (!other) {
                            fits = false;
                            break;
                        }
                        c = *other;
                        confused = true;
                    }
                    // The repaired character is kept and compared, not the one in the text. fixed
                    // is complete once the loop has reached j = 0 with fits still true, and it is
                    // not used otherwise.
                    fixed[j] = c;
                    if (IsDigitOrLetterSlot(p) && slotsSeen < k) {
                        ++slotsSeen;
                        if (c.toCaseFolded() != wanted[k - slotsSeen])
                            fits = false;
                        if (slotsSeen == k)
                            criterionStart = s + j;
                    }
                }
                // criterionStart stays -1 when the criterion has more letters and digits than the
                // layout has slots.
                if (!fits || criterionStart < 0)
                    continue;
                // Recognition loses the space between a number and the word beside it: a
                // letter touching a digit at either end of the number does not make it part
                // of a word.
                const bool gluedBefore = s > 0 && pattern[0] == QLatin1Char('N') && text[s - 1].isLetter();
                const bool gluedAfter =
                    s + n < L && pattern[n - 1] == QLatin1Char('N') && text[s + n].isLetter();
                // Without a repair or a touching letter, this window is a matter for the plain
                // search.
                if (!confused && !gluedBefore && !gluedAfter)
                    continue;
                const qsizetype position = criterionStart + 1;
                // Asked before work is altered, so leaving here needs nothing put back.
                if (Known(ci, position))
                    continue;
                // The boundaries and leads are those of the number put right.
                for (qsizetype j = 0; j < n; ++j)
                    work[s + j] = fixed[j];
                if (gluedBefore)
                    work[s - 1] = QLatin1Char(' ');
                if (gluedAfter)
                    work[s + n] = QLatin1Char(' ');
                // Each repair replaced one character by one, so L and the offsets of text hold for
                // work too. The original characters go back before the result is looked at;
                // otherwise later windows and layouts would read this window's repairs.
                const bool whole = MatchesLayout(work, L, s + n - 3, layout);
                for (qsizetype j = 0; j < n; ++j)
                    work[s + j] = text[s + j];
                if (gluedBefore)
                    work[s - 1] = text[s - 1];
                if (gluedAfter)
                    work[s + n] = text[s + n];
                if (!whole)
                    continue;
                const TFindingCheck check =
                    layout.Rule == irNone ? fcNone : CheckNumber(layout.Rule, fixed, pattern);
                // Within one layout the position moves with s, so a position found twice comes
                // from two layouts, and their verdicts are merged into one report.
                auto it = found.find(position);
                if (it == found.end())
                    found.emplace(position, check);
                else
                    it->second = Combined(it->second, check);
            }
        }
        for (const auto &[position, check] : found)
            onMatch(ci, position, check);
    }
}

} // namespace qv
