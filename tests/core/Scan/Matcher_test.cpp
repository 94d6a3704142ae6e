/*
 * Checks the number search at four levels: the layouts of each type, the forms a criterion is
 * split into, the check of one place against a layout, and the whole scan from text to reported
 * items. Hand-written tables fix the expected answers, and several run the plain implementation in
 * qvref on the same cases, so that it can serve as the yardstick for random texts. There both must
 * give the same pairs of criterion and position in the same order. The generators use fixed seeds,
 * and each random test ends with lower bounds on what was found, so that agreement on nothing
 * cannot pass.
 */
#include "core/Formats/TextHandler.h"
#include "core/Scan/IdLayouts.h"
#include "core/Scan/Matcher.h"

#include "ReferenceMatcher.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <map>

using namespace qv;

namespace {

// Takes the type as a plain int so that tests can also pass numbers the scan has no type for, such
// as 44.
TPrivacySearchItem Criterion(int type, const QString &text)
{
    TPrivacySearchItem item;
    item.ItemType = static_cast<TPrivacySearchItemType>(type);
    item.setText(text);
    return item;
}

// The text under test for some lines.
QString Lines(std::initializer_list<QString> lines)
{
    // The last line gets its CR LF too, so a number that ends a line still has a character after
    // it. At the very end of a text the neighbours are not checked, and a test of glued letters
    // would give another answer there.
    QString out;
    for (const QString &l : lines)
        out += l + "\r\n";
    return out;
}

struct Reported {
    TPrivacyScanStatus status;
    QString path;
    IPrivacyItemPtr item;
};

// Runs one scan and keeps each report in the order of the calls, so that tests can compare order
// as well as content.
std::vector<Reported> RunScan(const QString &text, const TSearchItems &items,
                              const QString &path = "/p/f.txt", const QString &archive = {})
{
    std::vector<Reported> out;
    // The three flags at the end come back on the item as AllowVault, AllowShred and AllowOpen;
    // ReportCarriesTheHandlersAnswersAndTheCriterion relies on the values given here.
    ScanText(
        text, path, archive, items,
        [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &cancel, int percent, const QString &) {
            // Holds for the second and later reports too, although the call before set the flag:
            // each call must be handed a false one.
            EXPECT_FALSE(cancel);
            EXPECT_EQ(percent, 0);
            cancel = true; // not looked at: the text is scanned to its end
            out.push_back({s, p, item});
        },
        true, false, true);
    return out;
}

// ---- patterns and forms -----------------------------------------------------------------------

TEST(Patterns, TableMatchesTheLayoutsOfEveryType)
{
    // Goes through the whole byte range, not just the known types, so that both sides must also
    // agree on which numbers have no layouts.
    for (int t = 0; t <= 255; ++t) {
        const auto type = static_cast<TPrivacySearchItemType>(t);
        EXPECT_EQ(PatternsForType(type), qvref::Patterns(type)) << t;
        EXPECT_EQ(PatternTable(type), PatternsForType(type)) << t;
    }
    // Every layout scans have always searched comes first, in its order.
    for (int t = 0; t < kPrivacySearchItemTypeCount; ++t) {
        const auto type = static_cast<TPrivacySearchItemType>(t);
        const QStringList first = qvref::FirstPatterns(type);
        // Only the beginning is compared, so layouts may be added after these. One inserted
        // earlier would change the order of the reports, since a criterion's findings come layout
        // by layout.
        EXPECT_EQ(PatternsForType(type).mid(0, first.size()), first) << t;
    }
    const TFormatsArray bank = PatternsForType(ptBankAccount);
    // Stops the test here if the list is too short, because bank[25] below would then read past
    // its end.
    ASSERT_GT(bank.size(), 26);
    EXPECT_EQ(bank.first(), "NNNNNN");
    // The list starts at 6 digits and grows by one digit per entry, so entry 25 has 6 + 25 = 31.
    EXPECT_EQ(bank[25].size(), 31);
    // Custom text has one empty layout, not an empty list as type 13 has. The two must stay
    // distinct: custom criteria are searched for, with no layout to check.
    EXPECT_EQ(PatternsForType(ptCustom), QStringList{QString()});
    EXPECT_TRUE(PatternsForType(static_cast<TPrivacySearchItemType>(13)).isEmpty());
}

struct VariantCase {
    const char *pattern;
    const char16_t *criterion;
    int type;
    // In the order they must be made: the test compares lists, and the scan reports the findings
    // of one form before those of the next.
    std::vector<std::u16string> forms;
};

class VariantTest : public testing::TestWithParam<VariantCase> {};

TEST_P(VariantTest, Forms)
{
    const VariantCase &c = GetParam();
    QStringList expected;
    for (const auto &f : c.forms)
        expected << QString::fromStdU16String(f);
    EXPECT_EQ(MakeCriterionVariants(c.pattern, QString::fromUtf16(c.criterion),
                                    static_cast<TPrivacySearchItemType>(c.type)),
              expected);
}

// A criterion holds the last four characters of a number without its separators, so only a
// separator that falls among those four splits it. In NNN-NNN-NNN three characters follow the last
// hyphen, so 6789 becomes 6-789; in AAA-NNAA four follow it and 21TN stays whole. A hyphen stands
// for six characters and a space for two. In the NINO layout two spaces fall inside, which gives
// two forms with one split and 2 x 2 with both.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantTest,
    testing::Values(
        VariantCase{"NNN-NNN-NNN",
                    u"6789",
                    ptAustraliaTFN,
                    {u"6\u00AD789", u"6\u0006789", u"6-789", u"6\u2012789", u"6\u2013789", u"6\u2014789"}},
        VariantCase{"NNN NNN NNN", u"6789", ptCanadaSIN, {u"6 789", u"6\u00A0789"}},
        VariantCase{"NNNNNNNN A", u"678Z", ptSpainDNI, {u"678 Z", u"678\u00A0Z"}},
        // the first separator as always, then both separators of the pairs, every combination
        VariantCase{"AA NN NN NN A",
                    u"456C",
                    ptEnglandNIN,
                    {u"456 C", u"456\u00A0C", u"4 56 C", u"4 56\u00A0C", u"4\u00A056 C", u"4\u00A056\u00A0C"}},
        VariantCase{"NNNN NNNN NNNN NNNN NNN", u"1234", ptCreditCard, {u"1 234", u"1\u00A0234"}},
        VariantCase{"AAA-NNAA", u"21TN", ptNewZealandNHI, {u"21TN"}},
        VariantCase{"NN NNN NNN NNN", u"7319", ptGermanyTIN, {u"7 319", u"7\u00A0319"}},
        VariantCase{"NNNNNBBNNNNNN-NN",
                    u"1234",
                    ptFranceINSEE,
                    {u"12\u00AD34", u"12\u000634", u"12-34", u"12\u201234", u"12\u201334", u"12\u201434"}},
        VariantCase{"NNNN-NNNN-NNNN-NNNN", u"1234", ptCreditCard, {u"1234"}},
        VariantCase{"", u"ab cd", ptCustom, {u"ab cd"}},
        // custom never splits, whatever the pattern
        VariantCase{"NNN NNN NNN", u"6789", ptCustom, {u"6789"}},
        // a criterion shorter than the split point gets the separator at its end
        VariantCase{"NNNNNNNN A", u"67", ptSpainDNI, {u"67 ", u"67\u00A0"}},
        VariantCase{"NNN NNN NNN", u"", ptCanadaSIN, {u" ", u"\u00A0"}}));

// ---- the pattern check ------------------------------------------------------------------------

struct MatchCase {
    const char16_t *text;
    // The number's own start follows from it: index + 4 - layout length. For 123-45-6789 that is 8
    // + 4 - 11 = 1, the first character of the text.
    int index; // 1-based start of the occurrence's last four characters
    const char *pattern;
    bool expected;
};

class MatchesPatternTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchesPatternTest, Decides)
{
    const MatchCase &c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(MatchesPattern(text, text.size(), c.index, QString::fromLatin1(c.pattern)), c.expected);
    // The plain matcher has to meet the same hand-written answers, since the random tests further
    // down take its word as the truth.
    EXPECT_EQ(qvref::Matches(text, text.size(), c.index, QString::fromLatin1(c.pattern)), c.expected);
}

// A place is refused when a letter or digit touches the number, but the neighbours are not always
// looked at. At the very end of the text neither counts, and after a full stop the one before is
// skipped: 9123456789. passes with the 9 in front, while 9123456789 and a space does not. A layout
// made only of N is also refused when a point or comma and a digit follow, as the number is then
// part of a decimal.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchesPatternTest,
    testing::Values(
        MatchCase{u"123-45-6789", 8, "NNN-NN-NNNN", true},
        MatchCase{u"123\u201345\u20136789", 8, "NNN-NN-NNNN", true},
        MatchCase{u"123\u00A045\u00A06789", 8, "NNN NN NNNN", true},
        MatchCase{u"123 45-6789", 8, "NNN-NN-NNNN", false},
        MatchCase{u"23-45-6789", 7, "NNN-NN-NNNN", false},    // would begin before the text
        MatchCase{u"x123-45-6789 ", 9, "NNN-NN-NNNN", false}, // letter before
        MatchCase{u"\u00E9123-45-6789 ", 9, "NNN-NN-NNNN", false},
        MatchCase{u"-123-45-6789 ", 9, "NNN-NN-NNNN", true},
        MatchCase{u"x123-45-6789", 9, "NNN-NN-NNNN", true},       // at the very end no neighbour counts
        MatchCase{u"123-45-67891", 8, "NNN-NN-NNNN", false},      // digit after
        MatchCase{u"123-45-6789\u0663", 8, "NNN-NN-NNNN", false}, // non-ASCII digit after
        MatchCase{u"123-45-6789.", 8, "NNN-NN-NNNN", true},
        MatchCase{u"123456789.5", 6, "NNNNNNNNN", false}, // integer part of a decimal
        MatchCase{u"123456789,5", 6, "NNNNNNNNN", false}, MatchCase{u"123456789.x", 6, "NNNNNNNNN", true},
        MatchCase{u"123-45-6789,5", 8, "NNN-NN-NNNN", true}, // not made of "N" only
        MatchCase{u"9123456789.", 7, "NNNNNNNNN", true},     // before S not looked at after "."
        MatchCase{u"9123456789 ", 7, "NNNNNNNNN", false}, MatchCase{u"ABC1234", 4, "AAANNNN", true},
        MatchCase{u"\u00C4\u00DF\u03A91234", 4, "AAANNNN", true},
        MatchCase{u"AB\u06631234", 4, "AAANNNN", false},
        MatchCase{u"A1b2C3d4E5f6G7h8", 13, "BBBBBBBBBBBBBBBB", true},
        MatchCase{u"12345678Z", 6, "NNNNNNNNA", true}, MatchCase{u"12345678\u0663", 6, "NNNNNNNNA", false},
        MatchCase{u"1234", 1, "NNNN", true})); // nothing around: no neighbour looked at

TEST(MatchesPattern, PositionsOutsideTheTextAreRejected)
{
    const QString text = "1234";
    EXPECT_FALSE(MatchesPattern(text, 4, -10, u"NNNN"));
    EXPECT_FALSE(MatchesPattern(text, 4, 100, u"NNNN"));
    // With an empty layout the start works out as -3 + 4 - 0 = 1, which lies inside the text, so
    // the index itself has to be checked as well.
    EXPECT_FALSE(MatchesPattern(text, 4, -3, u""));
    EXPECT_FALSE(MatchesPattern(text, 4, 2, u"NNNN"));   // would end past the text
    // The length passed in cannot be relied on to stay within the text; reading up to 100 here
    // would run past its four characters.
    EXPECT_FALSE(MatchesPattern(text, 100, 2, u"NNNN")); // L larger than the text
}

// ---- the search -------------------------------------------------------------------------------

struct FindCase {
    const char16_t *needle;
    const char16_t *text;
    // Counted from 1, like the result, where 0 means not found. A start of 0 searches from the
    // beginning, the same as 1.
    int start;
    int expected;
};

class FindTextNoCaseTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTextNoCaseTest, Finds)
{
    const FindCase &c = GetParam();
    const QString needle = QString::fromUtf16(c.needle), text = QString::fromUtf16(c.text);
    EXPECT_EQ(FindTextNoCase(needle, text, c.start), c.expected);
    // The plain search is given a start of at least 1; only FindTextNoCase has to cope with 0
    // itself.
    EXPECT_EQ(qvref::Find(needle, text, qMax(c.start, 1)), c.expected);
}

// The start counts as a possible place: in xxABCxxabc a search from 1 gives 3, and one from 4
// passes over that occurrence and gives 8.
INSTANTIATE_TEST_SUITE_P(
    Table, FindTextNoCaseTest,
    testing::Values(FindCase{u"abc", u"xxABCxxabc", 1, 3}, FindCase{u"abc", u"xxABCxxabc", 4, 8},
                    FindCase{u"ABC", u"xxaBcxx", 1, 3}, FindCase{u"abc", u"xxabcxx", 4, 0},
                    FindCase{u"abc", u"ab", 1, 0}, FindCase{u"", u"abc", 1, 0},
                    FindCase{u"aa", u"aaa", 2, 2}, // overlapping occurrences
                    FindCase{u"\u00C9t\u00C9", u"x\u00E9T\u00C9", 1, 2},
                    // the first character must be the lower or upper form itself; the others
                    // are lower-cased: KELVIN SIGN lowers to "k"
                    FindCase{u"k1", u"\u212A1 k1", 1, 4}, FindCase{u"1k", u"1\u212A", 1, 1},
                    FindCase{u"abc", u"abc", 0, 1}, FindCase{u"abc", u"abc", 2, 0}));

TEST(FindTextNoCase, AgreesWithThePlainSearchAtEveryLengthAndOffset)
{
    // Lengths around the vector width, needles at every place, and case variants.
    QRandomGenerator rng(7);
    // Ten characters only, with both cases of several, so that short needles often occur and near
    // misses are common.
    const QString alphabet = QString::fromUtf16(u"aAbB12\u00E9\u00C9\u212Ak");
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        // The upper bound of bounded is left out, so lengths run from 0 to 69 and the needles
        // below have 1 to 3 characters.
        const int length = rng.bounded(0, 70);
        QString text;
        for (int i = 0; i < length; ++i)
            text += alphabet[rng.bounded(alphabet.size())];
        QString needle;
        const int n = rng.bounded(1, 4);
        for (int i = 0; i < n; ++i)
            needle += alphabet[rng.bounded(alphabet.size())];
        // Runs from 0 to length + 1, which includes a start just past the last character, where
        // nothing can be found.
        const int start = rng.bounded(0, length + 2);
        const qsizetype expected = qvref::Find(needle, text, qMax(start, 1));
        ASSERT_EQ(FindTextNoCase(needle, text, start), expected) << round;
        found += expected > 0;
    }
    // Without this the loop could agree 3000 times on not found and prove nothing.
    EXPECT_GT(found, 1000);
}

// ---- the scan ---------------------------------------------------------------------------------

struct ScanCase {
    // Becomes part of the test's name through the function at the end of the table, so it must be
    // unique and hold only letters and digits.
    const char *name;
    int type;
    const char16_t *criterion;
    const char16_t *text; // one or more lines separated by "\n", each followed by CR LF
    int findings;
};

class ScanTextTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTextTest, CountsFindings)
{
    const ScanCase &c = GetParam();
    QString text;
    for (const QString &line : QString::fromUtf16(c.text).split('\n'))
        text += line + "\r\n";
    const TSearchItems items{Criterion(c.type, QString::fromUtf16(c.criterion))};
    const auto found = RunScan(text, items);
    EXPECT_EQ(static_cast<int>(found.size()), c.findings);
    // Only the counts are compared here; the random tests below compare the places and their
    // order.
    EXPECT_EQ(static_cast<int>(qvref::Scan(text, items).size()), c.findings);
    for (const Reported &r : found) {
        EXPECT_EQ(r.status, drFound);
        EXPECT_EQ(r.item->Value(), QString::fromUtf16(c.criterion));
        EXPECT_EQ(r.item->ItemType(), c.type);
    }
}

// The criterion must be the end of the number. InseeSpace finds nothing because 1850775123456 34
// ends in 5634, while InseeWithSpace finds the 56 34 at the end of its number. Bank32 fails
// because a layout of 31 digits sees one more digit in front. Custom text has no neighbour check
// and may overlap: aaaaaa holds AAAA at places 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanTextTest,
    testing::Values(ScanCase{"CardPlain", ptCreditCard, u"1234", u"card 4111111111111234 ok", 1},
                    ScanCase{"CardSpaces", ptCreditCard, u"1234", u"4111 1111 1111 1234", 1},
                    ScanCase{"CardHyphens", ptCreditCard, u"1234", u"4111-1111-1111-1234", 1},
                    ScanCase{"CardAmexLayout", ptCreditCard, u"1234", u"3782-822463-11234", 1},
                    ScanCase{"CardLetterBefore", ptCreditCard, u"1234", u"x4111111111111234", 0},
                    ScanCase{"CardLetterAfter", ptCreditCard, u"1234", u"4111111111111234x", 0},
                    ScanCase{"CardDigitAfter", ptCreditCard, u"1234", u"41111111111112345", 0},
                    ScanCase{"Card17Digits", ptCreditCard, u"1234", u"94111111111111234", 0},
                    ScanCase{"CardFullStopSpace", ptCreditCard, u"1234", u"4111111111111234. next", 1},
                    ScanCase{"CardDecimal", ptCreditCard, u"1234", u"4111111111111234.5", 0},
                    ScanCase{"CardHyphensComma", ptCreditCard, u"1234", u"4111-1111-1111-1234,5", 1},
                    ScanCase{"CardSplitOverLines", ptCreditCard, u"1234", u"4111 1111\n1111 1234", 0},
                    ScanCase{"CardTwice", ptCreditCard, u"1234", u"4111111111111234 and 4111 1111 1111 1234",
                             2},
                    ScanCase{"SsnHyphen", ptSocialSecurity, u"6789", u"123-45-6789", 1},
                    ScanCase{"SsnSpace", ptSocialSecurity, u"6789", u"123 45 6789", 1},
                    ScanCase{"SsnEnDash", ptSocialSecurity, u"6789", u"123\u201345\u20136789", 1},
                    ScanCase{"SsnNoBreakSpace", ptSocialSecurity, u"6789", u"123\u00A045\u00A06789", 1},
                    ScanCase{"SsnNoSeparator", ptSocialSecurity, u"6789", u"123456789", 1},
                    ScanCase{"Bank6", ptBankAccount, u"1234", u"561234", 1},
                    ScanCase{"Bank31", ptBankAccount, u"1234", u"1234567890123456789012345671234", 1},
                    ScanCase{"Bank5", ptBankAccount, u"1234", u"51234", 0},
                    ScanCase{"Bank32", ptBankAccount, u"1234", u"12345678901234567890123456781234", 0},
                    ScanCase{"Bank10Glued", ptBankAccount, u"1234", u"a1234561234", 0},
                    ScanCase{"DniPlain", ptSpainDNI, u"678Z", u"12345678Z", 1},
                    ScanCase{"DniHyphen", ptSpainDNI, u"678Z", u"12345678-Z", 1},
                    ScanCase{"DniSpace", ptSpainDNI, u"678Z", u"12345678 Z", 1},
                    ScanCase{"DniLowerCase", ptSpainDNI, u"678Z", u"12345678z", 1},
                    ScanCase{"CustomEverywhere", ptCustom, u"ABCD", u"xxabcdyyABCD\nAbCdAbCd", 4},
                    ScanCase{"CustomOverlapping", ptCustom, u"AAAA", u"aaaaaa", 3},
                    ScanCase{"CustomShort", ptCustom, u"x", u"x.x", 2},
                    ScanCase{"NinCompact", ptEnglandNIN, u"456C", u"AB123456C", 1},
                    // both separators of the last four characters are searched for
                    ScanCase{"NinAllGroupsSpaced", ptEnglandNIN, u"456C", u"AB 12 34 56 C", 1},
                    ScanCase{"NinWithoutLetter", ptEnglandNIN, u"3456", u"AB 12 34 56", 1},
                    ScanCase{"NinWithoutLetterCompact", ptEnglandNIN, u"3456", u"AB123456", 1},
                    ScanCase{"NhiHyphen", ptNewZealandNHI, u"1234", u"ABC-1234", 1},
                    ScanCase{"IrdShort", ptNewZealandIRD, u"5678", u"12-345-678", 1},
                    ScanCase{"InseeSpace", ptFranceINSEE, u"1234", u"1850775123456 34", 0},
                    ScanCase{"InseeWithSpace", ptFranceINSEE, u"5634", u"185072A123456 34", 1},
                    ScanCase{"InseeCorsica", ptFranceINSEE, u"4512", u"185072A12344512", 1},
                    ScanCase{"GermanTin", ptGermanyTIN, u"6789", u"12 3456789", 1},
                    ScanCase{"ItalyFiscal", ptItalyFiscal, u"123X", u"RSSMRA85T10A123X", 1},
                    ScanCase{"ItalyFiscalGlued", ptItalyFiscal, u"123X", u"RSSMRA85T10A123XY", 0},
                    ScanCase{"AustraliaTfn", ptAustraliaTFN, u"6789", u"123 456 789", 1},
                    ScanCase{"CanadaSin", ptCanadaSIN, u"6789", u"123\u2014456\u2014789", 1},
                    ScanCase{"OtherTypeFindsNothing", 44, u"1234", u"4111111111111234 1234", 0}),
    [](const testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

TEST(ScanText, APositionFoundByTwoPatternsIsReportedOnce)
{
    // After a full stop the place before the number is not looked at, so the 16- and the
    // 15-digit layout both accept this place.
    const QString text = Lines({"4111111111111234."});
    const TSearchItems items{Criterion(ptCreditCard, "1234")};
    EXPECT_EQ(RunScan(text, items).size(), 1u);
    // Two criteria that find the same place report it each.
    const TSearchItems twice{Criterion(ptCreditCard, "1234"), Criterion(ptBankAccount, "1234")};
    const auto found = RunScan(text, twice);
    // Shorter bank layouts such as NNNNNN accept this place too, again because of the full stop,
    // yet the bank criterion adds one report. Repeats are dropped within a criterion, not between
    // criteria.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].item->ItemType(), ptCreditCard);
    EXPECT_EQ(found[1].item->ItemType(), ptBankAccount);
}

TEST(ScanText, OrderIsPatternThenFormThenPosition)
{
    // "6789" ends a hyphenated number late in the text and a compact one early on: the first
    // pattern (hyphenated) reports first.
    const QString text = Lines({"111226789 and 123-45-6789 and 123 45 6789"});
    std::vector<qsizetype> positions;
    // The criterion is an index into the list and counts from 0, while the position counts from 1
    // as in FindTextNoCase.
    ForEachMatch(text, {Criterion(ptSocialSecurity, "6789")}, [&](qsizetype criterion, qsizetype pos) {
        EXPECT_EQ(criterion, 0);
        positions.push_back(pos);
    });
    // The hyphenated number starts at 15 and its 6789 at 22; the compact one starts at 1 with 6789
    // at 6; the spaced one starts at 31 with 6789 at 38. Sorting by position would give 6, 22, 38.
    EXPECT_EQ(positions, (std::vector<qsizetype>{22, 6, 38}));
}

TEST(ScanText, ReportCarriesTheHandlersAnswersAndTheCriterion)
{
    const auto found =
        RunScan(Lines({"4111111111111234"}), {Criterion(ptCreditCard, "1234")}, "/x/b.zip", "docs/a.txt");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].status, drFound);
    EXPECT_EQ(found[0].path, "/x/b.zip");
    const IPrivacyItemPtr &item = found[0].item;
    // For a file inside an archive, Location joins the archive's path and the inner name with a
    // slash, while LocationReal stays the file on disk.
    EXPECT_EQ(item->Location(), "/x/b.zip/docs/a.txt");
    EXPECT_EQ(item->LocationReal(), "/x/b.zip");
    EXPECT_EQ(item->Value(), "1234");
    EXPECT_TRUE(item->AllowVault());
    EXPECT_FALSE(item->AllowShred());
    EXPECT_TRUE(item->AllowOpen());
    // The three actions start switched off, even those that are allowed.
    EXPECT_FALSE(item->Open());
    EXPECT_FALSE(item->Vault());
    EXPECT_FALSE(item->Shred());

    // A plain file: the location is the path itself.
    const auto plain = RunScan(Lines({"4111111111111234"}), {Criterion(ptCreditCard, "1234")}, "/x/c.txt");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].item->Location(), "/x/c.txt");
}

TEST(ScanText, ValueIsTheCriterionNotTheTextFound)
{
    const auto found = RunScan(Lines({"12345678z"}), {Criterion(ptSpainDNI, "678Z")});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].item->Value(), "678Z");
}

TEST(ScanText, NoCallbackNoCrash)
{
    // The text holds a real finding, so the scan gets as far as reporting it and has to cope with
    // the empty callback there.
    ScanText(Lines({"4111111111111234"}), "/p", {}, {Criterion(ptCreditCard, "1234")}, {}, true, true, true);
}

// ---- the real matcher against the straightforward one ------------------------------------------

// Random texts made of the pieces that matter: numbers in the layouts of every type with every
// separator, digits and letters glued to them, decimals, line breaks and odd characters.
class TextGenerator {
public:
    // The same seed gives the same texts on each run, so a failing round can be repeated. Adding,
    // removing or reordering a draw anywhere in the class changes all the texts after it, and with
    // them the counts that the tests demand.
    explicit TextGenerator(quint32 seed) : m_rng(seed) {}

    // A text with numbers in the layouts of the given types among other pieces, and a
    // criterion of each type: mostly the end of one of its numbers (in either case), else some
    // piece of the text or something random.
    std::pair<QString, TSearchItems> textAndCriteria(const std::vector<int> &types)
    {
        QString text;
        std::map<int, QStringList> ends; // per type: the last four non-separator characters
        const int pieces = m_rng.bounded(1, 25);
        for (int i = 0; i < pieces; ++i) {
            text += piece();
            if (m_rng.bounded(3) == 0 && !types.empty()) {
                const int type = types[m_rng.bounded(static_cast<int>(types.size()))];
                // Types without layouts of their own, such as 44, put no number into the text but
                // still get a criterion below.
                if (type >= 1 && type < kPrivacySearchItemTypeCount) {
                    QString content;
                    // A character that is neither letter nor digit goes on each side of the
                    // number, so that the neighbour check does not refuse most of them. Numbers
                    // glued to other characters come from piece().
                    text += QString(" \r.,\t(")[m_rng.bounded(6)];
                    text += layout(static_cast<TPrivacySearchItemType>(type), &content);
                    text += QString(" \r.,\t)")[m_rng.bounded(6)];
                    ends[type] << content.right(4);
                }
            }
        }
        TSearchItems items;
        for (int type : types) {
            // Seven times in ten the criterion is the end of a number that was put in. Random
            // slices alone would seldom end a valid number, and the rarer types would get too few
            // findings.
            if (!ends[type].isEmpty() && m_rng.bounded(10) < 7) {
                QString value = ends[type][m_rng.bounded(ends[type].size())];
                if (m_rng.bounded(2))
                    value = value.toUpper();
                items.append(Criterion(type, value));
            } else {
                items.append(criterion(text, type));
            }
        }
        return {text, items};
    }

    TPrivacySearchItem criterion(const QString &text, int type)
    {
        QString value;
        const int roll = m_rng.bounded(100);
        // Custom criteria have 1 to 6 characters and the others four, save for three rolls in a
        // hundred that give 0 to 6, to cover criteria shorter or longer than the layouts assume.
        const int length = type == ptCustom ? m_rng.bounded(1, 7) : (roll < 3 ? m_rng.bounded(0, 7) : 4);
        if (roll < 80 && text.size() >= length) {
            // The + 1 lets the slice reach the end of the text: with 10 characters and a length of
            // 4, the starts run from 0 to 6. It also keeps the bound above zero when both sizes
            // are equal.
            const int at = m_rng.bounded(text.size() - length + 1);
            value = text.mid(at, length);
            if (m_rng.bounded(2))
                value = value.toUpper();
        } else {
            for (int i = 0; i < length; ++i)
                value += anyChar();
        }
        return Criterion(type, value);
    }

private:
    QChar digit() { return QChar('0' + m_rng.bounded(10)); }
    QChar letter()
    {
        // Letters beyond ASCII matter twice: they fill the A places of a layout and they count as
        // neighbours. The Kelvin sign lowers to k, and the Chinese character is a letter without
        // case.
        static const QString letters =
            QString::fromUtf16(u"abcxyzABCXYZ\u00E9\u00C9\u00DF\u03A9\u0436\u4E2D\u212A\u0130");
        return letters[m_rng.bounded(letters.size())];
    }
    QChar separator()
    {
        // The two characters that a space in a layout stands for and the six that a hyphen stands
        // for, as in the table of forms above.
        static const QString seps = QString::fromUtf16(u" \u00A0-\u00AD\u0006\u2012\u2013\u2014");
        return seps[m_rng.bounded(seps.size())];
    }
    QChar anyChar()
    {
        // Holds a digit outside ASCII, a superscript two and both halves of a surrogate pair,
        // which are drawn one at a time and so mostly stand alone. The zero is added as a QChar
        // because inside the literal it would end the string.
        static const QString odd =
            QString::fromUtf16(u".,\r\n\t/\u0663\u00B2x") + QChar(0xD83D) + QChar(0xDE00) + QChar(0);
        switch (m_rng.bounded(5)) {
        case 0:
        case 1:
            return digit();
        case 2:
            return letter();
        case 3:
            return separator();
        default:
            return odd[m_rng.bounded(odd.size())];
        }
    }
    // Draws from 1 upwards, so type 0 never supplies a layout here, just as textAndCriteria leaves
    // it out.
    QString layout()
    {
        return layout(static_cast<TPrivacySearchItemType>(m_rng.bounded(1, kPrivacySearchItemTypeCount)));
    }
    // A number in one of the type's layouts; content gets its characters without separators.
    QString layout(TPrivacySearchItemType type, QString *content = nullptr)
    {
        const TIdLayoutTable &layouts = LayoutTable(type);
        const TIdLayout &chosen = layouts[m_rng.bounded(layouts.size())];
        const QString &pattern = chosen.Pattern;
        // A layout that begins with given letters (an IBAN's country, an NIE's X, Y, Z) mostly
        // gets one of them.
        const QString lead = chosen.Leads.isEmpty() || m_rng.bounded(10) == 0
                                 ? QString()
                                 : chosen.Leads[m_rng.bounded(chosen.Leads.size())];
        QString out;
        // Each round adds exactly one character, so the size of out is also the place in the
        // layout, which is how the lead letters are picked. A hyphen may turn into any separator,
        // a space included, so some hyphenated numbers come out as near misses.
        for (QChar p : pattern) {
            // With one chance in 40 per character, about a third of the 16-character numbers hold
            // at least one wrong character.
            const bool sloppy = m_rng.bounded(40) == 0; // now and then a wrong character
            if (sloppy)
                out += anyChar();
            else if (out.size() < lead.size())
                out += lead[out.size()];
            else if (p == 'N')
                out += digit();
            else if (p == 'A')
                out += letter();
            else if (p == 'B')
                out += m_rng.bounded(2) ? digit() : letter();
            else if (p == ' ')
                out += m_rng.bounded(2) ? QChar(' ') : QChar(0xA0);
            else
                out += separator();
            // Decided by the layout, not by the character written: a wrong character in a digit's
            // place still belongs to the content, even if it happens to be a separator.
            if (content && p != ' ' && p != '-')
                *content += out.back();
        }
        return out;
    }
    QString piece()
    {
        switch (m_rng.bounded(10)) {
        case 0:
        case 1:
        case 2:
            return layout();
        case 3: {
            QString run;
            // Up to 33 digits, so that some runs are longer than the 31 digits of the bank layout
            // checked above.
            const int n = m_rng.bounded(1, 34);
            for (int i = 0; i < n; ++i)
                run += digit();
            return run;
        }
        case 4:
            // Pieces follow each other without a gap, so a lone point or comma between digits
            // makes the decimals that digit-only layouts must refuse.
            return m_rng.bounded(2) ? QString(".") : QString(",");
        case 5:
            return QStringLiteral("\r\n");
        case 6:
            return QString(separator());
        case 7: {
            QString word;
            const int n = m_rng.bounded(1, 5);
            for (int i = 0; i < n; ++i)
                word += letter();
            return word;
        }
        default: {
            QString junk;
            const int n = m_rng.bounded(1, 4);
            for (int i = 0; i < n; ++i)
                junk += anyChar();
            return junk;
        }
        }
    }

    QRandomGenerator m_rng;
};

TEST(ScanTextDifferential, SameFindingsInTheSameOrderAsTheStraightforwardMatcher)
{
    constexpr int kTexts = 6000;
    TextGenerator gen(20240611);
    std::map<int, int> findingsPerType;
    qsizetype criteriaTried = 0;
    QRandomGenerator rng(99);
    for (int round = 0; round < kTexts; ++round) {
        std::vector<int> types;
        const int count = rng.bounded(1, 6);
        // About one criterion in fifteen has type 44, which must find nothing. The same type may
        // be drawn twice, and each criterion must then report on its own.
        for (int i = 0; i < count; ++i)
            types.push_back(rng.bounded(15) == 14 ? 44 : rng.bounded(kPrivacySearchItemTypeCount));
        const auto [text, items] = gen.textAndCriteria(types);
        criteriaTried += items.size();

        const auto expected = qvref::Scan(text, items);
        // Compared as a list and not as a set, so a finding in the wrong order fails just like one
        // missing or reported twice.
        std::vector<std::pair<qsizetype, qsizetype>> actual;
        ForEachMatch(text, items, [&](qsizetype c, qsizetype p) { actual.emplace_back(c, p); });
        ASSERT_EQ(actual, expected) << "text " << round << ": " << text.toStdString();

        // What the callback sees: type and value, in the same order.
        const auto reported = RunScan(text, items);
        ASSERT_EQ(reported.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            // The first half of each pair is the criterion's place in the list, which ties a
            // report back to the criterion that caused it.
            const TPrivacySearchItem &c = items[expected[i].first];
            ASSERT_EQ(reported[i].item->ItemType(), c.ItemType);
            ASSERT_EQ(reported[i].item->Value(), c.text());
            ++findingsPerType[c.ItemType];
        }
    }
    // One to five criteria per text make three on average, about 18,000 in all; the test asks for
    // more than 12,000.
    EXPECT_GT(criteriaTried, kTexts * 2);
    // The generator reaches every type, or the comparison above proves little.
    for (int t = 0; t < kPrivacySearchItemTypeCount; ++t)
        EXPECT_GT(findingsPerType[t], 300) << "type " << t;
    // An entry appears only when a finding is counted, so a missing key means that type 44 found
    // nothing at all.
    EXPECT_EQ(findingsPerType.count(44), 0u);
}

} // namespace

namespace {

// The search's case rules at the edges: units whose upper case lowers to another unit, or that
// lower to an ASCII letter (Kelvin sign, capital I with dot), title-case digraphs, units above
// U+7FFF and Latin-1 letters whose upper case lies beyond Latin-1. Texts of up to a few
// thousand units, with many occurrences, so that long runs of the text are searched in bulk
// and the ends of the text come at every offset.
TEST(ScanTextDifferential, CaseFoldingEdgesAndLongTextsAgreeWithTheStraightforwardMatcher)
{
    const QString alphabet =
        QString::fromUtf16(u"kK\u212AiI\u0130\u0131sS\u017F\u00DF\u1E9E"
                           u"\u01C4\u01C5\u01C6\u03A3\u03C3\u03C2\uFF21\uFF41\u00FF\u0178"
                           u"\u00E9\u00C9aA0123456789 \u00A0-\u2013\u00AD\u0006.,\r\n");
    // Custom fills three of the ten places because it has no neighbour check: it shows each place
    // the search finds, where a layout would hide many of them.
    const int types[] = {ptCustom,   ptCustom,      ptCustom,     ptNewZealandNHI, ptEnglandNIN,
                         ptSpainDNI, ptItalyFiscal, ptCreditCard, ptBankAccount,   ptSocialSecurity};
    QRandomGenerator rng(424242);
    qsizetype findings = 0, longTexts = 0, nonAsciiFirst = 0;
    for (int round = 0; round < 400; ++round) {
        // A few seeds repeated with case changes, so that criteria taken from the text recur.
        QStringList seeds;
        for (int s = 0; s < 4; ++s) {
            QString seed;
            const int n = rng.bounded(1, 9);
            for (int i = 0; i < n; ++i)
                seed += alphabet[rng.bounded(alphabet.size())];
            seeds << seed;
        }
        QString text;
        // Half the texts stay below 200 units and half go up to 3000. The last seed added may take
        // a text a few units over its length.
        const int length = rng.bounded(2) ? rng.bounded(1, 200) : rng.bounded(200, 3000);
        while (text.size() < length) {
            if (rng.bounded(3) == 0) {
                text += alphabet[rng.bounded(alphabet.size())];
                continue;
            }
            QString seed = seeds[rng.bounded(seeds.size())];
            for (QChar &c : seed) {
                const int roll = rng.bounded(4);
                // Changes one unit at a time and so keeps the seed's length.
                c = roll == 0 ? c.toUpper() : roll == 1 ? c.toLower() : c;
            }
            text += seed;
        }
        longTexts += text.size() >= 200;
        TSearchItems items;
        const int count = rng.bounded(1, 6);
        for (int i = 0; i < count; ++i) {
            const int type = types[rng.bounded(static_cast<int>(std::size(types)))];
            const int n = type == ptCustom ? rng.bounded(1, 9) : 4;
            QString value;
            if (rng.bounded(4) != 0 && text.size() >= n) {
                value = text.mid(rng.bounded(text.size() - n + 1), n);
            } else {
                for (int k = 0; k < n; ++k)
                    value += alphabet[rng.bounded(alphabet.size())];
            }
            const int roll = rng.bounded(3);
            // Works on the whole string, where upper case can be longer: a sharp s becomes SS, and
            // a criterion of four characters then has five.
            value = roll == 0 ? value.toUpper() : roll == 1 ? value.toLower() : value;
            nonAsciiFirst += !value.isEmpty() && value[0].unicode() >= 0x80;
            items.append(Criterion(type, value));
        }
        const auto expected = qvref::Scan(text, items);
        std::vector<std::pair<qsizetype, qsizetype>> actual;
        ForEachMatch(text, items, [&](qsizetype c, qsizetype p) { actual.emplace_back(c, p); });
        ASSERT_EQ(actual, expected) << "text " << round << ": " << text.toStdString();
        findings += static_cast<qsizetype>(expected.size());
    }
    // About half of the 400 rounds draw a long text, so some 200 are expected and 150 leaves room
    // for chance.
    EXPECT_GT(longTexts, 150);
    EXPECT_GT(nonAsciiFirst, 100);
    EXPECT_GT(findings, 5000);
}

// Forty criteria of mixed types at once (hundreds of forms, many beginning alike), over texts
// that hold their forms with every kind of separator.
TEST(ScanTextDifferential, ManyCriteriaSharingTheirBeginnings)
{
    QRandomGenerator rng(5150);
    size_t findings = 0;
    for (int round = 0; round < 30; ++round) {
        TSearchItems items;
        QString text;
        for (int i = 0; i < 40; ++i) {
            const int type = rng.bounded(kPrivacySearchItemTypeCount);
            // Always four digits, thanks to the padding: 5 and 42 give 5042. Forty criteria share
            // ten first digits, so at least four of them begin alike.
            QString value =
                QString::number(rng.bounded(10)) + QString::number(rng.bounded(1000)).rightJustified(3, '0');
            // The numbers of these two types can end in a letter, so most of their layouts would
            // never match a criterion made of digits alone.
            if (type == ptSpainDNI || type == ptEnglandNIN)
                value[3] = QChar('A' + rng.bounded(26));
            items.append(Criterion(type, value));
        }
        while (text.size() < 4000) {
            const TPrivacySearchItem &item = items[rng.bounded(items.size())];
            // The order matters to the draws below: the first five, the empty one included, may
            // split a value, while the line break and the full stop at the end are used only
            // around it.
            const QString seps[] = {" ", QString(QChar(0xA0)), "-", QString(QChar(0x2013)), "", "\r\n", "."};
            text += QString::number(rng.bounded(100000)) + seps[rng.bounded(7)];
            const QString v = item.text();
            // From 1 to 3, so both parts of the value hold something: 5042 split at 1 with a
            // hyphen gives 5-042, the form that NNN-NNN-NNN asks for.
            const int k = rng.bounded(1, 4);
            text += v.left(k) + seps[rng.bounded(5)] + v.mid(k) + seps[rng.bounded(7)];
        }
        const auto expected = qvref::Scan(text, items);
        std::vector<std::pair<qsizetype, qsizetype>> actual;
        ForEachMatch(text, items, [&](qsizetype c, qsizetype p) { actual.emplace_back(c, p); });
        ASSERT_EQ(actual, expected) << "round " << round;
        findings += expected.size();
    }
    EXPECT_GT(findings, 150u);
}

} // namespace
