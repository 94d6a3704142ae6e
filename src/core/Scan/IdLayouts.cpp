/*
 * Holds the written layouts of each ID type, derives from them the strings to search for, and
 * tests whether a hit fits the whole layout. A search takes the patterns from PatternTable, turns
 * the criterion into forms with MakeCriterionVariants, and passes each place found to
 * MatchesPattern with the same pattern. The forms and the test must agree on which characters
 * count as a space or a dash. The only state is the pattern table, which stays constant once
 * built.
 */
#include "core/Scan/IdLayouts.h"

#include <array>

namespace qv {

TFormatsArray PatternsForType(TPrivacySearchItemType type)
{
    switch (type) {
    case ptCustom:
        return {QString()};
    case ptSocialSecurity:
        return {"NNN-NN-NNNN", "NNNNNNNNN", "NNN NN NNNN"};
    case ptCreditCard:
        return {"NNNN-NNNN-NNNN-NNNN", "NNNNNNNNNNNNNNNN", "NNNN NNNN NNNN NNNN",
                "NNNN-NNNNNN-NNNNN",   "NNNNNNNNNNNNNNN",  "NNNN NNNNNN NNNNN"};
    // Account numbers have no fixed length, so there is one all-digit pattern for each length from
    // 6 to 31, which makes 26.
    case ptBankAccount: {
        TFormatsArray patterns;
        for (int length = 6; length <= 31; ++length)
            patterns.append(QString(length, QLatin1Char('N')));
        return patterns;
    }
    case ptNewZealandNHI:
        return {"AAA-NNNN", "AAANNNN", "AAA NNNN"};
    case ptNewZealandIRD:
        return {"NN-NNN-NNN", "NNNNNNNN", "NN NNN NNN", "NNN-NNN-NNN", "NNNNNNNNN", "NNN NNN NNN"};
    case ptEnglandNIN:
        return {"AANNNNNNA", "AA NN NN NN A", "AANNNNNN", "AA NN NN NN"};
    case ptFranceINSEE:
        return {"NNNNNBBNNNNNN NN", "NNNNNBBNNNNNNNN", "NNNNNBBNNNNNN-NN"};
    case ptGermanyTIN:
        return {"NN-NNNNNNN", "NNNNNNNNN", "NN NNNNNNN"};
    case ptSpainDNI:
        return {"NNNNNNNN-A", "NNNNNNNNA", "NNNNNNNN A"};
    case ptItalyFiscal:
        return {QString(16, QLatin1Char('B'))};
    case ptAustraliaTFN:
        return {"NNN-NNN-NNN", "NNNNNNNNN", "NNN NNN NNN"};
    case ptCanadaSIN:
        return {"NNN-NNN-NNN", "NNNNNNNNN", "NNN NNN NNN"};
    }
    return {};
}

// The table is built on the first call, which C++ makes safe between threads, and callers may keep
// the reference. The range check keeps a stored byte of 13 or more from indexing past the array.
const TFormatsArray &PatternTable(TPrivacySearchItemType type)
{
    static const std::array<TFormatsArray, kPrivacySearchItemTypeCount> table = [] {
        std::array<TFormatsArray, kPrivacySearchItemTypeCount> t;
        for (int i = 0; i < kPrivacySearchItemTypeCount; ++i)
            t[i] = PatternsForType(static_cast<TPrivacySearchItemType>(i));
        return t;
    }();
    static const TFormatsArray none;
    return type < kPrivacySearchItemTypeCount ? table[type] : none;
}

QStringList MakeCriterionVariants(const QString &pattern, const QString &criterion,
                                  TPrivacySearchItemType type)
{
    if (type == ptCustom)
        return {criterion};
    // The last four pattern characters include the separator, so a four-character criterion
    // reaches one character further left. For "NNNNNNNN-A" they are "NN-A" with the dash at 2, so
    // the separator goes in at 3 and "678Z" becomes "678-Z". "NNN-NN-NNNN" ends in "NNNN" and
    // leaves the criterion whole.
    const QStringView last4 = QStringView(pattern).last(qMin<qsizetype>(4, pattern.size()));
    // The separator goes before the criterion's character number k + 1 (k = 1..4); a criterion
    // shorter than k gets it at its end.
    const auto withSeparator = [&](qsizetype k, char16_t separator) {
        QString form = criterion;
        form.insert(qMin(k, form.size()), QChar(separator));
        return form;
    };
    const qsizetype space = last4.indexOf(QLatin1Char(' '));
    if (space >= 0)
        return {withSeparator(space + 1, u' '), withSeparator(space + 1, u'\u00A0')};
    const qsizetype dash = last4.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        QStringList forms;
        for (char16_t separator : {u'\u00AD', u'\u0006', u'-', u'\u2012', u'\u2013', u'\u2014'})
            forms.append(withSeparator(dash + 1, separator));
        return forms;
    }
    return {criterion};
}

namespace {

inline bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool IsLetterOrDigit(char16_t c)
{
    // Setting bit 0x20 folds ASCII capitals onto small letters, so one range test serves both; "@"
    // and "[" become 0x60 and 0x7B, just outside it.
    if (c < 0x80)
        return IsAsciiDigit(c) || ((c | 0x20) >= u'a' && (c | 0x20) <= u'z');
    return QChar::isLetterOrNumber(c);
}

inline bool IsLetter(char16_t c)
{
    if (c < 0x80)
        return (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
    return QChar::isLetter(c);
}

} // namespace

// The space and dash sets here must stay in step with the separators MakeCriterionVariants
// inserts, or forms that were found would be refused.
bool PatternCharAccepts(QChar p, QChar ch)
{
    const char16_t c = ch.unicode();
    switch (p.unicode()) {
    case u'N':
        return IsAsciiDigit(c);
    case u'A':
        return IsLetter(c);
    case u'B':
        return IsLetterOrDigit(c);
    case u' ':
        return c == u' ' || c == u'\u00A0';
    case u'-':
        return c == u'-' || c == u'\u00AD' || c == u'\u0006' || c == u'\u2012' || c == u'\u2013' ||
               c == u'\u2014';
    default:
        return true;
    }
}

// In "SSN 123-45-6789" the last four digits begin at index 12, so E is 15 and, with a pattern of
// 11 characters, S is 5. The pattern is then compared with positions 5 to 15.
bool MatchesPattern(QStringView text, qsizetype L, qsizetype index, QStringView pattern)
{
    L = qMin(L, text.size());
    const qsizetype E = index + 3; // the occurrence's last character
    const qsizetype P = pattern.size();
    const qsizetype S = E - P + 1; // where the whole number would begin
    if (S < 1 || E > L)
        return false;
    // The check above has already ensured that S is at least 1 and E at most L, so the pattern
    // comparison stays inside the text.
    const QChar *t = text.data() - 1; // 1-based access: t[pos]
    if (E < L) {
        const char16_t c = t[E + 1].unicode();
        if (c == u',' || c == u'.') {
            // With nine "N", "123456789.50" is refused because a digit follows the point. A
            // pattern with separators passes this test, and so does a number whose point ends the
            // sentence.
            if (E + 1 < L && IsAsciiDigit(t[E + 2].unicode())) {
                bool allN = true;
                for (QChar pc : pattern)
                    allN = allN && pc == QLatin1Char('N');
                if (allN)
                    return false;
            }
        } else {
            if (IsLetterOrDigit(c))
                return false;
            if (S > 1 && IsLetterOrDigit(t[S - 1].unicode()))
                return false;
        }
    }
    for (qsizetype i = 0; i < P; ++i)
        if (!PatternCharAccepts(pattern[i], t[S + i]))
            return false;
    return true;
}

} // namespace qv
