#pragma once
// Whether a whole number found in a layout could be real: each kind's published validity rule
// (check digits, ranges never issued, lengths an issuer allows). Called by the matcher only,
// on the number it has just accepted; nothing here keeps or returns any part of that number.

#include "core/Scan/IdTypes.h"

#include <QString>
#include <QStringView>

namespace qv {

// The verdict on one finding.
enum TFindingCheck : quint8 {
    fcNone = 0, // the kind, or this layout of it, has no published rule
    fcPass = 1, // the number passes its kind's rule
    fcFail = 2, // it does not: it cannot be a real number of that kind
};

// The rule a layout's numbers are judged by.
enum TIdRule : quint8 {
    irNone,           // no rule (custom text, plain digit runs, layouts without a published rule)
    irSocialSecurity, // area, group and serial ranges never issued
    irPaymentCard,    // Luhn and a length the issuer prefix allows
    irIban,           // the country's length, then ISO 7064 MOD 97-10
    irNewZealandNHI,  // AAANNNC: letters without I and O, weights 7..2, check digit mod 11
    irNewZealandIRD,  // range, weights 3 2 7 6 5 4 3 2 and then 7 4 3 2 5 2 7 6, mod 11
    irEnglandNIN,     // prefix letters and pairs never used, suffix A to D
    irFranceINSEE,    // key = 97 - (first 13 digits mod 97), Corsica 2A as 19 and 2B as 18
    irGermanyTIN,     // 11 digits: no leading 0, one digit repeated, ISO 7064 MOD 11,10
    irSpainDNI,       // the number mod 23 picks the letter; X, Y, Z of an NIE as 0, 1, 2
    irItalyFiscal,    // the 16th character from the odd and even tables, mod 26
    irAustraliaTFN,   // weights 1 4 3 7 5 8 6 9 10, sum divisible by 11
    irCanadaSIN,      // Luhn over the 9 digits
};

// The verdict on the number in text whose layout is pattern (text and pattern have the same
// length; the characters at the pattern's separators are skipped). irNone gives fcNone.
TFindingCheck CheckNumber(TIdRule rule, QStringView text, QStringView pattern);

// "pass", "fail" or "none", as the command line's JSON writes it.
QString CheckName(TFindingCheck check);

// Why a number of this kind fails, in a few words ("fails the NINO rules").
QString CheckFailReason(TPrivacySearchItemType type);

// The verdict of a row that stands for several findings: pass when any of them passes, else
// none when any has no rule, else fail.
TFindingCheck CombineChecks(TFindingCheck a, TFindingCheck b);

// The rules themselves on the number's significant characters (ASCII, upper case, without
// separators), for the table tests and the generator of the false-positive figure.
bool LuhnValid(QStringView digits);
bool CardLengthAllowed(QStringView digits);
bool IbanValid(QStringView iban);
// The IBAN length of a country ("GB" 22); 0 for a country without IBAN.
int IbanLength(QStringView country);
bool SocialSecurityValid(QStringView digits);
bool NewZealandNhiValid(QStringView nhi);
bool NewZealandIrdValid(QStringView digits);
bool EnglandNinValid(QStringView nin);
bool FranceInseeValid(QStringView nir);
bool GermanyTinValid(QStringView digits);
bool SpainDniValid(QStringView dni);
bool ItalyFiscalValid(QStringView code);
bool AustraliaTfnValid(QStringView digits);
bool CanadaSinValid(QStringView digits);

} // namespace qv
