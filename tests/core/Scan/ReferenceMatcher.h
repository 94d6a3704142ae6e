/*
 * Scan takes the criteria in turn, for each one the layouts from Patterns, for each layout the
 * forms from Variants, and for each form the places Find gives; this nesting is the order of the
 * findings. At each place Matches lays the whole layout back from the end of the form, and Leads
 * may still refuse the number by its first letters. In a layout N is a digit, A a letter, B
 * either, and a space or hyphen stands for several separators of its kind. Text positions count
 * from 1, which leaves 0 to mean not found.
 */
#pragma once
// The matcher written the straightforward way: every form of every pattern searched over the
// whole text with a plain position-by-position search. Slow, obviously right; the real matcher
// must produce exactly its findings in exactly its order.

#include "core/Scan/IdLayouts.h"
#include "core/Scan/IdTypes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace qvref {

using qv::TPrivacySearchItemType;

// The layouts every scan has always searched, in their order.
inline QStringList FirstPatterns(TPrivacySearchItemType type)
{
    switch (type) {
    case qv::ptCustom:
        // One entry sends Scan's pattern loop round once; a custom criterion is searched as typed
        // and its pattern is not looked at.
        return {""};
    case qv::ptSocialSecurity:
        return {"NNN-NN-NNNN", "NNNNNNNNN", "NNN NN NNNN"};
    case qv::ptCreditCard:
        return {"NNNN-NNNN-NNNN-NNNN", "NNNNNNNNNNNNNNNN", "NNNN NNNN NNNN NNNN",
                "NNNN-NNNNNN-NNNNN",   "NNNNNNNNNNNNNNN",  "NNNN NNNNNN NNNNN"};
    case qv::ptBankAccount: {
        QStringList p;
        // One layout for each length. For 8 digits between spaces, 6 and 7 fail in Matches because
        // a digit stands just before them, and 8 fits.
        for (int n = 6; n <= 31; ++n)
            p << QString(n, 'N');
        return p;
    }
    case qv::ptNewZealandNHI:
        return {"AAA-NNNN", "AAANNNN", "AAA NNNN"};
    case qv::ptNewZealandIRD:
        return {"NN-NNN-NNN", "NNNNNNNN", "NN NNN NNN", "NNN-NNN-NNN", "NNNNNNNNN", "NNN NNN NNN"};
    case qv::ptEnglandNIN:
        return {"AANNNNNNA", "AA NN NN NN A", "AANNNNNN", "AA NN NN NN"};
    case qv::ptFranceINSEE:
        return {"NNNNNBBNNNNNN NN", "NNNNNBBNNNNNNNN", "NNNNNBBNNNNNN-NN"};
    case qv::ptGermanyTIN:
        return {"NN-NNNNNNN", "NNNNNNNNN", "NN NNNNNNN"};
    case qv::ptSpainDNI:
        return {"NNNNNNNN-A", "NNNNNNNNA", "NNNNNNNN A"};
    case qv::ptItalyFiscal:
        return {QString(16, 'B')};
    case qv::ptAustraliaTFN:
    case qv::ptCanadaSIN:
        return {"NNN-NNN-NNN", "NNNNNNNNN", "NNN NNN NNN"};
    }
    return {};
}

// An IBAN of a country of the registry as a pattern: "AANN", the BBAN ("4a6n8n": letters "A",
// digits "N", "c" either "B"), in groups of four when grouped.
inline QString IbanPattern(const char *bban, bool grouped)
{
    // "4a6n8n" gives AANN, AAAA, six N and eight N, 22 characters in all; grouped, that is "AANN
    // AAAA NNNN NNNN NNNN NN", the last group being shorter.
    QString compact = "AANN";
    int count = 0;
    for (const char *p = bban; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            count = count * 10 + (*p - '0');
        else {
            compact += QString(count, *p == 'n' ? 'N' : *p == 'a' ? 'A' : 'B');
            // Without the reset the next length would be read as a continuation of this one: 4 and
            // then 6 would give 46.
            count = 0;
        }
    }
    if (!grouped)
        return compact;
    QString out;
    for (int i = 0; i < compact.size(); i += 4)
        out += (i ? " " : "") + compact.mid(i, 4);
    return out;
}

// Every layout: the first ones, then the printed forms.
inline QStringList Patterns(TPrivacySearchItemType type)
{
    QStringList p = FirstPatterns(type);
    switch (type) {
    case qv::ptCreditCard:
        p << "NNNN NNNNNN NNNN"
          << "NNNN-NNNNNN-NNNN"
          << "NNNNNNNNNNNNNN"
          << "NNNN NNNN NNNN NNNN NNN"
          << "NNNN-NNNN-NNNN-NNNN-NNN"
          << "NNNNNNNNNNNNNNNNNNN";
        break;
    case qv::ptBankAccount:
        // All compact shapes come before all grouped ones, and this order shows in the findings.
        // Countries that share a shape add it once; Leads gets all of them back from the shape.
        for (bool grouped : {false, true})
            for (const qv::TIbanCountry &c : qv::IbanCountries())
                if (!p.contains(IbanPattern(c.Bban, grouped)))
                    p << IbanPattern(c.Bban, grouped);
        break;
    case qv::ptNewZealandNHI:
        p << "AAANNAA"
          << "AAA NN AA"
          << "AAA-NNAA";
        break;
    case qv::ptEnglandNIN:
        p << "AANNNNNN A";
        break;
    case qv::ptFranceINSEE:
        p << "N NN NN BB NNN NNN NN";
        break;
    case qv::ptGermanyTIN:
        p << "NNNNNNNNNNN"
          << "NN NNN NNN NNN";
        break;
    case qv::ptSpainDNI:
        p << "ANNNNNNNA"
          << "ANNNNNNN-A"
          << "ANNNNNNN A";
        break;
    default:
        break;
    }
    return p;
}

// The forms of the first separator of the pattern's last four characters.
inline QStringList FirstSeparatorVariants(const QString &pattern, const QString &criterion)
{
    // A separator takes one of these four places, so k characters of the criterion stand before
    // it, not k - 1. For "NN-NNN-NNN" the last four are "-NNN", k is 1, and 6789 becomes "6-789".
    const QString last4 = pattern.right(4);
    for (int k = 1; k <= last4.size(); ++k) {
        if (last4[k - 1] == ' ') {
            QStringList out;
            for (QChar sep : {QChar(0x20), QChar(0xA0)})
                out << criterion.left(k) + sep + criterion.mid(k);
            return out;
        }
    }
    for (int k = 1; k <= last4.size(); ++k) {
        if (last4[k - 1] == '-') {
            QStringList out;
            for (char16_t sep : {u'\u00AD', u'\u0006', u'-', u'\u2012', u'\u2013', u'\u2014'})
                out << criterion.left(k) + QChar(sep) + criterion.mid(k);
            return out;
        }
    }
    return {criterion};
}

// An empty list means that the pattern character stands for a letter or digit, which is how
// Variants tells the two apart. The order of each list sets the order of the forms, and so of the
// findings.
inline QStringList SeparatorChars(QChar p)
{
    if (p == ' ')
        return {QString(QChar(0x20)), QString(QChar(0xA0))};
    if (p == '-')
        return {QString(QChar(0xAD)),   QString(QChar(0x06)),   "-",
                QString(QChar(0x2012)), QString(QChar(0x2013)), QString(QChar(0x2014))};
    return {};
}

// For "AA NN NN NN A" and 456C, FirstSeparatorVariants gives "456 C" with either space, 2 forms.
// Laying the criterion over the pattern then gives "4 56 C" with either space in both places, 4
// more.
inline QStringList Variants(const QString &pattern, const QString &criterion, TPrivacySearchItemType type)
{
    if (type == qv::ptCustom)
        return {criterion};
    QStringList out = FirstSeparatorVariants(pattern, criterion);
    // Then the criterion laid over the pattern's last letters and digits, with every separator
    // between them in every combination (the first one varying slowest).
    int start = int(pattern.size()), kept = 0;
    // Walks back from the end, passing over separators without counting them, until the pattern
    // has as many letters and digits as the criterion. In the example above it stops at the N
    // before the second last space.
    while (start > 0 && kept < criterion.size())
        if (SeparatorChars(pattern[--start]).isEmpty())
            ++kept;
    // The laying-over is for criteria of exactly four characters; any other length keeps just the
    // forms found so far.
    if (criterion.size() != 4 || kept < criterion.size())
        return out;
    QStringList forms{""};
    int next = 0, separators = 0;
    for (int i = start; i < pattern.size(); ++i) {
        const QStringList seps = SeparatorChars(pattern[i]);
        QStringList wider;
        // A letter or digit place lengthens each form by the next criterion character; a separator
        // place also multiplies the forms, by 2 for a space and by 6 for a hyphen.
        for (const QString &f : forms) {
            if (seps.isEmpty())
                wider << f + criterion[next];
            else
                for (const QString &sep : seps)
                    wider << f + sep;
        }
        if (seps.isEmpty())
            ++next;
        else
            ++separators;
        forms = wider;
    }
    // With no separator in between, the single form is the criterion itself, which out already
    // holds.
    if (separators > 0)
        for (const QString &f : forms)
            if (!out.contains(f))
                out << f;
    return out;
}

// What a number of a layout must begin with: X, Y or Z for an NIE, the countries with that IBAN
// shape; nothing for every other layout.
inline QStringList Leads(TPrivacySearchItemType type, const QString &pattern)
{
    // An empty list puts no condition on the number, as Scan asks for a lead only when there is
    // one.
    QStringList out;
    if (type == qv::ptSpainDNI && pattern.startsWith('A'))
        out << "X"
            << "Y"
            << "Z";
    if (type == qv::ptBankAccount) {
        // Built once, on the first call. Every key begins with "AANN", so the layouts of digits
        // alone are not found here and plain account numbers need no country code.
        static const QHash<QString, QStringList> byShape = [] {
            QHash<QString, QStringList> h;
            for (const qv::TIbanCountry &c : qv::IbanCountries())
                for (bool grouped : {false, true})
                    h[IbanPattern(c.Bban, grouped)] << c.Code;
            return h;
        }();
        out = byShape.value(pattern);
    }
    return out;
}

// 1-based text access.
inline QChar At(const QString &text, qsizetype pos)
{
    return text[pos - 1];
}

// Returns the first position at or after start, which must be at least 1, or 0 when there is none.
// Case is ignored, and an empty needle is never found, so Scan's loop ends at once.
inline qsizetype Find(const QString &needle, const QString &text, qsizetype start)
{
    if (needle.isEmpty())
        return 0;
    QString lower = needle;
    for (auto &c : lower)
        c = c.toLower();
    const QChar f = lower[0];
    const QChar F = f.toUpper();
    const qsizetype L = text.size();
    // The last place that still holds the whole needle: 4 characters in a text of 10 can begin at
    // 7 at the latest. A needle longer than the text skips the loop.
    for (qsizetype p = start; p <= L - lower.size() + 1; ++p) {
        if (At(text, p) != f && At(text, p) != F)
            continue;
        bool same = true;
        for (qsizetype i = 1; i < lower.size() && same; ++i)
            same = At(text, p + i).toLower() == lower[i];
        if (same)
            return p;
    }
    return 0;
}

// N takes ASCII digits only, while A and B go by Unicode and take letters of any script. The
// separators must stay the same sets as in SeparatorChars, or forms would be found that no layout
// accepts.
inline bool Accepts(QChar p, QChar c)
{
    switch (p.unicode()) {
    case 'N':
        return c >= '0' && c <= '9';
    case 'A':
        return c.isLetter();
    case 'B':
        return c.isLetterOrNumber();
    case ' ':
        return c == QChar(0x20) || c == QChar(0xA0);
    case '-':
        return c == QChar(0x2D) || c == QChar(0xAD) || c == QChar(0x06) || c == QChar(0x2012) ||
               c == QChar(0x2013) || c == QChar(0x2014);
    }
    return true;
}

// The number ends at index + 3. In "SSN 123-45-6789" the criterion 6789 is at 12, so E is 15, and
// with the 11 characters of "NNN-NN-NNNN" S is 5, the first digit.
inline bool Matches(const QString &text, qsizetype L, qsizetype index, const QString &pattern)
{
    const qsizetype E = index + 3;
    const qsizetype P = pattern.size();
    const qsizetype S = E - P + 1;
    // The layout would begin before the text, and the reads from S on would fall outside it.
    if (S < 1)
        return false;
    if (E < L) {
        const QChar c = At(text, E + 1);
        if (c == ',' || c == '.') {
            // A layout of digits alone is refused when a decimal part follows: 123456 in
            // "123456.78" is not a finding, but in "123456. " it can be. Layouts with letters or
            // separators are not refused for this.
            const bool allN = pattern.count('N') == P;
            if (E + 1 < L && At(text, E + 2) >= '0' && At(text, E + 2) <= '9' && allN)
                return false;
        } else {
            if (c.isLetterOrNumber())
                return false;
            if (S > 1 && At(text, S - 1).isLetterOrNumber())
                return false;
        }
    }
    for (qsizetype i = 0; i < P; ++i)
        if (!Accepts(pattern[i], At(text, S + i)))
            return false;
    return true;
}

// (criterion index, 1-based position) of every finding, in reporting order.
inline std::vector<std::pair<qsizetype, qsizetype>> Scan(const QString &text, const qv::TSearchItems &items)
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    const qsizetype L = text.size();
    for (qsizetype ci = 0; ci < items.size(); ++ci) {
        const TPrivacySearchItemType type = items[ci].ItemType;
        const QString criterion = items[ci].text();
        // Kept for one criterion across all its layouts and forms, so a place is reported under
        // the first layout that fits. A refused place is not stored, and a later layout may still
        // take it.
        QSet<qsizetype> reported;
        for (const QString &pattern : Patterns(type)) {
            for (const QString &form : Variants(pattern, criterion, type)) {
                qsizetype p = Find(form, text, 1);
                while (p > 0) {
                    if (!reported.contains(p)) {
                        bool ok = type == qv::ptCustom || Matches(text, L, p + form.size() - 4, pattern);
                        const QStringList leads = Leads(type, pattern);
                        if (ok && !leads.isEmpty()) {
                            // Start of the whole number, counted from 0 for mid(). It is not
                            // negative, because Matches has already refused a layout that begins
                            // before the text.
                            const QString number = text.mid(p + form.size() - pattern.size() - 1);
                            ok = std::any_of(leads.begin(), leads.end(), [&](const QString &lead) {
                                return number.startsWith(lead, Qt::CaseInsensitive);
                            });
                        }
                        if (ok) {
                            reported.insert(p);
                            out.emplace_back(ci, p);
                        }
                    }
                    // Moving on by one character, not by the length of the form, also tries
                    // overlapping places: 1111 in eight ones is tried at 1 to 5.
                    p = Find(form, text, p + 1);
                }
            }
        }
    }
    return out;
}

} // namespace qvref
