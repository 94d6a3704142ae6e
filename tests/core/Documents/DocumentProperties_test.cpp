/*
 * Checks how a part of XML properties is parsed and copied into the typed fields of a summary
 * record. Each table row gives XML and the values expected; the test parses it under the root name
 * cp:coreProperties, then lets Fill walk kFields over a record that already holds old values. Rows
 * without a usable root stop earlier, since there is nothing to fill from.
 */
#include "core/Documents/DocumentProperties.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

using S = TSMWordSummaryInformation;
// One field for each kind of value Fill has to convert here: string, integer and date. The first
// row spells them DC:TITLE and pages, so a match there proves that case is ignored.
const TPropertyField kFields[] = {
    {"dc:title", &S::Title},
    {"Pages", &S::PageCount},
    {"dcterms:created", &S::Created},
};

struct PartCase {
    const char *name;
    QByteArray xml;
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
        EXPECT_EQ(part.Find(QStringLiteral("dc:title")), nullptr);
        return;
    }
    S info;
    info.Title = QStringLiteral("old");
    info.PageCount = 5;
    part.Fill(kFields, info);
    EXPECT_EQ(info.Title, c.title);
    EXPECT_EQ(info.PageCount, c.pages);
    EXPECT_EQ(info.Created, c.created);
}

// The Z in 06:07:08Z causes no shift: the expected Created has the same clock time without a UTC
// mark. 1.5 is no integer and gives 0, and 29 February 2023 does not exist, so that date is
// invalid.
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

} // namespace
