/*
 * Checks two ways of reading the property parts of a document package. TPropertiesPart looks for
 * elements below a named root and fills the fields of a struct from a table of names, and
 * PackagePropertyTexts turns the core, extended and custom parts into one list of readable texts.
 * Both run over tables of small XML parts, some of them without the expected root or not XML at
 * all.
 */
#include "core/Documents/DocumentProperties.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

using S = TSMWordSummaryInformation;
// Each entry ties an element name to a member. The three members are a text, a number and a date,
// so the cases cover a conversion of each kind.
const TPropertyField kFields[] = {
    {"dc:title", &S::Title},
    {"Pages", &S::PageCount},
    {"dcterms:created", &S::Created},
};

struct PartCase {
    const char *name;
    QByteArray xml;
    // When false, the fields below are not looked at.
    bool hasRoot;
    // The fields after a Fill over Title "old" and PageCount 5 (when there is a root).
    QString title;
    int32_t pages;
    QDateTime created;
};

class PropertiesPartTest : public testing::TestWithParam<PartCase> {};

TEST_P(PropertiesPartTest, FillsEveryFieldFromItsElement)
{
    const PartCase &c = GetParam();
    const TPropertiesPart part(c.xml, QStringLiteral("cp:coreProperties"));
    ASSERT_EQ(part.Root() != nullptr, c.hasRoot);
    if (!c.hasRoot) {
        // Without a root a search has to answer null, even if the element stands somewhere in the
        // part.
        EXPECT_EQ(part.Find(QStringLiteral("dc:title")), nullptr);
        return;
    }
    S info;
    // No case expects these values, so a field that Fill passed over would show. A missing element
    // has to empty its field, not leave it alone.
    info.Title = QStringLiteral("old");
    info.PageCount = 5;
    part.Fill(kFields, info);
    EXPECT_EQ(info.Title, c.title);
    EXPECT_EQ(info.PageCount, c.pages);
    EXPECT_EQ(info.Created, c.created);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PropertiesPartTest,
    testing::Values(
        PartCase{
            "NamesInAnyCaseAtAnyDepth",
            "<?xml version=\"1.0\"?><CP:CoreProperties><g><DC:TITLE>T &amp; T</DC:TITLE></g>"
            "<pages> 12 </pages><dcterms:created>2023-04-05T06:07:08Z</dcterms:created></CP:CoreProperties>",
            true, "T & T", 12, QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8))},
        PartCase{"MissingElementsEmptyTheirFields", "<cp:coreProperties><x/></cp:coreProperties>", true, "",
                 0, QDateTime()},
        PartCase{
            "UnreadableNumberAndDate",
            "<cp:coreProperties><Pages>1.5</Pages><dcterms:created>2023-02-29T00:00:00Z</dcterms:created>"
            "</cp:coreProperties>",
            true, "", 0, QDateTime()},
        PartCase{"OnlyBelowTheRoot", "<dc:title>outside</dc:title><cp:coreProperties/>", true, "", 0,
                 QDateTime()},
        PartCase{"WithoutTheRootElement", "<other><dc:title>x</dc:title></other>", false, "", 0, QDateTime()},
        PartCase{"EmptyPart", "", false, "", 0, QDateTime()}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the readable texts of a package's properties -------------------------------------------------

struct TextsCase {
    const char *name;
    // Their texts are listed in this order: core, extended, custom. An empty part adds nothing.
    QByteArray core, app, custom;
    QStringList texts;
};

class PackagePropertyTextsTest : public testing::TestWithParam<TextsCase> {};

TEST_P(PackagePropertyTextsTest, Reads)
{
    const TextsCase &c = GetParam();
    EXPECT_EQ(PackagePropertyTexts(c.core, c.app, c.custom), c.texts);
}

// The order is fixed by the reader: the core part begins with Bob, yet the title comes first, and
// Company precedes Manager. Revision, dates, language, template and page count are left out.
// Custom properties give their values but not their names, so "SSN" itself is missing from the
// list. Values are trimmed, " s " to "s", and blank ones dropped. The two-byte array needs its
// length, since its first byte is zero and would end a plain literal.
INSTANTIATE_TEST_SUITE_P(
    Table, PackagePropertyTextsTest,
    testing::Values(
        TextsCase{"CoreInTheirOrderWhateverThePartsOrder",
                  "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\">"
                  "<cp:lastModifiedBy>Bob</cp:lastModifiedBy><dc:title>T &amp; T</dc:title>"
                  "<cp:revision>7</cp:revision><dcterms:created>2023-04-05T06:07:08Z</dcterms:created>"
                  "<dc:creator>Ann</dc:creator><cp:keywords>k1 k2</cp:keywords><dc:subject>S</dc:subject>"
                  "<dc:description>D</dc:description><cp:category>Cat</cp:category>"
                  "<cp:contentStatus>Draft</cp:contentStatus><dc:identifier>ID-1</dc:identifier>"
                  "<cp:version>2</cp:version><dc:language>en-US</dc:language></cp:coreProperties>",
                  {},
                  {},
                  {"T & T", "S", "Ann", "k1 k2", "D", "Bob", "Cat", "Draft", "ID-1", "2"}},
        TextsCase{"ExtendedOnlyTheReadableOnes",
                  {},
                  "<Properties xmlns=\"e\"><Template>Normal.dotm</Template><Pages>3</Pages>"
                  "<Manager>M &lt;boss&gt;</Manager><Company>Co</Company><HyperlinkBase>http://x/</HyperlinkBase>"
                  "</Properties>",
                  {},
                  {"Co", "M <boss>", "http://x/"}},
        TextsCase{"EveryCustomValueOfAnyType",
                  {},
                  {},
                  "<?xml version=\"1.0\"?><Properties xmlns:vt=\"v\"><property fmtid=\"f\" pid=\"2\" name=\"SSN\">"
                  "<vt:lpwstr>078-05-1120</vt:lpwstr></property><property name=\"N\"><vt:i4>42</vt:i4></property>"
                  "<property name=\"Blank\"><vt:lpwstr>  </vt:lpwstr></property>"
                  "<property name=\"B\"><vt:bool>true</vt:bool></property></Properties>",
                  {"078-05-1120", "42", "true"}},
        TextsCase{"AllThreeBlankValuesLeftOut",
                  "<cp:coreProperties><dc:title></dc:title><dc:subject> s </dc:subject></cp:coreProperties>",
                  "<Properties><Company>c</Company></Properties>",
                  "<Properties><property><vt:lpwstr>v</vt:lpwstr></property></Properties>",
                  {"s", "c", "v"}},
        TextsCase{"NotXmlOrNoneGivesNothing", "plain text", QByteArray("\x00\xFF", 2), {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

