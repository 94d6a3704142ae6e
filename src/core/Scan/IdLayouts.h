#pragma once
// The layouts ("patterns") of the ID types and the test whether a place in a text is a whole
// number of such a layout.
//
// A pattern character stands for one text character: "N" an ASCII digit, "A" a letter, "B" a
// letter or digit, " " U+0020 or U+00A0, "-" U+002D, U+00AD, U+0006, U+2012, U+2013 or U+2014,
// anything else any character. Letters and digits are told by QChar::isLetter and
// QChar::isLetterOrNumber, one UTF-16 code unit at a time.

#include "core/Scan/IdTypes.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace qv {

// The patterns of one ID type, in their fixed order.
using TFormatsArray = QStringList;

// The patterns of a type; ptCustom has one empty pattern (no layout check), a value outside the
// 13 types none.
TFormatsArray PatternsForType(TPrivacySearchItemType type);

// The same list, built once for the process (for the matcher's inner loops). An empty list for
// a value outside the 13 types.
const TFormatsArray &PatternTable(TPrivacySearchItemType type);

// The forms in which a criterion is searched for one pattern. When the pattern's last four
// characters hold a space (or else a "-"), the first of them splits the criterion there: the
// forms carry U+0020 and U+00A0 (or U+00AD, U+0006, U+002D, U+2012, U+2013, U+2014, in this
// order) at that place. Otherwise, and always for ptCustom, the criterion alone.
QStringList MakeCriterionVariants(const QString &pattern, const QString &criterion,
                                  TPrivacySearchItemType type);

// Whether pattern character p accepts text character c.
bool PatternCharAccepts(QChar p, QChar c);

// Whether the occurrence whose last four characters begin at the 1-based position index of text
// (L characters long) is a whole number in the pattern's layout: the pattern must end where the
// occurrence ends, and no letter or digit may touch the number (a "," or "." after it is
// allowed, unless a digit follows it and the pattern is all "N": then the occurrence is the
// integer part of a decimal number). Positions outside the text are rejected.
bool MatchesPattern(QStringView text, qsizetype L, qsizetype index, QStringView pattern);

} // namespace qv
