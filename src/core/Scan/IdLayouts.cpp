/*
 * Holds the written forms of each kind of number and tests whether text at a given place has one
 * of them. Static rows and the IBAN registry are built into one table per type on first use, which
 * LayoutTable hands out in full and PatternTable as bare patterns in the same order.
 * MakeCriterionVariants spells the end of a wanted number in the ways a pattern can separate it,
 * and MatchesLayout checks the whole number around such an end. The pattern characters N, A, B,
 * space and hyphen get their meaning from PatternCharAccepts, and the separator lists used for the
 * variants have to agree with it.
 */
#include "core/Scan/IdLayouts.h"

#include <algorithm>
#include <array>

namespace qv {

namespace {

// One row as it stands in the constant tables; Append turns it into a TIdLayout with Qt strings
// and a split list of leads.
struct LayoutRow {
    const char16_t *Pattern;
    TIdRule Rule;
    const char *Leads = nullptr; // what the number may begin with, separated by spaces; null: anything
};

// The layouts of each kind. The first rows of every table are the layouts every scan has always
// searched, in their order; the rows after them are the forms in which issuers print their
// numbers.

const LayoutRow kSocialSecurity[] = {
    {u"NNN-NN-NNNN", irSocialSecurity},
    {u"NNNNNNNNN", irSocialSecurity},
    {u"NNN NN NNNN", irSocialSecurity},
};

const LayoutRow kCreditCard[] = {
    {u"NNNN-NNNN-NNNN-NNNN", irPaymentCard},
    {u"NNNNNNNNNNNNNNNN", irPaymentCard},
    {u"NNNN NNNN NNNN NNNN", irPaymentCard},
    {u"NNNN-NNNNNN-NNNNN", irPaymentCard},
    {u"NNNNNNNNNNNNNNN", irPaymentCard},
    {u"NNNN NNNNNN NNNNN", irPaymentCard},
    // 14 digits (Diners Club), 19 digits (Visa, Discover, UnionPay, Maestro)
    {u"NNNN NNNNNN NNNN", irPaymentCard},
    {u"NNNN-NNNNNN-NNNN", irPaymentCard},
    {u"NNNNNNNNNNNNNN", irPaymentCard},
    {u"NNNN NNNN NNNN NNNN NNN", irPaymentCard},
    {u"NNNN-NNNN-NNNN-NNNN-NNN", irPaymentCard},
    {u"NNNNNNNNNNNNNNNNNNN", irPaymentCard},
};

const LayoutRow kNewZealandNHI[] = {
    {u"AAA-NNNN", irNewZealandNHI},
    {u"AAANNNN", irNewZealandNHI},
    {u"AAA NNNN", irNewZealandNHI},
    // issued since July 2026; its check is not published in full
    {u"AAANNAA", irNone},
    {u"AAA NN AA", irNone},
    {u"AAA-NNAA", irNone},
};

const LayoutRow kNewZealandIRD[] = {
    {u"NN-NNN-NNN", irNewZealandIRD},  {u"NNNNNNNN", irNewZealandIRD},  {u"NN NNN NNN", irNewZealandIRD},
    {u"NNN-NNN-NNN", irNewZealandIRD}, {u"NNNNNNNNN", irNewZealandIRD}, {u"NNN NNN NNN", irNewZealandIRD},
};

// The forms without the last letter do not match the front of a full number: MatchesPattern
// refuses AANNNNNN when a letter follows directly, so the full form needs rows of its own.
const LayoutRow kEnglandNIN[] = {
    {u"AANNNNNNA", irEnglandNIN},   {u"AA NN NN NN A", irEnglandNIN}, {u"AANNNNNN", irEnglandNIN},
    {u"AA NN NN NN", irEnglandNIN}, {u"AANNNNNN A", irEnglandNIN},
};

const LayoutRow kFranceINSEE[] = {
    {u"NNNNNBBNNNNNN NN", irFranceINSEE},
    {u"NNNNNBBNNNNNNNN", irFranceINSEE},
    {u"NNNNNBBNNNNNN-NN", irFranceINSEE},
    // the printed groups; "BB" takes the department 2A and 2B of Corsica
    {u"N NN NN BB NNN NNN NN", irFranceINSEE},
};

const LayoutRow kGermanyTIN[] = {
    {u"NN-NNNNNNN", irNone},
    {u"NNNNNNNNN", irNone},
    {u"NN NNNNNNN", irNone},
    // the tax identification number
    {u"NNNNNNNNNNN", irGermanyTIN},
    {u"NN NNN NNN NNN", irGermanyTIN},
};

const LayoutRow kSpainDNI[] = {
    {u"NNNNNNNN-A", irSpainDNI},
    {u"NNNNNNNNA", irSpainDNI},
    {u"NNNNNNNN A", irSpainDNI},
    // the NIE of foreigners: X, Y or Z, seven digits, the letter
    {u"ANNNNNNNA", irSpainDNI, "X Y Z"},
    {u"ANNNNNNN-A", irSpainDNI, "X Y Z"},
    {u"ANNNNNNN A", irSpainDNI, "X Y Z"},
};

// The pattern alone takes sixteen letters or digits in whatever mix, sixteen plain digits too, so
// telling a fiscal code from those is left to the rule.
const LayoutRow kItalyFiscal[] = {
    {u"BBBBBBBBBBBBBBBB", irItalyFiscal},
};

const LayoutRow kAustraliaTFN[] = {
    {u"NNN-NNN-NNN", irAustraliaTFN},
    {u"NNNNNNNNN", irAustraliaTFN},
    {u"NNN NNN NNN", irAustraliaTFN},
};

const LayoutRow kCanadaSIN[] = {
    {u"NNN-NNN-NNN", irCanadaSIN},
    {u"NNNNNNNNN", irCanadaSIN},
    {u"NNN NNN NNN", irCanadaSIN},
};

// The IBAN registry: every country's code and BBAN layout.
const TIbanCountry kIbanCountries[] = {
    {"AD", "4n4n12c"},       {"AE", "3n16n"},       {"AL", "8n16c"},     {"AT", "5n11n"},
    {"AZ", "4a20c"},         {"BA", "3n3n8n2n"},    {"BE", "3n7n2n"},    {"BG", "4a4n2n8c"},
    {"BH", "4a14c"},         {"BR", "8n5n10n1a1c"}, {"BY", "4c4n16c"},   {"CH", "5n12c"},
    {"CR", "4n14n"},         {"CY", "3n5n16c"},     {"CZ", "4n6n10n"},   {"DE", "8n10n"},
    {"DK", "4n9n1n"},        {"DO", "4c20n"},       {"EE", "2n2n11n1n"}, {"EG", "4n4n17n"},
    {"ES", "4n4n1n1n10n"},   {"FI", "3n11n"},       {"FO", "4n9n1n"},    {"FR", "5n5n11c2n"},
    {"GB", "4a6n8n"},        {"GE", "2a16n"},       {"GI", "4a15c"},     {"GL", "4n9n1n"},
    {"GR", "3n4n16c"},       {"GT", "4c20c"},       {"HR", "7n10n"},     {"HU", "3n4n1n15n1n"},
    {"IE", "4a6n8n"},        {"IL", "3n3n13n"},     {"IQ", "4a3n12n"},   {"IS", "4n2n6n10n"},
    {"IT", "1a5n5n12c"},     {"JO", "4a4n18c"},     {"KW", "4a22c"},     {"KZ", "3n13c"},
    {"LB", "4n20c"},         {"LC", "4a24c"},       {"LI", "5n12c"},     {"LT", "5n11n"},
    {"LU", "3n13c"},         {"LV", "4a13c"},       {"MC", "5n5n11c2n"}, {"MD", "2c18c"},
    {"ME", "3n13n2n"},       {"MK", "3n10c2n"},     {"MR", "5n5n11n2n"}, {"MT", "4a5n18c"},
    {"MU", "4a2n2n12n3n3a"}, {"NL", "4a10n"},       {"NO", "4n6n1n"},    {"PK", "4a16c"},
    {"PL", "8n16n"},         {"PS", "4a21c"},       {"PT", "4n4n11n2n"}, {"QA", "4a21c"},
    {"RO", "4a16c"},         {"RS", "3n13n2n"},     {"SA", "2n18c"},     {"SC", "4a2n2n16n3a"},
    {"SE", "3n16n1n"},       {"SI", "5n8n2n"},      {"SK", "4n6n10n"},   {"SM", "1a5n5n12c"},
    {"ST", "4n4n11n2n"},     {"SV", "4a20n"},       {"TL", "3n14n2n"},   {"TN", "2n3n13n2n"},
    {"TR", "5n1n16c"},       {"UA", "6n19c"},       {"VA", "3n15n"},     {"VG", "4a16n"},
    {"XK", "4n10n2n"},
};

// The BBAN layout as pattern characters ("4a6n" -> "AAAANNNNNN").
QString BbanPattern(const char *bban)
{
    QString out;
    int count = 0;
    for (const char *p = bban; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Counts may have several digits: for "12c" the count goes from 1 to 1 * 10 + 2 = 12
            // before the letter uses it.
            count = count * 10 + (*p - '0');
            continue;
        }
        // Letters other than n and a become B, a letter or a digit, which is what the c of the
        // registry rows needs.
        const QChar c = *p == 'n' ? QLatin1Char('N') : *p == 'a' ? QLatin1Char('A') : QLatin1Char('B');
        out += QString(count, c);
        count = 0;
    }
    return out;
}

// Takes the array by reference so that its length is deduced and a new row needs no count changed.
// A row without leads gets an empty list, which BeginsWithLead reads as no restriction.
template <size_t N> void Append(TIdLayoutTable &table, const LayoutRow (&rows)[N])
{
    for (const LayoutRow &row : rows)
        table.append({QString::fromUtf16(row.Pattern), row.Rule,
                      row.Leads ? QString::fromLatin1(row.Leads).split(QLatin1Char(' ')) : QStringList()});
}

TIdLayoutTable BuildLayouts(TPrivacySearchItemType type)
{
    TIdLayoutTable table;
    switch (type) {
    case ptCustom:
        // The custom type has one layout with an empty pattern, so its table is not empty although
        // there is no shape to match.
        table.append({QString(), irNone, {}});
        break;
    case ptSocialSecurity:
        Append(table, kSocialSecurity);
        break;
    case ptCreditCard:
        Append(table, kCreditCard);
        break;
    case ptBankAccount: {
        // Runs of 6 to 31 digits (no rule: any bank's account number), then the IBANs of the
        // registry, compact and grouped, each shape once with the countries that have it.
        for (int length = 6; length <= 31; ++length)
            table.append({QString(length, QLatin1Char('N')), irNone, {}});
        for (bool grouped : {false, true}) {
            // An index, not an iterator, because append may move the list's storage. It limits the
            // search for an equal shape to the layouts of the current pass, past the digit runs.
            const qsizetype first = table.size();
            for (const TIbanCountry &country : kIbanCountries) {
                const QString pattern = country.pattern(grouped);
                const QString code = QString::fromLatin1(country.Code);
                auto same = std::find_if(table.begin() + first, table.end(),
                                         [&](const TIdLayout &layout) { return layout.Pattern == pattern; });
                // Countries with the same shape share a layout: AT (5n11n) and LT (5n11n) both
                // give AANN and sixteen N, so LT is added to the leads of the layout made for AT.
                // This keeps one shape from being tested once per country.
                if (same != table.end())
                    same->Leads.append(code);
                else
                    table.append({pattern, irIban, {code}});
            }
        }
        break;
    }
    case ptNewZealandNHI:
        Append(table, kNewZealandNHI);
        break;
    case ptNewZealandIRD:
        Append(table, kNewZealandIRD);
        break;
    case ptEnglandNIN:
        Append(table, kEnglandNIN);
        break;
    case ptFranceINSEE:
        Append(table, kFranceINSEE);
        break;
    case ptGermanyTIN:
        Append(table, kGermanyTIN);
        break;
    case ptSpainDNI:
        Append(table, kSpainDNI);
        break;
    case ptItalyFiscal:
        Append(table, kItalyFiscal);
        break;
    case ptAustraliaTFN:
        Append(table, kAustraliaTFN);
        break;
    case ptCanadaSIN:
        Append(table, kCanadaSIN);
        break;
    }
    return table;
}

} // namespace

int TIbanCountry::length() const
{
    // The 4 stands for the country code and the two check digits in front of the BBAN: DE with
    // 8n10n is 4 + 18 = 22 characters, blanks not counted.
    return 4 + static_cast<int>(BbanPattern(Bban).size());
}

QString TIbanCountry::pattern(bool grouped) const
{
    const QString compact = QStringLiteral("AANN") + BbanPattern(Bban);
    if (!grouped)
        return compact;
    QString out;
    for (qsizetype i = 0; i < compact.size(); ++i) {
        // The blank goes in before a character, never after the last one, so no group ends in a
        // stray blank: the 15 characters of NO become "AANN NNNN NNNN NNN".
        if (i > 0 && i % 4 == 0)
            out += QLatin1Char(' ');
        out += compact[i];
    }
    return out;
}

const QList<TIbanCountry> &IbanCountries()
{
    // Built once on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const QList<TIbanCountry> list(std::begin(kIbanCountries), std::end(kIbanCountries));
    return list;
}

const TIdLayoutTable &LayoutTable(TPrivacySearchItemType type)
{
    // The tables are built together on the first call; the language makes this initialization
    // happen once even when several threads arrive at the same time. The enumerator's value is the
    // index, so the types have to stay numbered from 0 without gaps below
    // kPrivacySearchItemTypeCount.
    static const std::array<TIdLayoutTable, kPrivacySearchItemTypeCount> table = [] {
        std::array<TIdLayoutTable, kPrivacySearchItemTypeCount> t;
        for (int i = 0; i < kPrivacySearchItemTypeCount; ++i)
            t[size_t(i)] = BuildLayouts(static_cast<TPrivacySearchItemType>(i));
        return t;
    }();
    // A type outside the range gets this shared empty table, so loops over the result simply do
    // nothing.
    static const TIdLayoutTable none;
    return type < kPrivacySearchItemTypeCount ? table[type] : none;
}

TFormatsArray PatternsForType(TPrivacySearchItemType type)
{
    // Keeps the order of LayoutTable, so the pattern at an index belongs to the layout at the same
    // index.
    TFormatsArray patterns;
    for (const TIdLayout &layout : LayoutTable(type))
        patterns.append(layout.Pattern);
    return patterns;
}

const TFormatsArray &PatternTable(TPrivacySearchItemType type)
{
    // Keeps the result of PatternsForType for each type, so that repeated lookups copy no strings.
    static const std::array<TFormatsArray, kPrivacySearchItemTypeCount> table = [] {
        std::array<TFormatsArray, kPrivacySearchItemTypeCount> t;
        for (int i = 0; i < kPrivacySearchItemTypeCount; ++i)
            t[size_t(i)] = PatternsForType(static_cast<TPrivacySearchItemType>(i));
        return t;
    }();
    static const TFormatsArray none;
    return type < kPrivacySearchItemTypeCount ? table[type] : none;
}

namespace {

// The characters a separator of a pattern stands for, in the order they are searched.
QStringView SeparatorUnits(QChar p)
{
    // These are the characters PatternCharAccepts takes for a blank and for a hyphen, and
    // MakeCriterionVariants lists the hyphens once more. Change all three places together, or a
    // variant is made that no pattern accepts, or an accepted separator gets no variant. The
    // lengths 2 and 6 below have to follow the arrays.
    static const char16_t spaces[] = {u' ', u'\u00A0'};
    static const char16_t dashes[] = {u'\u00AD', u'\u0006', u'-', u'\u2012', u'\u2013', u'\u2014'};
    if (p == QLatin1Char(' '))
        return QStringView(spaces, 2);
    if (p == QLatin1Char('-'))
        return QStringView(dashes, 6);
    // The empty view is how SeparatedForms recognizes a pattern character that is no separator.
    return {};
}

// The criterion of four characters (the last four of a number) laid over the end of the
// pattern: its characters on the pattern's last four characters that are no separator, every
// separator between them in each of its forms. None for another length, when the pattern has
// fewer such characters, or no separator among them.
QStringList SeparatedForms(const QString &pattern, const QString &criterion)
{
    const qsizetype n = criterion.size();
    if (n != 4)
        return {};
    // Walks back from the end until four characters that are no separators are passed. For
    // "NN-NNN-NNN" it stops at index 5, the tail is "N-NNN", and the criterion 1234 becomes 1-234
    // in six spellings.
    qsizetype begin = pattern.size(), kept = 0;
    while (begin > 0 && kept < n) {
        --begin;
        if (SeparatorUnits(pattern[begin]).isEmpty())
            ++kept;
    }
    if (kept < n)
        return {};
    const QStringView tail = QStringView(pattern).sliced(begin);
    QStringList forms{QString()};
    qsizetype next = 0; // the criterion's next character
    bool anySeparator = false;
    for (QChar p : tail) {
        const QStringView units = SeparatorUnits(p);
        if (units.isEmpty()) {
            for (QString &form : forms)
                form += criterion[next];
            ++next;
            continue;
        }
        anySeparator = true;
        // Each separator multiplies the forms by its number of spellings: the tail "N NN A" of "AA
        // NN NN NN A" has two blanks, which gives 2 * 2 = 4 forms.
        QStringList wider;
        for (const QString &form : std::as_const(forms))
            for (QChar unit : units)
                wider.append(form + unit);
        forms = wider;
    }
    return anySeparator ? forms : QStringList{};
}

} // namespace

// Collects the spellings in two steps: first with at most one separator, placed by the pattern's
// last four characters, then with all separators the tail has, leaving out repeats. For "AA NN NN
// NN A" and the criterion 634C the first step gives "634 C" with either blank, the second adds the
// four spellings of "6 34 C", six in all.
QStringList MakeCriterionVariants(const QString &pattern, const QString &criterion,
                                  TPrivacySearchItemType type)
{
    if (type == ptCustom)
        return {criterion};
    // The minimum is needed because last must not be asked for more characters than the pattern
    // has.
    const QStringView last4 = QStringView(pattern).last(qMin<qsizetype>(4, pattern.size()));
    // The separator goes before the criterion's character number k + 1 (k = 1..4); a criterion
    // shorter than k gets it at its end.
    const auto withSeparator = [&](qsizetype k, char16_t separator) {
        QString form = criterion;
        form.insert(qMin(k, form.size()), QChar(separator));
        return form;
    };
    QStringList forms;
    const qsizetype space = last4.indexOf(QLatin1Char(' '));
    const qsizetype dash = last4.indexOf(QLatin1Char('-'));
    // The window of four counts the separator itself, so one more character of the number stands
    // before the window. That is why the position is the index plus 1: "-NNN" has the hyphen at 0,
    // and it goes after the criterion's first character.
    if (space >= 0) {
        forms = {withSeparator(space + 1, u' '), withSeparator(space + 1, u'\u00A0')};
    } else if (dash >= 0) {
        for (char16_t separator : {u'\u00AD', u'\u0006', u'-', u'\u2012', u'\u2013', u'\u2014'})
            forms.append(withSeparator(dash + 1, separator));
    } else {
        forms = {criterion};
    }
    for (const QString &form : SeparatedForms(pattern, criterion))
        if (!forms.contains(form))
            forms.append(form);
    return forms;
}

namespace {

inline bool IsAsciiDigit(char16_t c)
{
    // ASCII digits alone count, so digits of other scripts do not satisfy an N.
    return c >= u'0' && c <= u'9';
}

inline bool IsLetterOrDigit(char16_t c)
{
    // Setting bit 0x20 folds ASCII capitals onto small letters, so one range test serves both.
    // Other characters go to Qt's Unicode tables, so an accented letter counts as a letter here
    // and as a neighbour that makes MatchesPattern refuse.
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
        // Pattern characters without a meaning above accept whatever stands in the text, so a
        // mistyped character in a layout widens it instead of failing.
        return true;
    }
}

// Positions count from 1, and index is where the last four characters of the candidate begin,
// separators included. The start is worked out backwards from there: in "123-45-6789" with
// "NNN-NN-NNNN" and index 8, E is 11 and S is 11 - 11 + 1 = 1. A number that would begin before
// the text or end after L is refused.
bool MatchesPattern(QStringView text, qsizetype L, qsizetype index, QStringView pattern)
{
    // L may be smaller than the text, which hides what follows it, but never larger, so the reads
    // below stay within the text.
    L = qMin(L, text.size());
    const qsizetype E = index + 3; // the occurrence's last character
    const qsizetype P = pattern.size();
    const qsizetype S = E - P + 1; // where the whole number would begin
    if (S < 1 || E > L)
        return false;
    // Element t[0] lies before the text and is not read: S is at least 1, and t[S - 1] is looked
    // at only when S is above 1.
    const QChar *t = text.data() - 1; // 1-based access: t[pos]
    if (E < L) {
        const char16_t c = t[E + 1].unicode();
        // A comma or full stop may end a sentence or stand in an amount. With a digit after it, a
        // pattern of nothing but N is refused, so "123456.78" is no six-digit account number,
        // while "123456. " still goes on to the comparison. Patterns with letters or separators
        // are not refused for this.
        if (c == u',' || c == u'.') {
            if (E + 1 < L && IsAsciiDigit(t[E + 2].unicode())) {
                bool allN = true;
                for (QChar pc : pattern)
                    allN = allN && pc == QLatin1Char('N');
                if (allN)
                    return false;
            }
        } else {
            // A letter or digit right behind means the candidate is a piece of something longer:
            // nine digits out of the run 1234567890 are not a nine-digit number.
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

bool BeginsWithLead(QStringView text, qsizetype start, const QStringList &leads)
{
    if (leads.isEmpty())
        return true;
    // Turns the position counted from 1 into an offset and keeps it within the text, since sliced
    // must not be given an offset outside it. Leads are compared without regard to case, so "de"
    // passes for DE.
    const QStringView rest = text.sliced(qBound<qsizetype>(0, start - 1, text.size()));
    for (const QString &lead : leads)
        if (rest.startsWith(lead, Qt::CaseInsensitive))
            return true;
    return false;
}

bool MatchesLayout(QStringView text, qsizetype L, qsizetype index, const TIdLayout &layout)
{
    // The pattern is tested first, and the leads are looked at only when it fits. The start is the
    // S of MatchesPattern, index + 3 - size + 1: a compact DE number of 22 characters found at
    // index 19 begins at 1.
    return MatchesPattern(text, L, index, layout.Pattern) &&
           BeginsWithLead(text, index + 4 - layout.Pattern.size(), layout.Leads);
}

} // namespace qv
