#pragma once
// Numbers in recognised text (pictures read by text recognition) where the recogniser took a
// letter for a digit or a digit for a letter: the usual confusions are accepted where a layout
// wants the other kind of character, and the number is judged as it would read with them put
// right. A number the recogniser glued to the words beside it counts as whole too.

#include "core/Scan/IdValidity.h"
#include "core/Scan/ScanTypes.h"

#include <QChar>
#include <QStringView>

#include <functional>
#include <optional>

namespace qv {

// The digit a recogniser may have read as this letter (O 0, I and l 1, Z 2, S 5, G 6, B 8).
std::optional<QChar> DigitReadAsLetter(QChar letter);
// The letter a recogniser may have read as this digit (0 O, 1 I, 2 Z, 5 S, 6 G, 8 B).
std::optional<QChar> LetterReadAsDigit(QChar digit);

// Every place of text where a criterion (not a custom one) ends a whole number of one of its
// type's layouts once at least one confused character is put right, or once the letters that
// touch a digit at either end of it are taken apart from it (recognition loses the spaces
// between a number and its words: "SSN123-45-6789is"), in criterion order, then
// ascending position (1-based, of the criterion's first character, as ForEachMatch gives it).
// Places for which Known answers true (the ones the plain search found) are passed over. The
// verdict is that of the number put right, every accepting layout having its say as in the
// plain search.
void ForEachConfusedMatch(
    QStringView text, const TSearchItems &SearchItems,
    const std::function<bool(qsizetype criterion, qsizetype position)> &Known,
    const std::function<void(qsizetype criterion, qsizetype position, TFindingCheck check)> &onMatch);

} // namespace qv
