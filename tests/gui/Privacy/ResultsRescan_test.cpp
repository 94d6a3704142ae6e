// The results page's scans go through the scan index; "Full rescan" reads every file again.

#include "PrivacyGuiTest.h"

#include "core/Index/ScanIndex.h"
#include "core/Privacy/ScanThread.h"
#include "core/Shell/Settings.h"
#include "gui/Privacy/ResultsPage.h"

#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace qv;

namespace {

class ResultsRescanTest : public qvtest::PrivacyGuiTest {
protected:
    static QStringList Rows(const TfrmScanAndResult *page)
    {
        QStringList out;
        for (int i = 0; i < page->RowCount(); ++i) {
            const QTreeWidgetItem *item = page->lvList->topLevelItem(i);
            out << item->text(0) + "|" + item->text(1) + "|" + item->text(3) + "|" + item->text(kCheckColumn);
        }
        return out;
    }
};

TEST_F(ResultsRescanTest, ScansKeepTheIndexAndAFullRescanRefreshesIt)
{
    Make("t/a.txt", qvtest::CardLine("1234"));
    Make("t/sub/b.txt", qvtest::CardLine("1234") + "and again " + qvtest::CardLine("1234"));
    Make("t/c.txt", "nothing\n");
    // Files are kept in the index once their times are two seconds older than the scan.
    QThread::msleep(2100);
    TPrivacyScanOptions options;
    options.Roots = QList<TScanRoot>{{root + "/t", true}};
    options.SearchItems = TSearchItems{qvtest::SearchItem(ptCreditCard, "1234")};
    ShowScanResults(host.get(), options);
    TfrmScanAndResult *page = frmScanAndResult();
    EXPECT_TRUE(page->lblFullRescan->isHidden());
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_FALSE(page->lblFullRescan->isHidden());
    EXPECT_TRUE(page->lblFullRescan->text().contains("Full rescan"));
    const QStringList rows = Rows(page);
    ASSERT_EQ(rows.size(), 2);
    const TScanIndexStatus first = TScanIndex::Status(ScanIndexPath());
    EXPECT_EQ(first.Files, 3);

    // A rescan replays: nothing is written to the index.
    QThread::msleep(20);
    ShowScanResults(host.get(), options);
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_EQ(Rows(page), rows);
    EXPECT_EQ(TScanIndex::Status(ScanIndexPath()).UpdatedMs, first.UpdatedMs);

    // The full rescan reads every file of the same scan and writes them again.
    QThread::msleep(20);
    QTest::mouseClick(page->lblFullRescan, Qt::LeftButton);
    EXPECT_TRUE(page->lblFullRescan->isHidden());
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_EQ(Rows(page), rows);
    const TScanIndexStatus refreshed = TScanIndex::Status(ScanIndexPath());
    EXPECT_EQ(refreshed.Files, 3);
    EXPECT_GT(refreshed.UpdatedMs, first.UpdatedMs);
}

// A scan that could not use the index (another scan held it) reads every file, lists the same
// rows, and says so once it has ended.
TEST_F(ResultsRescanTest, AScanWithoutTheIndexSaysWhy)
{
    Make("t/a.txt", qvtest::CardLine("1234"));
    TPrivacyScanOptions options;
    options.Roots = QList<TScanRoot>{{root + "/t", true}};
    options.SearchItems = TSearchItems{qvtest::SearchItem(ptCreditCard, "1234")};
    QString warning;
    // Another scan (here: this test) holds the index.
    std::unique_ptr<TScanIndex> holder =
        TScanIndex::Open(ScanIndexPath(), ScanIndexKey(*options.SearchItems, true), warning);
    ASSERT_TRUE(holder) << qPrintable(warning);
    qvtest::ModalAnswerer answers;
    answers.Message();
    ShowScanResults(host.get(), options);
    ASSERT_TRUE(WaitForScanEnd());
    ASSERT_TRUE(qvtest::WaitFor([&] { return answers.Seen == 1; }));
    EXPECT_EQ(answers.Texts,
              QStringList{"Another scan is using the scan index; this scan reads every file without it"});
    EXPECT_EQ(Rows(frmScanAndResult()).size(), 1);
    // The home page reads it from the settings.
    const QString without = QString::fromLatin1(kScanWithoutIndexValue);
    EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(), without), 1);

    // With the index free again, nothing is said.
    holder.reset();
    ShowScanResults(host.get(), options);
    ASSERT_TRUE(WaitForScanEnd());
    QTest::qWait(100);
    EXPECT_EQ(answers.Seen, 1);
    EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(), without), 0);
}

} // namespace
