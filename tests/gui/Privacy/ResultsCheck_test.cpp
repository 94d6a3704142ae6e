// The results page's Check column: the mark and reason of each row, a row passing when any of
// its numbers passes, sorting by the column, and no part of a number found in any cell.
#include "PrivacyGuiTest.h"

#include "gui/Privacy/ResultsPage.h"
#include "core/Privacy/FileWalker.h"

#include <QTreeWidget>

using namespace qv;

namespace {

// Each test writes its files under root + "/t", runs a real scan over them and reads the finished
// rows; the page belongs to the host, so its pointers end with the test.
class ResultsCheckTest : public qvtest::PrivacyGuiTest {
protected:
    // The rows are complete only once WaitForScanEnd has run the event loop to the end of the
    // scan, so the page is fetched after it. A scan still running after 60 seconds is recorded as
    // a failure, but the page is returned all the same.
    TfrmScanAndResult *Scan(const TSearchItems &items)
    {
        TPrivacyScanOptions options;
        options.Roots = QList<TScanRoot>{{root + "/t", true}};
        options.SearchItems = items;
        ShowScanResults(host.get(), options);
        EXPECT_TRUE(WaitForScanEnd());
        return frmScanAndResult();
    }
    // Matches the bare file name in column 2, not the location, and takes the first hit, so a test
    // needs distinct file names even across folders. Null when no row has the name.
    static const QTreeWidgetItem *RowOf(const TfrmScanAndResult *page, const QString &fileName)
    {
        for (int i = 0; i < page->RowCount(); ++i)
            if (page->lvList->topLevelItem(i)->text(2) == fileName)
                return page->lvList->topLevelItem(i);
        return nullptr;
    }
};

TEST_F(ResultsCheckTest, EveryRowShowsItsVerdictAndFailingRowsStayListed)
{
    Make("t/ok.txt", "NI AB 12 34 56 C\r\n");
    // Differs from ok.txt in the prefix alone: QQ still matches the search for 456C but fails the
    // NINO rules.
    Make("t/wrong.txt", "NI QQ 12 34 56 C\r\n");
    // A failing number first, then a passing one: the row passes.
    Make("t/mixed.txt", "QQ123456C\r\nAB123456C\r\n");
    Make("t/nhi.txt", "ZSC21TN\r\n");
    TfrmScanAndResult *page =
        Scan({qvtest::SearchItem(ptEnglandNIN, "456C"), qvtest::SearchItem(ptNewZealandNHI, "21TN")});
    ASSERT_NE(page, nullptr);
    // One row per file: both numbers in mixed.txt share type, location and the value 456C, so they
    // merge.
    ASSERT_EQ(page->RowCount(), 4);
    EXPECT_EQ(page->lvList->headerItem()->text(kCheckColumn), "Check");
    const QTreeWidgetItem *ok = RowOf(page, "ok.txt"), *wrong = RowOf(page, "wrong.txt"),
                          *mixed = RowOf(page, "mixed.txt"), *nhi = RowOf(page, "nhi.txt");
    ASSERT_TRUE(ok && wrong && mixed && nhi);
    EXPECT_EQ(ok->text(kCheckColumn), CheckMark(fcPass));
    EXPECT_EQ(mixed->text(kCheckColumn), CheckMark(fcPass));
    EXPECT_EQ(wrong->text(kCheckColumn), CheckMark(fcFail));
    EXPECT_FALSE(wrong->isHidden());
    EXPECT_TRUE(wrong->toolTip(kCheckColumn).startsWith("Fails the NINO rules"))
        << wrong->toolTip(kCheckColumn).toStdString();
    EXPECT_EQ(nhi->text(kCheckColumn), CheckMark(fcNone));
    EXPECT_EQ(nhi->toolTip(kCheckColumn), CheckText(ptNewZealandNHI, fcNone));
    EXPECT_EQ(ok->toolTip(kCheckColumn), CheckText(ptEnglandNIN, fcPass));

    // Sortable like every column, both ways.
    page->SortByColumn(kCheckColumn);
    QStringList marks;
    for (int i = 0; i < page->RowCount(); ++i)
        marks << page->lvList->topLevelItem(i)->text(kCheckColumn);
    QStringList sorted = marks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(marks, sorted);
    // A second sort by the same column turns the order round, so the greatest mark comes first.
    page->SortByColumn(kCheckColumn);
    EXPECT_EQ(page->lvList->topLevelItem(0)->text(kCheckColumn), sorted.last());
}

TEST_F(ResultsCheckTest, NoPartOfTheNumberReachesTheWindow)
{
    // Sixteen digits that satisfy the card checksum (the Luhn sum is 80), hence the pass expected
    // below.
    const QString digits = "4539148803436467";
    Make("t/card.txt", ("4539 1488 0343 6467\r\n" + digits + "\r\n").toLatin1());
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "6467")});
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->RowCount(), 1);
    const QTreeWidgetItem *row = page->lvList->topLevelItem(0);
    QString shown;
    for (int c = 0; c < page->lvList->columnCount(); ++c)
        shown += row->text(c) + row->toolTip(c);
    // The location carries the temporary folder's path, whose own characters must not count as
    // leaked digits.
    shown.remove(root);
    EXPECT_TRUE(shown.contains("6467"));
    // Slides over the first twelve digits, from 4539 at 0 to 0343 at 8; the last four are the
    // search value and may show.
    for (qsizetype i = 0; i + 4 <= digits.size() - 4; ++i)
        EXPECT_FALSE(shown.contains(digits.mid(i, 4))) << shown.toStdString();
    EXPECT_EQ(row->text(kCheckColumn), CheckMark(fcPass));
}

} // namespace
