// quorvane-cli extract and scan over workbooks and Word binary documents whose numbers each stand
// in exactly one story beside the body (tests/fixtures/spreadsheet/make_stories.py,
// tests/fixtures/office/stories.fodt; how they were made is in the folders' README files).
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks, through the program, that a number planted in one part of a workbook or Word document is
// reported as coming from that part. A StoryCase names a fixture, the last four digits of its
// number and the heading expected. The test runs extract, remembers the latest heading while going
// down the lines, and notes where the number stood. It then scans the same file for those four
// digits, so that printing and searching are held to the same text. The list at the end supplies
// the cases.
struct StoryCase {
    const char *file; // below tests/fixtures
    const char *last4;
    const char *story; // "" for the body
};

class StoriesCliTest : public testing::TestWithParam<StoryCase> {};

} // namespace

TEST_P(StoriesCliTest, NumberIsShownUnderItsStoryAndFound)
{
    const StoryCase &c = GetParam();
    const QString file = QStringLiteral(QV_FIXTURES_DIR "/") + QLatin1String(c.file);
    QTemporaryDir data;
    const auto extract = qvtest::RunCli(data.path(), {"extract", file});
    ASSERT_EQ(extract.exitCode, 0) << extract.err.toStdString();
    // The number once, under the story heading that precedes it.
    const QString number = QStringLiteral("212-34-") + QLatin1String(c.last4);
    // heading follows the output from line to line, while where keeps its value at the moment the
    // number was seen. A body number comes before the first heading, so where then stays as it
    // started.
    QString heading, where;
    int times = 0;
    for (const QString &line : QString::fromUtf8(extract.out).split('\n')) {
        // The markers take four characters at each end. "==> comments <==" has 16 characters, so
        // mid(4, 8) leaves "comments".
        if (line.startsWith("==> ") && line.endsWith(" <=="))
            heading = line.mid(4, line.size() - 8);
        if (line.contains(number)) {
            ++times;
            where = heading;
        }
    }
    // Counting matters because where holds only the last sighting: a number printed under two
    // headings would otherwise pass whenever the second one was right.
    EXPECT_EQ(times, 1) << extract.out.toStdString();
    EXPECT_EQ(where, QLatin1String(c.story)) << extract.out.toStdString();

    // The scan gets only the last four digits, not the whole number that extract was searched for.
    const auto scan = qvtest::RunCli(data.path(), {"scan", "--json", "--no-progress", "--criterion",
                                                   QStringLiteral("social-security:") + c.last4, file});
    EXPECT_EQ(scan.exitCode, 0) << scan.out.toStdString() << scan.err.toStdString();
    EXPECT_TRUE(scan.out.contains("\"event\":\"found\"")) << scan.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StoriesCliTest,
                         testing::Values(StoryCase{"spreadsheet/stories.xlsx", "1001", ""},
                                         StoryCase{"spreadsheet/stories.xlsx", "1002", "comments"},
                                         StoryCase{"spreadsheet/stories.xlsx", "1003", "comments"},
                                         StoryCase{"spreadsheet/stories.xlsx", "1004", "headers"},
                                         StoryCase{"spreadsheet/stories.xlsx", "1005", "footers"},
                                         StoryCase{"spreadsheet/stories.xlsx", "1006", "properties"},
                                         StoryCase{"spreadsheet/stories.xlsx", "1007", "properties"},
                                         StoryCase{"spreadsheet/stories.xls", "1001", ""},
                                         StoryCase{"spreadsheet/stories.xls", "1002", "comments"},
                                         StoryCase{"spreadsheet/stories.xls", "1004", "headers"},
                                         StoryCase{"spreadsheet/stories.xls", "1005", "footers"},
                                         StoryCase{"spreadsheet/stories.xls", "1006", "properties"},
                                         StoryCase{"spreadsheet/stories.xls", "1007", "properties"},
                                         StoryCase{"office/stories.doc", "2000", ""},
                                         StoryCase{"office/stories.doc", "2001", "properties"},
                                         StoryCase{"office/stories.doc", "2002", "headers"},
                                         StoryCase{"office/stories.doc", "2003", "footers"},
                                         StoryCase{"office/stories.doc", "2004", "footnotes"},
                                         StoryCase{"office/stories.doc", "2005", "comments"},
                                         StoryCase{"office/stories.doc", "2006", "text boxes"},
                                         StoryCase{"office/stories.doc", "2007", "properties"},
                                         StoryCase{"office/stories.doc", "2008", "endnotes"}),
                         [](const testing::TestParamInfo<StoryCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique. The digits recur between workbooks,
                             // so the file is part of the name: "spreadsheet/stories.xls" with
                             // "1001" becomes "spreadsheet_stories_xls_1001".
                             std::string n = std::string(info.param.file) + "_" + info.param.last4;
                             for (char &ch : n)
                                 if (!isalnum(uchar(ch)))
                                     ch = '_';
                             return n;
                         });
