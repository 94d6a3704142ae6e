// The printed layouts of every kind, through the whole matcher: which numbers are found, where
// the separators may fall in the last four characters, and the verdict each finding carries.

#include "core/Scan/IdLayouts.h"
#include "core/Scan/Matcher.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qv;

namespace {

struct LayoutCase {
    int type;
    const char16_t *criterion;
    const char16_t *line;                // one line of text
    std::vector<TFindingCheck> expected; // the verdicts of the findings, in order; empty: not found
};

std::vector<TFindingCheck> Checks(int type, const QString &criterion, const QString &line)
{
    TPrivacySearchItem item;
    item.ItemType = static_cast<TPrivacySearchItemType>(type);
    item.setText(criterion);
    std::vector<TFindingCheck> out;
    ForEachMatch(line + "\r\n", {item},
                 [&](qsizetype, qsizetype, TFindingCheck check) { out.push_back(check); });
    return out;
}

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, FoundWithItsVerdict)
{
    const LayoutCase &c = GetParam();
    EXPECT_EQ(Checks(c.type, QString::fromUtf16(c.criterion), QString::fromUtf16(c.line)), c.expected)
        << QString::fromUtf16(c.line).toStdString();
}

const std::vector<TFindingCheck> kPass{fcPass}, kFail{fcFail}, kNone{fcNone}, kNotFound{};

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutTest,
    testing::Values(
        // UK NINO as HMRC prints it: in pairs, the suffix apart, every separator of the last four
        LayoutCase{ptEnglandNIN, u"456C", u"NI: AB 12 34 56 C.", kPass},
        LayoutCase{ptEnglandNIN, u"456C", u"AB\u00A012 34\u00A056\u00A0C", kPass},
        LayoutCase{ptEnglandNIN, u"456C", u"AB123456 C", kPass},
        LayoutCase{ptEnglandNIN, u"456C", u"AB123456C", kPass},
        LayoutCase{ptEnglandNIN, u"3456", u"AB 12 34 56", kPass},
        LayoutCase{ptEnglandNIN, u"456C", u"QQ 12 34 56 C", kFail}, // Q never first
        LayoutCase{ptEnglandNIN, u"456E", u"AB 12 34 56 E", kFail}, // suffix beyond D
        LayoutCase{ptEnglandNIN, u"456C", u"XAB 12 34 56 C", kNotFound},
        LayoutCase{ptEnglandNIN, u"456C", u"AB 12 34 5 6 C", kNotFound},
        // French NIR in its printed groups, Corsica too
        LayoutCase{ptFranceINSEE, u"8436", u"1 85 05 78 004 684 36", kPass},
        LayoutCase{ptFranceINSEE, u"8437", u"1 85 05 78 004 684 37", kFail},
        LayoutCase{ptFranceINSEE, u"8436", u"185057800468436", kPass},
        LayoutCase{ptFranceINSEE, u"8436", u"11 85 05 78 004 684 36", kNotFound},
        // IBAN, compact and grouped; the digit runs stay, without a rule
        LayoutCase{ptBankAccount, u"5501", u"GB18 WEST 1234 5612 3455 01", kPass},
        LayoutCase{ptBankAccount, u"5501", u"IBAN GB18WEST12345612345501.", kPass},
        LayoutCase{ptBankAccount, u"5501", u"GB19 WEST 1234 5612 3455 01", kFail},
        LayoutCase{ptBankAccount, u"5432", u"GB82 WEST 1234 5698 7654 32", kPass},
        LayoutCase{ptBankAccount, u"3000", u"DE89 3704 0044 0532 0130 00", kPass},
        LayoutCase{ptBankAccount, u"3000", u"DE89370400440532013000", kPass},
        LayoutCase{ptBankAccount, u"1234", u"account 00451234", kNone},
        LayoutCase{ptBankAccount, u"5501", u"GB18 WEST 1234 5612 3455 015", kNotFound},
        // the shape of one country's IBAN with another country's code, or none, is no IBAN
        LayoutCase{ptBankAccount, u"5501", u"FR18 WEST 1234 5612 3455 01", kNotFound},
        LayoutCase{ptBankAccount, u"5501", u"QQ18WEST12345612345501", kNotFound},
        // German tax identification number beside the older 9-digit layouts
        LayoutCase{ptGermanyTIN, u"7319", u"53346297319", kPass},
        LayoutCase{ptGermanyTIN, u"7319", u"53 346 297 319", kPass},
        LayoutCase{ptGermanyTIN, u"7318", u"53346297318", kFail},
        LayoutCase{ptGermanyTIN, u"6789", u"12 3456789", kNone},
        // Spanish NIE and DNI
        LayoutCase{ptSpainDNI, u"678Z", u"Y2345678Z", kPass},
        LayoutCase{ptSpainDNI, u"678Z", u"Y2345678-Z", kPass},
        LayoutCase{ptSpainDNI, u"678Z", u"Y2345678 Z", kPass},
        LayoutCase{ptSpainDNI, u"678Z", u"A2345678Z", kNotFound}, // an NIE begins with X, Y or Z
        LayoutCase{ptSpainDNI, u"678Z", u"y2345678z", kPass},
        LayoutCase{ptSpainDNI, u"678A", u"X2345678A", kFail},
        LayoutCase{ptSpainDNI, u"678Z", u"12345678Z", kPass},
        LayoutCase{ptSpainDNI, u"678A", u"12345678A", kFail},
        // NZ NHI: the 2026 layout has no published rule yet
        LayoutCase{ptNewZealandNHI, u"21TN", u"ZSC21TN", kNone},
        LayoutCase{ptNewZealandNHI, u"21TN", u"ZSC 21 TN", kNone},
        LayoutCase{ptNewZealandNHI, u"21TN", u"ZSC-21TN", kNone},
        LayoutCase{ptNewZealandNHI, u"0016", u"ZZZ0016", kPass},
        LayoutCase{ptNewZealandNHI, u"0017", u"ZZZ 0017", kFail},
        // cards of 14 and 19 digits beside 15 and 16
        LayoutCase{ptCreditCard, u"4242", u"3056 930009 4242", kFail},
        LayoutCase{ptCreditCard, u"5904", u"3056 930902 5904", kPass},
        LayoutCase{ptCreditCard, u"5904", u"3056-930902-5904", kPass},
        LayoutCase{ptCreditCard, u"5904", u"30569309025904", kPass},
        LayoutCase{ptCreditCard, u"1111", u"4111 1111 1111 1111", kPass},
        LayoutCase{ptCreditCard, u"1112", u"4111-1111-1111-1112", kFail},
        LayoutCase{ptCreditCard, u"0005", u"378282246310005", kPass},
        LayoutCase{ptCreditCard, u"1234", u"9999 1234 5678 1234", kFail}, // no issuer
        // the kinds without new layouts carry their verdicts too
        LayoutCase{ptSocialSecurity, u"6789", u"123-45-6789", kPass},
        LayoutCase{ptSocialSecurity, u"6789", u"666-45-6789", kFail},
        LayoutCase{ptNewZealandIRD, u"1850", u"49-091-850", kPass},
        LayoutCase{ptNewZealandIRD, u"1851", u"49091851", kFail},
        LayoutCase{ptItalyFiscal, u"205Z", u"MRTMTT25D09F205Z", kPass},
        LayoutCase{ptItalyFiscal, u"205X", u"MRTMTT25D09F205X", kFail},
        LayoutCase{ptAustraliaTFN, u"6782", u"123 456 782", kPass},
        LayoutCase{ptAustraliaTFN, u"6783", u"123-456-783", kFail},
        LayoutCase{ptCanadaSIN, u"4286", u"046 454 286", kPass},
        LayoutCase{ptCanadaSIN, u"4287", u"046454287", kFail},
        LayoutCase{ptCustom, u"HELLO", u"say hello", kNone}));

// The 19-digit layouts: the criterion split by the last group's space, and the 16-digit layout
// does not take the tail of a 19-digit number.
TEST(Layouts, NineteenDigitCardsInGroupsOfFour)
{
    // 6011 0000 0000 0004 is a 16-digit test number; a 19-digit one is made valid here by Luhn.
    QString digits = "601100000000000000";
    for (int d = 0; d <= 9; ++d) {
        if (LuhnValid(digits + QString::number(d))) {
            digits += QString::number(d);
            break;
        }
    }
    ASSERT_EQ(digits.size(), 19);
    QString grouped;
    for (int i = 0; i < 19; i += 4)
        grouped += (i ? " " : "") + digits.mid(i, 4);
    const QString criterion = digits.right(4);
    EXPECT_EQ(Checks(ptCreditCard, criterion, grouped), kPass);
    EXPECT_EQ(Checks(ptCreditCard, criterion, digits), kPass);
    QString broken = digits;
    broken[0] = QLatin1Char('9');
    EXPECT_EQ(Checks(ptCreditCard, criterion, broken), kFail);
}

// Every country of the registry, compact and in groups of four, is found once.
TEST(Layouts, EveryIbanCountryFoundCompactAndGrouped)
{
    for (const TIbanCountry &country : IbanCountries()) {
        const QString compact = country.pattern(false);
        QString number;
        for (qsizetype i = 0; i < compact.size(); ++i) {
            const QChar p = compact[i];
            number += i < 2                   ? QChar(country.Code[i])
                      : p == QLatin1Char('N') ? QChar(char16_t('1' + i % 9))
                                              : QChar(char16_t('A' + i % 26));
        }
        const QString criterion = number.right(4);
        const auto foundAtItsEnd = [&](const QString &line) {
            TPrivacySearchItem item;
            item.ItemType = ptBankAccount;
            item.setText(criterion);
            // The occurrence begins at the fourth letter or digit from the end.
            qsizetype start = line.size(), kept = 0;
            while (kept < 4)
                if (line[--start] != QLatin1Char(' '))
                    ++kept;
            bool found = false;
            ForEachMatch(line + "\r\n", {item},
                         [&](qsizetype, qsizetype pos) { found = found || pos == start + 1; });
            return found;
        };
        EXPECT_TRUE(foundAtItsEnd(number)) << country.Code;
        QString grouped;
        for (qsizetype i = 0; i < number.size(); i += 4)
            grouped += (i ? " " : "") + number.mid(i, 4);
        EXPECT_TRUE(foundAtItsEnd(grouped)) << country.Code;
        EXPECT_EQ(IbanLength(QString::fromLatin1(country.Code)), number.size()) << country.Code;
    }
}

} // namespace

namespace {

// The matched number stays in the matcher: a finding carries the criterion and the verdict,
// and no other piece of the number (no run of its digits beyond the criterion).
TEST(Layouts, NoPartOfTheNumberReachesTheFinding)
{
    const QString number = "4539 1488 0343 6467"; // passes Luhn
    TPrivacySearchItem item;
    item.ItemType = ptCreditCard;
    item.setText("6467");
    std::vector<IPrivacyItemPtr> found;
    ScanText(
        "card " + number + "\r\n", "/p/f.txt", "m.txt", {item},
        [&](TPrivacyScanStatus, const QString &, const IPrivacyItemPtr &finding, bool &, int,
            const QString &) { found.push_back(finding); },
        true, true, true);
    ASSERT_EQ(found.size(), 1u);
    const IPrivacyItem &f = *found[0];
    EXPECT_EQ(f.Value(), "6467");
    EXPECT_EQ(f.Check(), fcPass);
    const QString digits = QString(number).remove(' ');
    const QString everything = f.Location() + f.LocationReal() + f.ArchiveName() + f.Value();
    for (qsizetype i = 0; i + 4 <= digits.size() - 4; ++i)
        EXPECT_FALSE(everything.contains(digits.mid(i, 4))) << i;
}

} // namespace
