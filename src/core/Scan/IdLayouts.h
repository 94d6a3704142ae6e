#pragma once
// The layouts ("patterns") of the ID types and the test whether a place in a text is a whole
// number of such a layout.
//
// A pattern character stands for one text character: "N" an ASCII digit, "A" a letter, "B" a
// letter or digit, " " U+0020 or U+00A0, "-" U+002D, U+00AD, U+0006, U+2012, U+2013 or U+2014,
// anything else any character. Letters and digits are told by QChar::isLetter and
// QChar::isLetterOrNumber, one UTF-16 code unit at a time.

#include "core/Scan/IdTypes.h"
#include "core/Scan/IdValidity.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace qv {

// The patterns of one ID type, in their fixed order.
using TFormatsArray = QStringList;

// One layout of a kind: its pattern and the rule its numbers are judged by.
struct TIdLayout {
    QString Pattern;
    TIdRule Rule = irNone;
    // What a number of this layout begins with, one of these (ignoring case): the X, Y or Z of
    // an NIE, the countries whose IBAN has this shape. Empty: whatever the pattern accepts.
    QStringList Leads;
};
using TIdLayoutTable = QList<TIdLayout>;

// The layouts of a type, in their fixed order: first the ones every scan has always searched,
// then the printed forms of the issuers (pairs of a NINO, groups of an NIR or IBAN, the 11-digit
// German tax ID, NIEs, the 2026 NHI, 14- and 19-digit cards). Built once for the process; an
// empty table for a value outside the 13 types.
const TIdLayoutTable &LayoutTable(TPrivacySearchItemType type);

// One country of the IBAN registry: its code and the layout of its BBAN as the registry writes
// it ("4a6n8n": four letters, six digits, eight digits; "c" a letter or digit).
struct TIbanCountry {
    const char *Code;
    const char *Bban;
    // The IBAN's length: four (country and check digits) and the BBAN's.
    int length() const;
    // The IBAN as a pattern, compact ("AANNAAAANNNNNNNNNNNNNN") or in groups of four separated
    // by spaces ("AANN AAAA NNNN NNNN NNNN NN").
    QString pattern(bool grouped) const;
};
const QList<TIbanCountry> &IbanCountries();

// The patterns of a type; ptCustom has one empty pattern (no layout check), a value outside the
// 13 types none.
TFormatsArray PatternsForType(TPrivacySearchItemType type);

// The same list, built once for the process (for the matcher's inner loops). An empty list for
// a value outside the 13 types.
const TFormatsArray &PatternTable(TPrivacySearchItemType type);

// The forms in which a criterion is searched for one pattern. When the pattern's last four
// characters hold a space (or else a "-"), the first of them splits the criterion there: the
// forms carry U+0020 and U+00A0 (or U+00AD, U+0006, U+002D, U+2012, U+2013, U+2014, in this
// order) at that place. Otherwise, and always for ptCustom, the criterion alone. Then, when the
// criterion's characters fall on the pattern's last letters and digits with separators between
// them that the forms above do not place (two separators, as in "AA NN NN NN A", or one in
// front of the last four pattern characters), the forms with every separator where the
// pattern holds it, in every combination of its characters, the first separator varying
// slowest.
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

// Whether the text from the 1-based position start begins with one of leads (ignoring case);
// true for no leads.
bool BeginsWithLead(QStringView text, qsizetype start, const QStringList &leads);

// MatchesPattern with the layout's pattern, and the number begins with one of its leads.
bool MatchesLayout(QStringView text, qsizetype L, qsizetype index, const TIdLayout &layout);

} // namespace qv
