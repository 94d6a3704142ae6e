// The texts of the property sets of compound files (titles, companies, user-defined properties)
// as the scan reads them.
#include "core/Documents/PropertySet.h"

#include "WordDocWriter.h"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::Put32;

namespace {

using TProperties = QList<std::pair<uint32_t, QByteArray>>;

QByteArray Section(const TProperties &properties)
{
    QByteArray section(8 + 8 * properties.size(), '\0');
    Put32(section, 4, uint32_t(properties.size()));
    for (int i = 0; i < properties.size(); ++i) {
        Put32(section, 8 + 8 * i, properties[i].first);
        Put32(section, 12 + 8 * i, uint32_t(section.size()));
        section += properties[i].second;
        while (section.size() % 4)
            section += '\0';
    }
    Put32(section, 0, uint32_t(section.size()));
    return section;
}

// A set of one or two sections (the section identifiers are left zero: nothing reads them).
QByteArray PropertySet(const QList<TProperties> &sections)
{
    QByteArray head(28 + 20 * sections.size(), '\0');
    Put32(head, 24, uint32_t(sections.size()));
    QByteArray body;
    for (int i = 0; i < sections.size(); ++i) {
        Put32(head, 28 + 20 * i + 16, uint32_t(head.size() + body.size()));
        body += Section(sections[i]);
    }
    return head + body;
}

QByteArray Typed(uint32_t type, const QByteArray &value)
{
    QByteArray b(4, '\0');
    Put32(b, 0, type);
    return b + value;
}

QByteArray Count(uint32_t n)
{
    QByteArray b(4, '\0');
    Put32(b, 0, n);
    return b;
}

QByteArray CodePage(uint16_t cp)
{
    return Typed(2, QByteArray(1, char(cp & 0xFF)) + QByteArray(1, char(cp >> 8)) + QByteArray(2, '\0'));
}

QByteArray Ansi(const QByteArray &bytes)
{
    return Typed(30, Count(uint32_t(bytes.size() + 1)) + bytes + '\0');
}

QByteArray Utf16(const QString &s)
{
    QByteArray chars(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    return Count(uint32_t(s.size() + 1)) + chars + QByteArray(2, '\0');
}

// A dictionary in UTF-16 (code page 1200): names padded to four bytes.
QByteArray WideDictionary(const QList<std::pair<uint32_t, QString>> &names)
{
    QByteArray b = Count(uint32_t(names.size()));
    for (const auto &[id, name] : names) {
        b += Count(id) + Utf16(name);
        while (b.size() % 4)
            b += '\0';
    }
    return b;
}

} // namespace

TEST(PropertySet, StandardTextsInTheSectionsCodePage)
{
    // A Russian title in code page 1251; counts, times and unknown identifiers are no texts.
    const QByteArray set = PropertySet({{{1, CodePage(1251)},
                                         {2, Ansi(QByteArray::fromHex("d1f7b8f2") + " 212-34-1234")},
                                         {4, Ansi("Ann")},
                                         {14, Typed(3, Count(7))},
                                         {99, Ansi("unknown")},
                                         {3, Typed(3, Count(5))}}});
    EXPECT_EQ(
        ReadPropertyTexts(set, TPropertySetKind::Summary),
        (std::vector<TPropertyText>{{"Title", QString::fromUtf8("Счёт 212-34-1234")}, {"Author", "Ann"}}));
    EXPECT_EQ(PropertyLines(ReadPropertyTexts(set, TPropertySetKind::Summary)),
              QStringList({QString::fromUtf8("Title: Счёт 212-34-1234"), "Author: Ann"}));
}

TEST(PropertySet, UserDefinedPropertiesByTheirDictionaryNames)
{
    const QByteArray set =
        PropertySet({{{1, CodePage(1252)}, {15, Ansi("Acme")}, {6, Typed(3, Count(12))}},
                     {{1, CodePage(1200)},
                      {0, WideDictionary({{2, "Case file"}, {3, "Account"}, {4, "Signed"}, {5, "Rate"}})},
                      {2, Typed(31, Utf16("SSN 212-34-1007"))},
                      {3, Typed(3, Count(123456789))},
                      {4, Typed(11, Count(0xFFFF))}, // a Boolean: no text
                      {5, Typed(5, QByteArray::fromHex("000000000000f83f"))},
                      {6, Typed(31, Utf16("no name in the dictionary"))}}});
    EXPECT_EQ(ReadPropertyTexts(set, TPropertySetKind::DocumentSummary),
              (std::vector<TPropertyText>{{"Company", "Acme"},
                                          {"Case file", "SSN 212-34-1007"},
                                          {"Account", "123456789"},
                                          {"Rate", "1.5"}}));
    // A SummaryInformation set has one section, and in it these identifiers name no texts (6,
    // its comments, holds a number here).
    EXPECT_EQ(ReadPropertyTexts(set, TPropertySetKind::Summary), std::vector<TPropertyText>{});
}

TEST(PropertySet, DamagedSetsGiveWhatTheyReach)
{
    QByteArray set = PropertySet(
        {{{2, Ansi("Quarterly")}, {4, Ansi("Ann")}},
         {{1, CodePage(1200)}, {0, WideDictionary({{2, "Name"}})}, {2, Typed(31, Utf16("value"))}}});
    // The stream cut inside the last value: the values before it stay.
    const QByteArray truncated = set.left(set.size() - 10);
    std::vector<TPropertyText> texts = ReadPropertyTexts(truncated, TPropertySetKind::DocumentSummary);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], (TPropertyText{"Category", "Quarterly"})); // 2 is the category here
    texts = ReadPropertyTexts(truncated, TPropertySetKind::Summary);
    EXPECT_EQ(texts, (std::vector<TPropertyText>{{"Title", "Quarterly"}, {"Author", "Ann"}}));

    QByteArray lying = set;
    const qsizetype title = lying.indexOf("Quarterly");
    Put32(lying, title - 4, 0x7FFFFFF0); // the title's length
    texts = ReadPropertyTexts(lying, TPropertySetKind::Summary);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].Value.startsWith("Quarterly")); // cut at the first zero byte
    EXPECT_EQ(texts[1].Value, "Ann");

    // A dictionary that claims a million names reads the names that are there.
    QByteArray names = set;
    const qsizetype dictionary = names.indexOf(QByteArray("N\0a\0m\0e\0", 8)) - 12;
    Put32(names, dictionary, 1000000);
    texts = ReadPropertyTexts(names, TPropertySetKind::DocumentSummary);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], (TPropertyText{"Name", "value"}));

    // Two hundred properties that all point at one long title: the texts stop once they are
    // longer together than the stream.
    TProperties many{{2, Ansi(QByteArray(1000, 'x'))}};
    for (int i = 0; i < 199; ++i)
        many.append({2, Typed(3, Count(1))});
    QByteArray repeated = PropertySet({many});
    // The section starts after the 48-byte head; each entry is an identifier and an offset.
    const QByteArray firstOffset = repeated.mid(48 + 12, 4);
    for (int i = 1; i < 200; ++i)
        repeated.replace(48 + 12 + 8 * i, 4, firstOffset);
    texts = ReadPropertyTexts(repeated, TPropertySetKind::Summary);
    EXPECT_GE(texts.size(), 1u);
    EXPECT_LE(qsizetype(texts.size()) * 1000, repeated.size());

    for (qsizetype n : {0, 10, 47, 60})
        EXPECT_NO_THROW(ReadPropertyTexts(set.left(n), TPropertySetKind::DocumentSummary)) << n;
}
