/*
 * Judges whether a number found in a text could be a real ID, from its characters alone.
 * CheckNumber uses the pattern to drop the separators and upper-case the letters, hands the
 * remaining ASCII characters to the function of the layout's rule, and turns its yes or no into a
 * verdict. The rule functions test length and character classes before they slice, index or
 * compute, because Number and DigitValue check nothing themselves. IBAN lengths come from the
 * country table of the layouts. Nothing is kept between calls.
 */
#include "core/Scan/IdValidity.h"

#include "core/Scan/IdLayouts.h"

#include <array>
#include <initializer_list>

namespace qv {

namespace {

// ASCII only: QChar::isDigit also accepts the digits of other scripts, for which DigitValue would
// give values outside 0 to 9.
inline bool IsDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

inline bool IsUpper(QChar c)
{
    return c.unicode() >= u'A' && c.unicode() <= u'Z';
}

// Meaningful only after IsDigit or AllDigits has accepted the character.
inline int DigitValue(QChar c)
{
    return c.unicode() - u'0';
}

// True for an empty view, so a caller that needs at least one digit must test the size too.
bool AllDigits(QStringView s)
{
    for (QChar c : s)
        if (!IsDigit(c))
            return false;
    return true;
}

// The characters of text at the pattern's letters and digits ("N", "A", "B"), ASCII letters
// in upper case; false when one of them is no ASCII letter or digit (no rule accepts those).
// A number is at most a few dozen characters: the buffer is on the stack.
struct Significant {
    std::array<char16_t, 64> units{};
    qsizetype size = 0;
    QStringView view() const { return QStringView(units.data(), size); }
};

// Appends to out, which must therefore start empty. With pattern "AA NN" the text "ab 12" gives
// "AB12"; the character at the space is skipped without being looked at.
bool TakeSignificant(QStringView text, QStringView pattern, Significant &out)
{
    // Text and pattern are walked with one index, so unequal lengths could read past the end of
    // the text.
    if (text.size() != pattern.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char16_t p = pattern[i].unicode();
        if (p != u'N' && p != u'A' && p != u'B')
            continue;
        char16_t c = text[i].unicode();
        // Lower and upper case ASCII letters lie 0x20 apart; the rules compare with upper case
        // only.
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 0x20);
        // The matcher's letter test is wider than ASCII: a letter such as "é" fits an "A" in a
        // pattern but ends here.
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            return false;
        // A number too long for the buffer is refused, not cut, since a shortened one could pass a
        // rule by chance.
        if (out.size >= static_cast<qsizetype>(out.units.size()))
            return false;
        out.units[size_t(out.size++)] = c;
    }
    return true;
}

// A decimal number of at most 18 digits.
qint64 Number(QStringView digits)
{
    qint64 n = 0;
    for (QChar c : digits)
        n = n * 10 + DigitValue(c);
    return n;
}

// Compares the leading digits as a number, both bounds included: with length 4, low 3528 and high
// 3589, "3530..." gives 3530 and matches. Too few digits is no match, which also keeps first()
// within the view.
bool StartsWithin(QStringView digits, int prefixLength, int low, int high)
{
    if (digits.size() < prefixLength)
        return false;
    const qint64 prefix = Number(digits.first(prefixLength));
    return prefix >= low && prefix <= high;
}

} // namespace

// Walks from the last digit leftwards, so the check digit is never doubled whatever the length.
// For "59" the 9 counts as it is, the 5 becomes 10 and then 1, and the sum of 10 passes.
bool LuhnValid(QStringView digits)
{
    if (digits.isEmpty() || !AllDigits(digits))
        return false;
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = DigitValue(digits[i]);
        if (doubled) {
            d *= 2;
            // Same as adding the two digits of the product: 16 gives 7, and 1 + 6 is 7.
            if (d > 9)
                d -= 9;
        }
        sum += d;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

// Only the prefix and the length are looked at; the check digit is left to LuhnValid.
bool CardLengthAllowed(QStringView digits)
{
    // The size is used as a shift count on a 32-bit value below, so it must stay under 32. An
    // empty number sets bit 0, which no issuer has.
    if (!AllDigits(digits) || digits.size() > 31)
        return false;
    // Turns a list of lengths into a mask with one bit for each, so the table is built at compile
    // time and a length is tested with a single "and".
    constexpr auto lengths = [](std::initializer_list<int> list) {
        quint32 mask = 0;
        for (int n : list)
            mask |= 1u << n;
        return mask;
    };
    constexpr quint32 from12to19 = lengths({12, 13, 14, 15, 16, 17, 18, 19});
    struct Issuer {
        int prefixLength, low, high;
        quint32 lengths; // bit n: n digits allowed
    };
    // The issuer prefixes and the lengths each allows.
    static constexpr Issuer issuers[] = {
        {1, 4, 4, lengths({13, 16, 19})},       // Visa
        {2, 51, 55, lengths({16})},             // Mastercard
        {4, 2221, 2720, lengths({16})},         // Mastercard
        {2, 34, 34, lengths({15})},             // American Express
        {2, 37, 37, lengths({15})},             // American Express
        {4, 6011, 6011, lengths({16, 19})},     // Discover
        {3, 644, 649, lengths({16, 19})},       // Discover
        {2, 65, 65, lengths({16, 19})},         // Discover
        {4, 3528, 3589, lengths({16})},         // JCB
        {3, 300, 305, lengths({14})},           // Diners Club
        {3, 309, 309, lengths({14})},           // Diners Club
        {2, 36, 36, lengths({14})},             // Diners Club
        {2, 38, 39, lengths({14})},             // Diners Club
        {2, 62, 62, lengths({16, 17, 18, 19})}, // UnionPay
        {2, 50, 50, from12to19},                // Maestro
        {2, 56, 69, from12to19},                // Maestro
    };
    const quint32 bit = 1u << digits.size();
    // Rows may overlap, and one match is enough, so their order does not matter. A 12-digit number
    // starting with 62 misses the UnionPay row but passes through the 56 to 69 row.
    for (const Issuer &issuer : issuers)
        if ((issuer.lengths & bit) && StartsWithin(digits, issuer.prefixLength, issuer.low, issuer.high))
            return true;
    return false;
}

// The comparison is case-sensitive: the code must come in upper case.
int IbanLength(QStringView country)
{
    for (const TIbanCountry &c : IbanCountries())
        if (country == QLatin1String(c.Code))
            return c.length();
    return 0;
}

bool IbanValid(QStringView iban)
{
    if (iban.size() < 5 || !IsUpper(iban[0]) || !IsUpper(iban[1]) || !IsDigit(iban[2]) || !IsDigit(iban[3]))
        return false;
    // An unknown country gives length 0, which cannot equal a size of at least 5, so it is
    // rejected here too.
    if (IbanLength(iban.first(2)) != iban.size())
        return false;
    // The first four characters moved to the end, letters as 10 to 35, the whole mod 97.
    int remainder = 0;
    // The index wraps round instead of copying the text: with 22 characters, k = 0 reads the fifth
    // and k = 18 the first. Reducing at each step keeps the value small; a letter shifts by 100
    // because it stands for two digits, so remainder 5 followed by "B" (11) gives 511 mod 97 = 26.
    for (qsizetype k = 0; k < iban.size(); ++k) {
        const QChar c = iban[(k + 4) % iban.size()];
        if (IsDigit(c))
            remainder = (remainder * 10 + DigitValue(c)) % 97;
        else if (IsUpper(c))
            remainder = (remainder * 100 + (c.unicode() - u'A' + 10)) % 97;
        else
            return false;
    }
    return remainder == 1;
}

bool SocialSecurityValid(QStringView digits)
{
    if (digits.size() != 9 || !AllDigits(digits))
        return false;
    const qint64 area = Number(digits.first(3));
    const qint64 group = Number(digits.sliced(3, 2));
    const qint64 serial = Number(digits.sliced(5, 4));
    // Rejects areas 000, 666 and 900 to 999, group 00 and serial 0000. There is no check digit, so
    // any other nine digits pass.
    return area != 0 && area != 666 && area < 900 && group != 0 && serial != 0;
}

bool NewZealandNhiValid(QStringView nhi)
{
    if (nhi.size() != 7)
        return false;
    // One sum runs over the first six characters with weights 7 down to 2: the letters take 7, 6,
    // 5 and the digits 4, 3, 2.
    int sum = 0;
    for (int i = 0; i < 3; ++i) {
        const QChar c = nhi[i];
        if (!IsUpper(c) || c == QLatin1Char('I') || c == QLatin1Char('O'))
            return false;
        // A = 1 to Z = 24, I and O left out.
        int value = c.unicode() - u'A' + 1;
        if (c > QLatin1Char('I'))
            --value;
        // Letters after O have now lost two places: P is 16 by position and counts as 14.
        if (c > QLatin1Char('O'))
            --value;
        sum += value * (7 - i);
    }
    for (int i = 3; i < 7; ++i)
        if (!IsDigit(nhi[i]))
            return false;
    for (int i = 3; i < 6; ++i)
        sum += DigitValue(nhi[i]) * (7 - i);
    const int remainder = sum % 11;
    // Remainder 0 would need a check value of 11, so such a number has no valid check digit.
    // Remainder 1 gives 10, which is written as 0.
    if (remainder == 0)
        return false;
    const int check = (11 - remainder) % 10;
    return DigitValue(nhi[6]) == check;
}

bool NewZealandIrdValid(QStringView digits)
{
    if ((digits.size() != 8 && digits.size() != 9) || !AllDigits(digits))
        return false;
    // The range is tested on the value, so a leading zero in a nine-digit form does no harm:
    // 049091850 is judged as 49091850, while an eight-digit number starting with 0 is below the
    // minimum.
    const qint64 number = Number(digits);
    if (number < 10'000'000 || number > 150'000'000)
        return false;
    // The base (without the check digit) padded to eight digits.
    const qint64 base = number / 10;
    const int given = static_cast<int>(number % 10);
    std::array<int, 8> d{};
    qint64 rest = base;
    // Filled from the right, so a seven-digit base gets a leading 0 and the weights line up:
    // 4909185 becomes 0 4 9 0 9 1 8 5.
    for (int i = 7; i >= 0; --i) {
        d[size_t(i)] = static_cast<int>(rest % 10);
        rest /= 10;
    }
    const auto checkDigit = [&d](const std::array<int, 8> &weights) {
        int sum = 0;
        for (size_t i = 0; i < 8; ++i)
            sum += d[i] * weights[i];
        const int remainder = sum % 11;
        return remainder == 0 ? 0 : 11 - remainder;
    };
    // For 136410132 the base 13641013 sums to 89, remainder 1, so the first weights give 10. The
    // second weights then give 75, remainder 9 and check digit 2, which matches.
    int check = checkDigit({3, 2, 7, 6, 5, 4, 3, 2});
    if (check == 10)
        check = checkDigit({7, 4, 3, 2, 5, 2, 7, 6});
    // A 10 from the second weights as well means that no check digit exists for this base.
    return check != 10 && check == given;
}

bool EnglandNinValid(QStringView nin)
{
    // Two prefix letters, six digits, and the suffix letter when the layout has one.
    if ((nin.size() != 8 && nin.size() != 9) || !IsUpper(nin[0]) || !IsUpper(nin[1]) ||
        !AllDigits(nin.sliced(2, 6)))
        return false;
    // The second letter has one more exclusion than the first: O may open a prefix but not close
    // it.
    static const QLatin1String neverFirst("DFIQUV"), neverSecond("DFIQUVO");
    if (neverFirst.contains(nin[0]) || neverSecond.contains(nin[1]))
        return false;
    static const char *const unusedPairs[] = {"BG", "GB", "KN", "NK", "NT", "TN", "ZZ"};
    for (const char *pair : unusedPairs)
        if (nin.first(2) == QLatin1String(pair))
            return false;
    if (nin.size() == 9 && !(nin[8] >= QLatin1Char('A') && nin[8] <= QLatin1Char('D')))
        return false;
    return true;
}

// Takes the 13 characters of the body and the two digits of the key, without separators.
bool FranceInseeValid(QStringView nir)
{
    if (nir.size() != 15)
        return false;
    // The department of Corsica: 2A counts as 19, 2B as 18.
    std::array<char16_t, 13> body{};
    for (int i = 0; i < 13; ++i)
        body[size_t(i)] = nir[i].unicode();
    // The department is the sixth and seventh character. Only a copy is changed, and any other
    // letter there, as in "2C", is left for the digit test to reject.
    if (nir[5] == QLatin1Char('2') && nir[6] == QLatin1Char('A')) {
        body[5] = u'1';
        body[6] = u'9';
    } else if (nir[5] == QLatin1Char('2') && nir[6] == QLatin1Char('B')) {
        body[5] = u'1';
        body[6] = u'8';
    }
    const QStringView digits(body.data(), body.size());
    if (!AllDigits(digits) || !AllDigits(nir.sliced(13, 2)))
        return false;
    // The key lies between 1 and 97, never 0; a key printed "05" is read as 5.
    const int key = static_cast<int>(97 - Number(digits) % 97);
    return Number(nir.sliced(13, 2)) == key;
}

bool GermanyTinValid(QStringView digits)
{
    if (digits.size() != 11 || !AllDigits(digits) || digits[0] == QLatin1Char('0'))
        return false;
    // Counts the first ten digits only, without the check digit. Exactly one digit must occur two
    // or three times, and the others at most once.
    std::array<int, 10> counts{};
    for (int i = 0; i < 10; ++i)
        ++counts[size_t(DigitValue(digits[i]))];
    int repeated = 0;
    for (int n : counts) {
        if (n > 3)
            return false;
        if (n >= 2)
            ++repeated;
    }
    if (repeated != 1)
        return false;
    // ISO 7064 MOD 11,10.
    int product = 10;
    // For 86095742719 the product runs 5, 2, 4, 6, 2, 7, 2, 8, 10, 2, so the check digit is 11 - 2
    // = 9. As sum is 1 to 10, the product is never 0 and the check stays within 1 to 10.
    for (int i = 0; i < 10; ++i) {
        int sum = (DigitValue(digits[i]) + product) % 10;
        if (sum == 0)
            sum = 10;
        product = (sum * 2) % 11;
    }
    int check = 11 - product;
    if (check == 10)
        check = 0;
    return DigitValue(digits[10]) == check;
}

bool SpainDniValid(QStringView dni)
{
    if (dni.size() != 9 || !IsUpper(dni[8]))
        return false;
    qint64 number = 0;
    qsizetype from = 0;
    if (IsUpper(dni[0])) {
        // An NIE: X, Y or Z stand for 0, 1, 2.
        const int lead = QLatin1String("XYZ").indexOf(dni[0]);
        if (lead < 0)
            return false;
        number = lead;
        from = 1;
    }
    // Eight digits for a DNI, seven after the lead letter of an NIE; the last character is the
    // control letter in both.
    const QStringView digits = dni.sliced(from, 8 - from);
    if (!AllDigits(digits))
        return false;
    for (QChar c : digits)
        number = number * 10 + DigitValue(c);
    static const QLatin1String letters("TRWAGMYFPDXBNJZSQVHLCKE");
    // 12345678 leaves 14 and picks "Z"; X1234567 counts as 01234567, leaves 19 and picks "L". The
    // string has 23 letters, one for each remainder.
    return dni[8] == letters[number % 23];
}

// Any of the first 15 places may hold a digit or a letter; which belongs where is not checked
// here.
bool ItalyFiscalValid(QStringView code)
{
    if (code.size() != 16)
        return false;
    // The values of a character at an odd place (1st, 3rd, ...), for 0-9 and A-Z.
    static const int odd[36] = {1,  0,  5, 7, 9,  13, 15, 17, 19, 21, 1,  0,  5,  7,  9,  13, 15, 17,
                                19, 21, 2, 4, 18, 20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};
    int sum = 0;
    for (int i = 0; i < 15; ++i) {
        const QChar c = code[i];
        int index;
        if (IsDigit(c))
            index = DigitValue(c);
        else if (IsUpper(c))
            index = 10 + (c.unicode() - u'A');
        else
            return false;
        // i counts from 0, so an even i is an odd place. An "A" in first place adds odd[10] = 1;
        // in second place it adds 0, the same as the digit 0.
        if (i % 2 == 0)
            sum += odd[index];
        else
            sum += index < 10 ? index : index - 10;
    }
    return code[15] == QChar(u'A' + sum % 26);
}

// For 123456782 the products add up to 253 = 23 * 11, so it passes. The check digit is part of the
// sum and has no separate comparison.
bool AustraliaTfnValid(QStringView digits)
{
    if (digits.size() != 9 || !AllDigits(digits))
        return false;
    static const int weights[9] = {1, 4, 3, 7, 5, 8, 6, 9, 10};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += DigitValue(digits[i]) * weights[i];
    return sum % 11 == 0;
}

bool CanadaSinValid(QStringView digits)
{
    return digits.size() == 9 && LuhnValid(digits);
}

TFindingCheck CheckNumber(TIdRule rule, QStringView text, QStringView pattern)
{
    // Must come before TakeSignificant, which would turn custom text with non-ASCII letters into a
    // failure although no rule applies to it.
    if (rule == irNone)
        return fcNone;
    Significant s;
    if (!TakeSignificant(text, pattern, s))
        return fcFail;
    // A view into the buffer of s, which must outlive every use of n.
    const QStringView n = s.view();
    bool valid = false;
    switch (rule) {
    case irNone:
        return fcNone;
    case irSocialSecurity:
        valid = SocialSecurityValid(n);
        break;
    case irPaymentCard:
        // Both tests are needed: a run of zeros sums to 0 and passes Luhn, but no issuer prefix
        // matches it.
        valid = LuhnValid(n) && CardLengthAllowed(n);
        break;
    case irIban:
        valid = IbanValid(n);
        break;
    case irNewZealandNHI:
        valid = NewZealandNhiValid(n);
        break;
    case irNewZealandIRD:
        valid = NewZealandIrdValid(n);
        break;
    case irEnglandNIN:
        valid = EnglandNinValid(n);
        break;
    case irFranceINSEE:
        valid = FranceInseeValid(n);
        break;
    case irGermanyTIN:
        valid = GermanyTinValid(n);
        break;
    case irSpainDNI:
        valid = SpainDniValid(n);
        break;
    case irItalyFiscal:
        valid = ItalyFiscalValid(n);
        break;
    case irAustraliaTFN:
        valid = AustraliaTfnValid(n);
        break;
    case irCanadaSIN:
        valid = CanadaSinValid(n);
        break;
    }
    return valid ? fcPass : fcFail;
}

QString CheckName(TFindingCheck check)
{
    switch (check) {
    case fcPass:
        return QStringLiteral("pass");
    case fcFail:
        return QStringLiteral("fail");
    case fcNone:
        break;
    }
    return QStringLiteral("none");
}

// Chosen by ID type, not by rule. ptCustom and values outside the enum fall through to the general
// wording at the end.
QString CheckFailReason(TPrivacySearchItemType type)
{
    switch (type) {
    case ptSocialSecurity:
        return QStringLiteral("fails the SSN rules");
    case ptCreditCard:
        return QStringLiteral("fails the card number rules");
    case ptBankAccount:
        return QStringLiteral("fails the IBAN rules");
    case ptNewZealandNHI:
        return QStringLiteral("fails the NHI rules");
    case ptNewZealandIRD:
        return QStringLiteral("fails the IRD rules");
    case ptEnglandNIN:
        return QStringLiteral("fails the NINO rules");
    case ptFranceINSEE:
        return QStringLiteral("fails the NIR key");
    case ptGermanyTIN:
        return QStringLiteral("fails the tax ID rules");
    case ptSpainDNI:
        return QStringLiteral("fails the DNI/NIE letter");
    case ptItalyFiscal:
        return QStringLiteral("fails the codice fiscale check");
    case ptAustraliaTFN:
        return QStringLiteral("fails the TFN check");
    case ptCanadaSIN:
        return QStringLiteral("fails the SIN check");
    case ptCustom:
        break;
    }
    return QStringLiteral("fails the rules of its kind");
}

// The stronger verdict wins, in the order pass, none, fail, so several findings can be combined in
// any order. When folding a list, fcFail is the neutral start; fcNone would hide a row of
// failures.
TFindingCheck CombineChecks(TFindingCheck a, TFindingCheck b)
{
    if (a == fcPass || b == fcPass)
        return fcPass;
    if (a == fcNone || b == fcNone)
        return fcNone;
    return fcFail;
}

} // namespace qv
