// Each kind's published rule against the examples its publisher gives, with one passing and
// one failing number per kind, on the rule functions and through CheckNumber with a layout.

#include "core/Scan/IdValidity.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct RuleCase {
    TIdRule rule;
    const char *pattern;
    const char *number; // as printed, in that layout
    TFindingCheck expected;
};

class RuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(RuleTest, Verdict)
{
    const RuleCase &c = GetParam();
    EXPECT_EQ(CheckNumber(c.rule, QString::fromLatin1(c.number), QString::fromLatin1(c.pattern)), c.expected)
        << c.number;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuleTest,
    testing::Values(
        // social security: never issued areas, groups and serials
        RuleCase{irSocialSecurity, "NNN-NN-NNNN", "123-45-6789", fcPass},
        RuleCase{irSocialSecurity, "NNN-NN-NNNN", "000-45-6789", fcFail},
        RuleCase{irSocialSecurity, "NNNNNNNNN", "666456789", fcFail},
        RuleCase{irSocialSecurity, "NNN NN NNNN", "900 45 6789", fcFail},
        RuleCase{irSocialSecurity, "NNN NN NNNN", "123 00 6789", fcFail},
        RuleCase{irSocialSecurity, "NNN NN NNNN", "123 45 0000", fcFail},
        RuleCase{irSocialSecurity, "NNN NN NNNN", "899 99 9999", fcPass},
        // payment cards: Luhn and the issuer's lengths
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNNNN", "4111111111111111", fcPass},
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNNNN", "4111111111111112", fcFail},
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNNNN", "5555555555554444", fcPass},
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNNNN", "2223003122003222", fcPass},
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNNN", "378282246310005", fcPass},
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNNNN", "6011111111111117", fcPass},
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNNNN", "3530111333300000", fcPass},
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNN", "30569309025904", fcPass},
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNN", "38520000023237", fcPass},
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNNNN", "6200000000000005", fcPass},
        // Luhn right, length wrong for the prefix: Amex has 15 digits
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNNNN", "3400000000000009", fcFail},
        // Luhn right, no issuer begins with 1
        RuleCase{irPaymentCard, "NNNNNNNNNNNNNNNN", "1000000000000008", fcFail},
        // IBAN: the registry's own examples
        RuleCase{irIban, "AANN AAAA NNNN NNNN NNNN NN", "GB82 WEST 1234 5698 7654 32", fcPass},
        RuleCase{irIban, "AANNAAAANNNNNNNNNNNNNN", "GB82WEST12345698765432", fcPass},
        RuleCase{irIban, "AANN AAAA NNNN NNNN NNNN NN", "GB82 WEST 1234 5698 7654 33", fcFail},
        RuleCase{irIban, "AANNNNNNNNNNNNNNNNNNNN", "DE89370400440532013000", fcPass},
        RuleCase{irIban, "AANNNNNNNNNNNNNNNNNNNN", "FR89370400440532013000", fcFail}, // FR has 27
        RuleCase{irIban, "AANNNNNNNNNNNNNNNNNNNN", "QQ89370400440532013000", fcFail}, // no such country
        RuleCase{irIban, "AANN NNNN NNNN NNNN NNNN NNNB NNN", "FR14 2004 1010 0505 0001 3M02 606", fcPass},
        // NZ NHI (AAANNNC)
        RuleCase{irNewZealandNHI, "AAANNNN", "ZZZ0016", fcPass},
        RuleCase{irNewZealandNHI, "AAANNNN", "ZZZ0024", fcPass},
        RuleCase{irNewZealandNHI, "AAANNNN", "ZZZ0044", fcFail},
        RuleCase{irNewZealandNHI, "AAANNNN", "ZIZ0016", fcFail}, // I is never used
        // NZ IRD
        RuleCase{irNewZealandIRD, "NNNNNNNN", "49091850", fcPass},
        RuleCase{irNewZealandIRD, "NNNNNNNN", "35901981", fcPass},
        RuleCase{irNewZealandIRD, "NNNNNNNN", "49098576", fcPass},
        RuleCase{irNewZealandIRD, "NNN-NNN-NNN", "136-410-132", fcPass},
        RuleCase{irNewZealandIRD, "NNNNNNNNN", "136410133", fcFail},
        RuleCase{irNewZealandIRD, "NNNNNNNN", "09125568", fcFail}, // below 10,000,000
        // UK NINO
        RuleCase{irEnglandNIN, "AA NN NN NN A", "AB 12 34 56 C", fcPass},
        RuleCase{irEnglandNIN, "AANNNNNNA", "QQ123456C", fcFail},
        RuleCase{irEnglandNIN, "AANNNNNNA", "AO123456C", fcFail}, // O never second
        RuleCase{irEnglandNIN, "AANNNNNNA", "GB123456A", fcFail}, // not used
        RuleCase{irEnglandNIN, "AANNNNNNA", "AB123456E", fcFail},
        RuleCase{irEnglandNIN, "AANNNNNN", "AB123456", fcPass},
        // French NIR, with Corsica
        RuleCase{irFranceINSEE, "N NN NN BB NNN NNN NN", "1 85 05 78 004 684 36", fcPass},
        RuleCase{irFranceINSEE, "N NN NN BB NNN NNN NN", "1 85 05 78 004 684 35", fcFail},
        RuleCase{irFranceINSEE, "NNNNNBBNNNNNNNN", "185052A00468477", fcPass},
        RuleCase{irFranceINSEE, "NNNNNBBNNNNNNNN", "185052B00468407", fcPass},
        RuleCase{irFranceINSEE, "NNNNNBBNNNNNNNN", "185052C00468474", fcFail},
        // German tax ID
        RuleCase{irGermanyTIN, "NNNNNNNNNNN", "12345678995", fcPass},
        RuleCase{irGermanyTIN, "NN NNN NNN NNN", "53 346 297 319", fcPass},
        RuleCase{irGermanyTIN, "NNNNNNNNNNN", "12345678994", fcFail},
        RuleCase{irGermanyTIN, "NNNNNNNNNNN", "02345678995", fcFail}, // a leading 0
        RuleCase{irGermanyTIN, "NNNNNNNNNNN", "12345678901", fcFail}, // no digit twice
        RuleCase{irGermanyTIN, "NNNNNNNNNNN", "11112345670", fcFail}, // one digit four times
        // Spanish DNI and NIE
        RuleCase{irSpainDNI, "NNNNNNNNA", "12345678Z", fcPass},
        RuleCase{irSpainDNI, "NNNNNNNN-A", "12345678-A", fcFail},
        RuleCase{irSpainDNI, "ANNNNNNNA", "X1234567L", fcPass},
        RuleCase{irSpainDNI, "ANNNNNNN A", "Y2345678 Z", fcPass},
        RuleCase{irSpainDNI, "ANNNNNNNA", "Z1234567R", fcPass},
        RuleCase{irSpainDNI, "ANNNNNNNA", "W1234567L", fcFail},
        // Italian codice fiscale
        RuleCase{irItalyFiscal, "BBBBBBBBBBBBBBBB", "MRTMTT25D09F205Z", fcPass},
        RuleCase{irItalyFiscal, "BBBBBBBBBBBBBBBB", "RSSMRA85T10A562S", fcPass},
        RuleCase{irItalyFiscal, "BBBBBBBBBBBBBBBB", "MRTMTT25D09F205A", fcFail},
        // Australian TFN
        RuleCase{irAustraliaTFN, "NNN NNN NNN", "123 456 782", fcPass},
        RuleCase{irAustraliaTFN, "NNN NNN NNN", "123 456 789", fcFail},
        // Canadian SIN
        RuleCase{irCanadaSIN, "NNN NNN NNN", "046 454 286", fcPass},
        RuleCase{irCanadaSIN, "NNN-NNN-NNN", "046-454-287", fcFail},
        // no rule
        RuleCase{irNone, "NNNNNN", "123456", fcNone},
        // a letter or digit outside ASCII never passes a rule
        RuleCase{irSpainDNI, "NNNNNNNNA", "12345678\xC4", fcFail}));

TEST(Verdicts, RowPassesWhenAnyOfItsNumbersPasses)
{
    EXPECT_EQ(CombineChecks(fcFail, fcPass), fcPass);
    EXPECT_EQ(CombineChecks(fcPass, fcFail), fcPass);
    EXPECT_EQ(CombineChecks(fcFail, fcNone), fcNone);
    EXPECT_EQ(CombineChecks(fcFail, fcFail), fcFail);
    EXPECT_EQ(CheckName(fcPass), "pass");
    EXPECT_EQ(CheckName(fcFail), "fail");
    EXPECT_EQ(CheckName(fcNone), "none");
    EXPECT_EQ(CheckFailReason(ptEnglandNIN), "fails the NINO rules");
}

} // namespace
