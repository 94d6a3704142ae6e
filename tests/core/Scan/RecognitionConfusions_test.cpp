// Letters and digits that text recognition confuses: accepted in recognised text only, where
// a layout wants the other kind of character, and judged as the number put right.

#include "core/Scan/Matcher.h"
#include "core/Scan/RecognitionConfusions.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

std::vector<IPrivacyItemPtr> Findings(const QString &text, TPrivacySearchItemType type,
                                      const QString &criterion, bool recognised)
{
    TPrivacySearchItem item;
    item.ItemType = type;
    item.setText(criterion);
    std::vector<IPrivacyItemPtr> out;
    ScanText(
        text + "\r\n", "/p/scan.png", {}, {item},
        [&](TPrivacyScanStatus s, const QString &, const IPrivacyItemPtr &found, bool &, int,
            const QString &) {
            if (s == drFound)
                out.push_back(found);
        },
        true, true, true, recognised);
    return out;
}

struct ConfusionCase {
    const char *name;
    TPrivacySearchItemType type;
    const char *criterion;
    const char *text;
    int plain;           // findings when the text was read as it stands
    int recognised;      // findings when it was recognised in a picture
    TFindingCheck check; // the verdict of the last recognised finding
};

class ConfusionTest : public testing::TestWithParam<ConfusionCase> {};

TEST_P(ConfusionTest, AcceptedOnlyInRecognisedText)
{
    const ConfusionCase &c = GetParam();
    const auto plain = Findings(QString::fromUtf8(c.text), c.type, QString::fromUtf8(c.criterion), false);
    const auto read = Findings(QString::fromUtf8(c.text), c.type, QString::fromUtf8(c.criterion), true);
    EXPECT_EQ(int(plain.size()), c.plain);
    ASSERT_EQ(int(read.size()), c.recognised);
    for (const auto &f : plain)
        EXPECT_FALSE(f->Ocr());
    for (const auto &f : read)
        EXPECT_TRUE(f->Ocr());
    if (!read.empty()) {
        EXPECT_EQ(read.back()->Check(), c.check);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfusionTest,
    testing::Values(
        // The DNI's letter read as a digit (a fax): put right it is the valid 12345678Z.
        ConfusionCase{"DniLetterReadAsTwo", ptSpainDNI, "678Z", "DNI 123456782", 0, 1, fcPass},
        // Put right it is 87654321Z, whose letter should be X: found, and failing.
        ConfusionCase{"DniPutRightStillFails", ptSpainDNI, "321Z", "DNI 876543212", 0, 1, fcFail},
        // A letter in the typed last four: 67B9 is 6789.
        ConfusionCase{"DigitOfTheCriterionReadAsLetter", ptSocialSecurity, "6789", "SSN 123-45-67B9", 0, 1,
                      fcPass},
        // In front of the criterion: l23 is 123.
        ConfusionCase{"DigitBeforeTheCriterionReadAsLetter", ptSocialSecurity, "6789", "SSN l23-45-6789", 0,
                      1, fcPass},
        ConfusionCase{"EveryPairOfTheList", ptSocialSecurity, "6789", "SSN OIZ-5S-G7B9", 0, 1, fcPass},
        // A letter no digit is taken for.
        ConfusionCase{"OtherLettersStayLetters", ptSocialSecurity, "6789", "SSN 123-45-67X9", 0, 0, fcNone},
        // A number read as it stands is reported once, not again as put right.
        ConfusionCase{"ANumberAsItStandsOnce", ptSocialSecurity, "6789", "SSN 123-45-6789", 1, 1, fcPass},
        // Glued to the words beside it, as recognition loses the spaces.
        ConfusionCase{"GluedToItsWords", ptSocialSecurity, "6789", "Your SSN123-45-6789isonfile.", 0, 1,
                      fcPass},
        ConfusionCase{"GluedAndConfused", ptSocialSecurity, "6789", "SSN123-45-67B9is", 0, 1, fcPass},
        // A digit touching it still makes it part of a longer number.
        ConfusionCase{"ADigitTouchingIsNoGlue", ptSocialSecurity, "6789", "SSN 1123-45-67B9", 0, 0, fcNone},
        // A layout ending in a letter: a letter after it is more of the word.
        ConfusionCase{"NoGlueAtALetterEnd", ptSpainDNI, "678Z", "DNI 12345678Zabc", 0, 0, fcNone},
        // Custom criteria have no layout: nothing to put right.
        ConfusionCase{"NoLayoutNoConfusion", ptCustom, "6789", "ref 67B9", 0, 0, fcNone}),
    [](const testing::TestParamInfo<ConfusionCase> &info) { return std::string(info.param.name); });

TEST(Confusions, DigitsAndLettersPairBothWays)
{
    const QString digits = "0125681";
    const QString letters = "OIZSGBl";
    for (qsizetype i = 0; i < digits.size(); ++i) {
        EXPECT_EQ(DigitReadAsLetter(letters[i]), digits[i]);
        if (letters[i] != QLatin1Char('l')) {
            EXPECT_EQ(LetterReadAsDigit(digits[i]), letters[i]);
        }
    }
    EXPECT_FALSE(DigitReadAsLetter(QLatin1Char('X')));
    EXPECT_FALSE(LetterReadAsDigit(QLatin1Char('3')));
}

} // namespace
