// The results page over real scans of a folder the tests write, and over reports handed to its
// callback directly where the order of reports matters.
#include "PrivacyGuiTest.h"

#include "../../core/Privacy/FakeHandler.h"
#include "ZipWriter.h"

#include "gui/Privacy/ResultsPage.h"
#include "gui/Privacy/SkippedFilesDialog.h"
#include "core/Privacy/FileWalker.h"
#include "core/Privacy/SandboxedFileReader.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/ImageButton.h"
#include "core/Shell/Settings.h"
#include "core/Scan/ScanBudget.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <QTreeWidget>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include <sys/stat.h>

using namespace qv;

// Takes the place of the desktop while it lives: records the file addresses it is asked to open.
class UrlCatcher {
public:
    UrlCatcher()
        : previous(SetOpenWebAddressHandler([this](const QUrl &url) {
              urls.append(url);
              return true;
          }))
    {
    }
    ~UrlCatcher() { SetOpenWebAddressHandler(std::move(previous)); }
    QList<QUrl> urls;

private:
    TOpenWebAddressHandler previous;
};

namespace {

const QString kSelectFile =
    QStringLiteral("No file currently selected. Please select a file and then select the option again");
const QString kArchive =
    QStringLiteral("This file is part of an archive which may contain multiple files. The "
                   "entire archive will be shredded. Are you sure you wish to continue?");
const QString kShredQuestion =
    QStringLiteral("You have selected 1 file(s) for shredding.\nOnce files are shredded "
                   "they cannot be recovered.\nDo you wish to continue?");
const QString kShredded = QStringLiteral("1 file(s) have been shredded!");
const QString kFail = QStringLiteral("Unfortunately, the operation was not completed successfully");

class ResultsTest : public qvtest::PrivacyGuiTest {
protected:
    TfrmScanAndResult *Scan(const TSearchItems &items, const QString &folder = {})
    {
        TPrivacyScanOptions options;
        options.Roots = QList<TScanRoot>{{folder.isEmpty() ? root + "/t" : folder, true}};
        options.SearchItems = items;
        ShowScanResults(host.get(), options);
        EXPECT_TRUE(WaitForScanEnd());
        return frmScanAndResult();
    }
    static QStringList Cells(const TfrmScanAndResult *page, int row)
    {
        const QTreeWidgetItem *item = page->lvList->topLevelItem(row);
        return {item->text(0), item->text(1), item->text(2), item->text(3)};
    }
    static QStringList Column(const TfrmScanAndResult *page, int column)
    {
        QStringList out;
        for (int i = 0; i < page->RowCount(); ++i)
            out.append(page->lvList->topLevelItem(i)->text(column));
        return out;
    }
    static int RowOf(const TfrmScanAndResult *page, const QString &location, const QString &type = {})
    {
        for (int i = 0; i < page->RowCount(); ++i) {
            const QTreeWidgetItem *item = page->lvList->topLevelItem(i);
            if (item->text(3) == location && (type.isEmpty() || item->text(0) == type))
                return i;
        }
        return -1;
    }
    static void Select(TfrmScanAndResult *page, int row)
    {
        ASSERT_GE(row, 0);
        page->lvList->setCurrentItem(page->lvList->topLevelItem(row));
    }
    static qint32 Found() { return RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanFound"); }
    static bool HasValue(const char *name)
    {
        return RegValueExists(HKEY_CURRENT_USER, SettingsKeyPath(), name);
    }
};

// Files the scan passed over are counted under the list; the link lists each with its reason.
TEST_F(ResultsTest, PassedOverFilesAreCountedAndListed)
{
    Make("t/small.txt", qvtest::CardLine("1234"));
    Make("t/large.txt", qvtest::CardLine("1234") + QByteArray(4000, ' '));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/t/pipe.txt").constData(), 0600), 0);
    TPrivacyScanOptions options;
    options.Roots = QList<TScanRoot>{{root + "/t", true}};
    options.SearchItems = TSearchItems{qvtest::SearchItem(ptCreditCard, "1234")};
    options.MaxFileSize = 1000;
    ShowScanResults(host.get(), options);
    ASSERT_TRUE(WaitForScanEnd());
    TfrmScanAndResult *page = frmScanAndResult();
    EXPECT_EQ(page->RowCount(), 1);
    ASSERT_EQ(page->SkippedFiles.size(), 2);
    EXPECT_FALSE(page->lblSkipped->isHidden());
    EXPECT_TRUE(page->lblSkipped->text().contains("2 files passed over"))
        << page->lblSkipped->text().toStdString();

    QStringList listed;
    qvtest::ModalAnswerer answers;
    answers.Then([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmSkippedFiles *>(modal);
        ASSERT_NE(dialog, nullptr);
        for (int i = 0; i < dialog->lvFiles->topLevelItemCount(); ++i)
            listed << dialog->lvFiles->topLevelItem(i)->text(0) + " | " +
                          dialog->lvFiles->topLevelItem(i)->text(1);
        dialog->btnClose->PerformClick();
    });
    Q_EMIT page->lblSkipped->linkActivated(QStringLiteral("skipped"));
    EXPECT_EQ(answers.Seen, 1);
    EXPECT_TRUE(answers.Unexpected.isEmpty());
    listed.sort();
    EXPECT_EQ(listed, (QStringList{root + "/t/large.txt | Larger than the limit of 1000 bytes",
                                   root + "/t/pipe.txt | Not a regular file"}));

    // The next scan starts from none.
    ::unlink(QFile::encodeName(root + "/t/pipe.txt").constData());
    options.MaxFileSize = 0;
    ShowScanResults(host.get(), options);
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_TRUE(page->SkippedFiles.isEmpty());
    EXPECT_TRUE(page->lblSkipped->isHidden());
    EXPECT_EQ(page->RowCount(), 2);
}

TEST_F(ResultsTest, ARealScanListsOneRowPerTypeLocationAndValue)
{
    QByteArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty += qvtest::CardLine("1234");
    Make("t/twenty.txt", twenty);
    Make("t/sub/again.log", qvtest::CardLine("1234"));
    Make("t/ssn.ini", "[p]\r\nssn=123-45-6789\r\n");
    Make("t/clean.txt", "nothing to see here\r\n");
    RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanFound", 99);
    const DateTime before = DateTime::Now();
    TfrmScanAndResult *page =
        Scan({qvtest::SearchItem(ptCreditCard, "1234"), qvtest::SearchItem(ptSocialSecurity, "6789")});
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->RowCount(), 3);
    EXPECT_EQ(page->ItemsIntf.size(), 3) << "twenty matches in one file are one finding kept";
    // Sorted in by the type as they arrived.
    EXPECT_EQ(Column(page, 0), (QStringList{"Credit card", "Credit card", "Social security"}));
    EXPECT_EQ(Cells(page, RowOf(page, root + "/t/twenty.txt")),
              (QStringList{"Credit card", "1234", "twenty.txt", root + "/t/twenty.txt"}));
    EXPECT_EQ(Cells(page, RowOf(page, root + "/t/sub/again.log")),
              (QStringList{"Credit card", "1234", "again.log", root + "/t/sub/again.log"}));
    EXPECT_EQ(Cells(page, RowOf(page, root + "/t/ssn.ini")),
              (QStringList{"Social security", "6789", "ssn.ini", root + "/t/ssn.ini"}));
    for (int i = 0; i < page->RowCount(); ++i) {
        const int index = page->lvList->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        ASSERT_GE(index, 0);
        ASSERT_LT(index, page->ItemsIntf.size());
        EXPECT_EQ(page->ItemsIntf[index]->Location(), page->lvList->topLevelItem(i)->text(3));
        EXPECT_TRUE(page->AlreadyAdded.contains(ResultRowKey(*page->ItemsIntf[index])));
    }
    // The finished state.
    EXPECT_TRUE(page->pnlTop->isHidden());
    EXPECT_FALSE(page->pnlSuccess->isHidden());
    EXPECT_TRUE(page->pnlNothing->isHidden());
    EXPECT_FALSE(page->btnClose->isHidden());
    EXPECT_FALSE(page->btnOpen->isHidden());
    EXPECT_FALSE(page->btnIgnore->isHidden());
    EXPECT_FALSE(page->btnDelete->isHidden());
    EXPECT_TRUE(page->btnVault->isHidden());
    EXPECT_EQ(page->lblFoundCaption->text(), "Attention! 3 files found");
    EXPECT_EQ(page->lblStatus->text(), "");
    EXPECT_EQ(Found(), 3);
    ASSERT_TRUE(HasValue("IDScanDate"));
    ASSERT_TRUE(HasValue("LastScanDate"));
    EXPECT_GE(RegReadDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanDate").days, before.days);
    EXPECT_GE(RegReadDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), "LastScanDate").days, before.days);
}

// When a scan ends its Cancel button goes, and the focus with it: it lands on the list (or on
// Close when nothing was found), not on whatever comes next in the window (the title strip's
// settings button, which then showed its focus frame).
TEST_F(ResultsTest, AtTheEndOfAScanTheFocusStaysOnThePage)
{
    auto *outside = new QPushButton(QStringLiteral("Settings"), host.get());
    outside->show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "rows" : "no rows");
        Make("t/a.txt", found ? qvtest::CardLine("1234") : QByteArray("nothing\r\n"));
        outside->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), outside);
        TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->RowCount(), found ? 1 : 0);
        EXPECT_EQ(QApplication::focusWidget(), found ? static_cast<QWidget *>(page->lvList) : page->btnClose);
    }
}

TEST_F(ResultsTest, NothingFoundShowsTheNothingPanel)
{
    Make("t/clean.txt", "nothing to see here\r\n");
    RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanFound", 99);
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    EXPECT_EQ(page->RowCount(), 0);
    EXPECT_FALSE(page->pnlNothing->isHidden());
    EXPECT_TRUE(page->pnlSuccess->isHidden());
    EXPECT_TRUE(page->pnlTop->isHidden());
    EXPECT_TRUE(page->btnOpen->isHidden());
    EXPECT_TRUE(page->btnIgnore->isHidden());
    EXPECT_TRUE(page->btnDelete->isHidden());
    EXPECT_FALSE(page->btnClose->isHidden());
    EXPECT_EQ(page->lblNotingCaption->text(), "Congratulations!");
    EXPECT_EQ(page->lblNothingDescription->text(), "No ID risks found that match your search criteria");
    EXPECT_EQ(Found(), 0);
}

TEST_F(ResultsTest, TheSameValueInTwoFilesGivesTwoRowsAndANewScanStartsAfresh)
{
    Make("t/a.txt", qvtest::CardLine("1234") + qvtest::CardLine("1234"));
    Make("t/b.txt", qvtest::CardLine("1234"));
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    QStringList names = Column(page, 2);
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.txt", "b.txt"}));

    // A second scan on the same page clears the rows first.
    QFile::remove(root + "/t/b.txt");
    TfrmScanAndResult *again = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    EXPECT_EQ(again, page) << "the page is created once";
    EXPECT_EQ(Column(page, 2), QStringList{"a.txt"});
    EXPECT_EQ(page->ItemsIntf.size(), 1);
    EXPECT_EQ(page->lblFoundCaption->text(), "Attention! 1 file found");
}

// Four findings whose cells differ in every column except the type of two of them.
class SortTest : public ResultsTest {
protected:
    void SetUp() override
    {
        ResultsTest::SetUp();
        Make("t/a.txt", qvtest::CardLine("1234"));
        Make("t/sub/zeta.log", "ssn 123-45-6789\r\n");
        Make("t/m.ini", "[x]\r\nv=QVZXSECRET\r\n");
        Make("t/B.txt", qvtest::CardLine("5678"));
        items = {qvtest::SearchItem(ptCreditCard, "1234"), qvtest::SearchItem(ptSocialSecurity, "6789"),
                 qvtest::SearchItem(ptCustom, "QVZXSECRET"), qvtest::SearchItem(ptCreditCard, "5678")};
        page = Scan(items);
        ASSERT_EQ(page->RowCount(), 4);
    }
    TSearchItems items;
    TfrmScanAndResult *page = nullptr;
};

TEST_F(SortTest, EveryColumnBothWaysOrdinalAndCaseSensitive)
{
    const QString r = root + "/t/";
    struct Expect {
        int column;
        QStringList ascending;
    };
    const Expect expects[] = {
        {1, {"1234", "5678", "6789", "QVZXSECRET"}},
        // Ordinal: capitals before small letters.
        {2, {"B.txt", "a.txt", "m.ini", "zeta.log"}},
        {3, {r + "B.txt", r + "a.txt", r + "m.ini", r + "sub/zeta.log"}},
    };
    for (const Expect &e : expects) {
        page->SortByColumn(e.column);
        EXPECT_EQ(page->ColumnIndex, e.column);
        EXPECT_FALSE(page->ColumnDirection);
        EXPECT_EQ(Column(page, e.column), e.ascending) << "column " << e.column;
        page->SortByColumn(e.column);
        EXPECT_TRUE(page->ColumnDirection);
        QStringList descending = e.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(Column(page, e.column), descending) << "column " << e.column;
    }
    // The type column: equal captions keep the order they had (here: by location, descending).
    page->SortByColumn(0);
    EXPECT_EQ(Column(page, 0), (QStringList{"Credit card", "Credit card", "Other", "Social security"}));
    EXPECT_EQ(Column(page, 3).mid(0, 2), (QStringList{r + "a.txt", r + "B.txt"}));
    page->SortByColumn(0);
    EXPECT_EQ(Column(page, 0), (QStringList{"Social security", "Other", "Credit card", "Credit card"}));
    // Every row still points at its own finding.
    for (int i = 0; i < page->RowCount(); ++i) {
        const int index = page->lvList->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        EXPECT_EQ(page->ItemsIntf[index]->Location(), page->lvList->topLevelItem(i)->text(3));
    }
}

TEST_F(SortTest, AHeaderClickSortsAndTheSelectionStays)
{
    Select(page, RowOf(page, root + "/t/m.ini"));
    QHeaderView *header = page->lvList->header();
    const int x = header->sectionViewportPosition(2) + header->sectionSize(2) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
    EXPECT_EQ(page->ColumnIndex, 2);
    EXPECT_EQ(Column(page, 2), (QStringList{"B.txt", "a.txt", "m.ini", "zeta.log"}));
    ASSERT_NE(page->lvList->currentItem(), nullptr);
    EXPECT_EQ(page->lvList->currentItem()->text(2), "m.ini");
    EXPECT_TRUE(page->lvList->currentItem()->isSelected());
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

// A new scan lists its rows in the order the header's arrow shows, whichever column it marks.
TEST_F(SortTest, ARescanListsItsRowsInTheOrderTheArrowShows)
{
    page->SortByColumn(2);
    page->SortByColumn(2); // file name, descending
    page = Scan(items);
    ASSERT_EQ(page->RowCount(), 4);
    QHeaderView *header = page->lvList->header();
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(Column(page, 2), (QStringList{"zeta.log", "m.ini", "a.txt", "B.txt"}));
}

// Reports handed to the callback one by one: a new row is sorted in by its caption alone, the
// rows before it by the sort column.
TEST_F(ResultsTest, NewRowsAreSortedInByTheirCaption)
{
    Make("t/empty.txt", "");
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    ASSERT_EQ(page->RowCount(), 0);
    bool cancel = false;
    page->ScanCallback(drStarted, {}, nullptr, cancel, 0);
    auto found = [&](const QString &file, TPrivacySearchItemType type) {
        page->ScanCallback(drFound, root + "/" + file, qvtest::MakeFinding(root + "/" + file, "1234", type),
                           cancel, 0);
    };
    found("s1.txt", ptSocialSecurity);
    found("c1.txt", ptCreditCard);
    found("o1.txt", ptCustom);
    EXPECT_EQ(Column(page, 0), (QStringList{"Credit card", "Other", "Social security"}));

    // Sorted by file name; a new "Bank account" row comes first by its caption although its file
    // name would put it last.
    page->SortByColumn(2);
    EXPECT_EQ(Column(page, 2), (QStringList{"c1.txt", "o1.txt", "s1.txt"}));
    found("zz.txt", ptBankAccount);
    EXPECT_EQ(Column(page, 2), (QStringList{"zz.txt", "c1.txt", "o1.txt", "s1.txt"}));
    // The next row sorts that one by its file name; the new one, by caption the greatest, ends last.
    found("aa.txt", ptSocialSecurity);
    EXPECT_EQ(Column(page, 2), (QStringList{"c1.txt", "o1.txt", "s1.txt", "zz.txt", "aa.txt"}));
    // A header click sorts everything by the column.
    page->SortByColumn(2);
    page->SortByColumn(2);
    EXPECT_EQ(Column(page, 2), (QStringList{"aa.txt", "c1.txt", "o1.txt", "s1.txt", "zz.txt"}));
    // A finding listed already adds no row.
    found("c1.txt", ptCreditCard);
    EXPECT_EQ(page->RowCount(), 5);
    EXPECT_EQ(page->ItemsIntf.size(), 5);
}

TEST_F(ResultsTest, ProgressAndTheShortenedPath)
{
    Make("t/empty.txt", "");
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    bool cancel = false;
    page->pnlTop->show();
    page->ScanCallback(drStarted, {}, nullptr, cancel, 0);
    EXPECT_FALSE(page->imgProgress->isHidden());
    EXPECT_FALSE(page->imgProgressFrame->isHidden());
    EXPECT_EQ(page->imgProgress->width(), 0);
    EXPECT_FALSE(page->btnCancel->isHidden());
    EXPECT_TRUE(page->btnClose->isHidden());

    const QString longPath =
        "/home/someone/" + QString("very long folder name/").repeated(12) + "the file.txt";
    page->ScanCallback(drScanning, longPath, nullptr, cancel, 50);
    EXPECT_FALSE(cancel);
    const QString shown = page->lblStatus->text();
    EXPECT_TRUE(shown.startsWith("/home/someone/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("the file.txt")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(page->lblStatus->fontMetrics().horizontalAdvance(shown), page->lblStatus->width());
    EXPECT_EQ(page->imgProgress->width(), page->imgProgressFrame->width() * 50 / 100);
    // Reports that follow within 40 ms wait, and the latest of them is shown when they are due.
    // Percentage 0 leaves the bar as it is; 100 fills the frame.
    page->ScanCallback(drScanning, "/short", nullptr, cancel, 0);
    QTRY_COMPARE_WITH_TIMEOUT(page->lblStatus->text(), QString("/short"), 5000);
    EXPECT_EQ(page->imgProgress->width(), page->imgProgressFrame->width() / 2);
    for (int i = 0; i < 200; ++i)
        page->ScanCallback(drScanning, "/burst/" + QString::number(i), nullptr, cancel, i / 2);
    QTRY_COMPARE_WITH_TIMEOUT(page->lblStatus->text(), QString("/burst/199"), 5000);
    EXPECT_EQ(page->imgProgress->width(), page->imgProgressFrame->width() * 99 / 100);
    page->ScanCallback(drScanning, "/short", nullptr, cancel, 100);
    QTRY_COMPARE_WITH_TIMEOUT(page->imgProgress->width(), page->imgProgressFrame->width(), 5000);
    EXPECT_EQ(page->lblStatus->text(), "/short");
    // Reports of other kinds change nothing; a failed file is not shown.
    page->ScanCallback(drFailed, "/broken.doc", nullptr, cancel, 0);
    QTest::qWait(60);
    EXPECT_EQ(page->RowCount(), 0);
    EXPECT_EQ(page->lblStatus->text(), "/short");
    // The end clears the path at once, and what still waited is not shown after it.
    page->ScanCallback(drScanning, "/shown", nullptr, cancel, 0);
    page->ScanCallback(drScanning, "/waiting", nullptr, cancel, 0);
    page->ScanCallback(drFinished, {}, nullptr, cancel, 100);
    QTest::qWait(60);
    EXPECT_EQ(page->lblStatus->text(), "");
}

// The heading counts files, not rows or findings, in the singular for one; it follows the rows
// that Ignore and Shred take away, and it says when the scan was cancelled.
struct HeadingCase {
    const char *name;
    std::vector<std::pair<const char *, TPrivacySearchItemType>> findings; // file, type (value 1234)
    bool cancelled;
    int rows;
    const char *heading;
};
void PrintTo(const HeadingCase &c, std::ostream *os) { *os << c.name; }

class ResultsHeading : public ResultsTest, public testing::WithParamInterface<HeadingCase> {};

TEST_P(ResultsHeading, CountsFilesAndSaysWhetherTheScanWasComplete)
{
    const HeadingCase &c = GetParam();
    Make("t/empty.txt", "");
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    bool cancel = false;
    page->pnlTop->show();
    page->ScanCallback(drStarted, {}, nullptr, cancel, 0);
    for (const auto &[file, type] : c.findings)
        page->ScanCallback(drFound, {}, qvtest::MakeFinding(root + "/" + file, "1234", type), cancel, 0);
    page->CancelOperation = c.cancelled;
    page->ScanCallback(drFinished, {}, nullptr, cancel, 100);
    EXPECT_EQ(page->RowCount(), c.rows);
    EXPECT_EQ(page->lblFoundCaption->text(), QString::fromUtf8(c.heading));
    EXPECT_EQ(page->ScanInterrupted(), c.cancelled);
    // The row count in the settings is the scan's own record (the scan thread's tests).
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsHeading,
    testing::Values(
        HeadingCase{"ThreeFilesFiveFindings",
                    {{"a.txt", ptCreditCard}, {"b.txt", ptCreditCard}, {"c.txt", ptCreditCard},
                     {"a.txt", ptCreditCard}, {"a.txt", ptCreditCard}},
                    false, 3, "Attention! 3 files found"},
        HeadingCase{"SevenRowsInFourFiles",
                    {{"a.txt", ptCreditCard}, {"a.txt", ptSocialSecurity}, {"a.txt", ptBankAccount},
                     {"b.txt", ptCreditCard}, {"b.txt", ptSocialSecurity}, {"c.txt", ptCreditCard},
                     {"sub/d.txt", ptCreditCard}},
                    false, 7, "Attention! 4 files found"},
        HeadingCase{"OneFileTwoRows", {{"a.txt", ptCreditCard}, {"a.txt", ptSocialSecurity}}, false, 2,
                    "Attention! 1 file found"},
        HeadingCase{"MembersOfOneArchiveAreFilesOfTheirOwn",
                    {{"pack.zip/x.txt", ptCreditCard}, {"pack.zip/y.txt", ptCreditCard}}, false, 2,
                    "Attention! 2 files found"},
        HeadingCase{"Cancelled", {{"a.txt", ptCreditCard}, {"b.txt", ptCreditCard}}, true, 2,
                    "Scan interrupted: 2 files found before it stopped"},
        HeadingCase{"CancelledWithOne", {{"a.txt", ptCreditCard}}, true, 1,
                    "Scan interrupted: 1 file found before it stopped"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ResultsTest, TheHeadingFollowsIgnoreAndACancelledEmptyScanSaysSo)
{
    Make("t/a.txt", qvtest::CardLine("1234") + "ssn 123-45-1234\r\n");
    Make("t/b.txt", qvtest::CardLine("1234"));
    TfrmScanAndResult *page =
        Scan({qvtest::SearchItem(ptCreditCard, "1234"), qvtest::SearchItem(ptSocialSecurity, "1234")});
    ASSERT_EQ(page->RowCount(), 3);
    EXPECT_EQ(page->lblFoundCaption->text(), "Attention! 2 files found");
    Select(page, RowOf(page, root + "/t/b.txt"));
    page->btnIgnoreClick();
    EXPECT_EQ(page->lblFoundCaption->text(), "Attention! 1 file found");

    // A scan cancelled before it found anything does not congratulate.
    bool cancel = false;
    page->lvList->clear();
    page->pnlTop->show();
    page->ScanCallback(drStarted, {}, nullptr, cancel, 0);
    page->CancelOperation = true;
    page->ScanCallback(drFinished, {}, nullptr, cancel, 100);
    EXPECT_FALSE(page->pnlNothing->isHidden());
    EXPECT_EQ(page->lblNotingCaption->text(), "Scan interrupted");
    EXPECT_TRUE(page->lblNothingDescription->text().contains("cancelled"));
}

TEST_F(ResultsTest, ActionsNeedASelectedRow)
{
    Make("t/a.txt", qvtest::CardLine("1234"));
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    ASSERT_EQ(page->RowCount(), 1);
    page->lvList->clearSelection();
    qvtest::ModalAnswerer answers;
    answers.Message().Message().Message();
    page->btnOpenClick();
    page->btnIgnoreClick();
    page->btnDeleteClick();
    EXPECT_EQ(answers.Texts, (QStringList{kSelectFile, kSelectFile, kSelectFile}));
    EXPECT_EQ(page->RowCount(), 1);
    EXPECT_TRUE(IgnoreListKeys().isEmpty());
    EXPECT_TRUE(QFile::exists(root + "/t/a.txt"));
}

TEST_F(ResultsTest, OpenOpensTheFileOnDisk)
{
    Make("t/pack.zip", qvtest::BuildZip({{"inner.txt", qvtest::CardLine("1234")}}).bytes);
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    ASSERT_EQ(page->RowCount(), 1);
    UrlCatcher catcher;
    Select(page, 0);
    page->btnOpenClick();
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(root + "/t/pack.zip")});
}

// The desktop's opener is run for real here: a stand-in xdg-open on PATH records the file it was
// given and ends with the case's exit code, as xdg-open does when no program opens the file.
struct OpenerCase {
    const char *name;
    int exitCode;
    const char *message; // after "The file could not be opened: PATH\n"; null: no message
};

class OpenerFails : public ResultsTest, public testing::WithParamInterface<OpenerCase> {
protected:
    void SetUp() override
    {
        ResultsTest::SetUp();
        savedPath = qgetenv("PATH");
        QDir().mkpath(root + "/bin");
        QFile script(root + "/bin/xdg-open");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Written aside and renamed in, so that the file the test waits for is whole when it appears.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1/opened.part' && "
                                    "mv '%1/opened.part' '%1/opened'\nexit %2\n")
                         .arg(root)
                         .arg(GetParam().exitCode)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (root + "/bin:").toUtf8() + savedPath);
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        ResultsTest::TearDown();
    }
    QByteArray savedPath;
};

TEST_P(OpenerFails, AFailedOpenSaysWhyAndASuccessfulOneSaysNothing)
{
    Make("t/card.txt", qvtest::CardLine("1234"));
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    ASSERT_EQ(page->RowCount(), 1);
    qvtest::ModalAnswerer answers;
    if (GetParam().message)
        answers.Message();
    Select(page, 0);
    page->btnOpenClick();
    ASSERT_TRUE(qvtest::WaitFor([&] { return QFile::exists(root + "/opened"); }));
    QFile opened(root + "/opened");
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(opened.readAll()), root + "/t/card.txt");
    if (GetParam().message) {
        ASSERT_TRUE(qvtest::WaitFor([&] { return !answers.Texts.isEmpty(); }));
        EXPECT_EQ(answers.Texts, QStringList{"The file could not be opened: " + root + "/t/card.txt\n" +
                                             GetParam().message});
    } else {
        // The opener has ended; its exit code would have come by now had it been a failure.
        EXPECT_FALSE(qvtest::WaitFor([&] { return answers.Seen > 0; }, 1500));
    }
    EXPECT_TRUE(answers.Unexpected.isEmpty()) << answers.Unexpected.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Codes, OpenerFails,
    testing::Values(OpenerCase{"Opened", 0, nullptr},
                    OpenerCase{"NoProgramForTheKind", 3, "No program is set up to open files of this kind."},
                    OpenerCase{"FileGone", 2, "The file no longer exists."},
                    OpenerCase{"ProgramFailed", 4, "The program that opens files of this kind could not open it."},
                    OpenerCase{"OtherCode", 9, "The desktop's file opener ended with code 9."}),
    [](const testing::TestParamInfo<OpenerCase> &info) { return std::string(info.param.name); });

TEST_F(ResultsTest, AMemberNameThatClimbsOutIsMarkedAndOpensTheArchive)
{
    Make("t/pack.zip", qvtest::BuildZip({{"../../qv-climb.txt", qvtest::CardLine("1234")}}).bytes);
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    ASSERT_EQ(page->RowCount(), 1);
    EXPECT_EQ(page->lvList->topLevelItem(0)->text(3), root + "/t/pack.zip/../../qv-climb.txt  [unsafe member name]");
    UrlCatcher catcher;
    Select(page, 0);
    page->btnOpenClick();
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(root + "/t/pack.zip")});
}

TEST_F(ResultsTest, IgnoreRemovesEveryRowOfTheLocationAndValueAndStoresOneKey)
{
    // One file with the same four digits as a card and as a social security number.
    Make("t/a.txt", qvtest::CardLine("1234") + "ssn 123-45-1234\r\n");
    Make("t/b.txt", qvtest::CardLine("1234"));
    Make("t/c.txt", qvtest::CardLine("5678"));
    TfrmScanAndResult *page =
        Scan({qvtest::SearchItem(ptCreditCard, "1234"), qvtest::SearchItem(ptSocialSecurity, "1234"),
              qvtest::SearchItem(ptCreditCard, "5678")});
    ASSERT_EQ(page->RowCount(), 4);
    const QString a = root + "/t/a.txt";
    Select(page, RowOf(page, a, "Credit card"));
    page->btnIgnoreClick();
    EXPECT_EQ(page->RowCount(), 2);
    EXPECT_EQ(RowOf(page, a), -1);
    EXPECT_GE(RowOf(page, root + "/t/b.txt"), 0);
    EXPECT_GE(RowOf(page, root + "/t/c.txt"), 0);
    EXPECT_EQ(IgnoreListKeys(), QStringList{a + "1234" + "2"});
    const QByteArray file = qvtest::ReadFile(DataFile("ignorelist.txt"));
    EXPECT_TRUE(file.contains((a + "12342\r\n").toUtf8())) << file.constData();
    EXPECT_EQ(page->ItemsIntf.size(), 4) << "the findings stay; indices remain valid";
    EXPECT_FALSE(page->pnlSuccess->isHidden());

    // Ignoring the rest leaves the nothing panel and no list buttons.
    Select(page, 0);
    page->btnIgnoreClick();
    Select(page, 0);
    page->btnIgnoreClick();
    EXPECT_EQ(page->RowCount(), 0);
    EXPECT_FALSE(page->pnlNothing->isHidden());
    EXPECT_TRUE(page->pnlSuccess->isHidden());
    EXPECT_TRUE(page->btnDelete->isHidden());

    // The next scan does not report the ignored finding, but the social security one in the
    // same file (not ignored itself) comes back.
    page = Scan({qvtest::SearchItem(ptCreditCard, "1234"), qvtest::SearchItem(ptSocialSecurity, "1234")});
    EXPECT_EQ(Column(page, 0), QStringList{"Social security"});
}

// A removed row hands the selection to no other row: a second press of Ignore (as in a double
// click) asks for a row instead of ignoring a finding the user never chose.
TEST_F(ResultsTest, AfterIgnoreNoRowIsSelectedUntilTheUserSelectsOne)
{
    Make("t/a.txt", qvtest::CardLine("1234"));
    Make("t/b.txt", qvtest::CardLine("1234"));
    Make("t/c.txt", qvtest::CardLine("1234"));
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    ASSERT_EQ(page->RowCount(), 3);
    Select(page, RowOf(page, root + "/t/b.txt"));
    qvtest::ModalAnswerer answers;
    answers.Message();
    page->btnIgnoreClick();
    EXPECT_EQ(page->RowCount(), 2);
    EXPECT_TRUE(page->lvList->selectedItems().isEmpty());
    EXPECT_EQ(page->lvList->currentItem(), nullptr);
    page->btnIgnoreClick();
    EXPECT_EQ(answers.Texts, QStringList{kSelectFile});
    EXPECT_EQ(page->RowCount(), 2);
    EXPECT_EQ(IgnoreListKeys(), QStringList{root + "/t/b.txt12342"});
}

// An ignore list that cannot be written: the user hears so and why; the finding stays ignored
// for this run only.
TEST_F(ResultsTest, AnIgnoreThatCannotBeSavedSaysWhy)
{
    Make("t/a.txt", qvtest::CardLine("1234"));
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    ASSERT_EQ(page->RowCount(), 1);
    Make("plain", "x");
    SetUserDataFolder(root + "/plain/data"); // below a plain file: nothing can be written there
    Select(page, 0);
    qvtest::ModalAnswerer answers;
    answers.Message();
    page->btnIgnoreClick();
    ASSERT_EQ(answers.Texts.size(), 1);
    EXPECT_TRUE(answers.Texts[0].startsWith(kFail + "\ncannot write " + IgnoreListFileName() + ": "))
        << answers.Texts[0].toStdString();
    EXPECT_EQ(page->RowCount(), 0);
    EXPECT_FALSE(QFile::exists(IgnoreListFileName()));
}

// A settings store that cannot be written: the scan is listed, and the user hears that it was not
// recorded (the home page will not show it) and why.
TEST_F(ResultsTest, AScanThatCannotBeRecordedSaysWhy)
{
    Make("t/a.txt", qvtest::CardLine("1234"));
    Make("plain", "x");
    qvtest::EnvGuard config("XDG_CONFIG_HOME", (root + "/plain/config").toUtf8());
    qvtest::ModalAnswerer answers;
    answers.Message();
    TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
    EXPECT_EQ(page->RowCount(), 1);
    ASSERT_TRUE(qvtest::WaitFor([&] { return answers.Seen == 1; }, 5000));
    EXPECT_TRUE(answers.Texts[0].startsWith(kFail + "\ncannot create the folder " + root + "/plain/config"))
        << answers.Texts[0].toStdString();
}

class ShredTest : public ResultsTest {
protected:
    void SetUp() override
    {
        ResultsTest::SetUp();
        Make("t/pack.zip", qvtest::BuildZip({{"inner.txt", qvtest::CardLine("1234")},
                                             {"docs/second.txt", qvtest::CardLine("1234"), false}})
                               .bytes);
        Make("t/plain.txt", qvtest::CardLine("1234"));
        page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
        ASSERT_EQ(page->RowCount(), 3);
        zip = root + "/t/pack.zip";
    }
    // The archive question names the archive that would go.
    QString ArchiveQuestion() const { return kArchive + "\n\n" + zip; }
    QStringList WithTheArchiveNamed(QStringList texts) const
    {
        for (QString &text : texts)
            if (text == kArchive)
                text = ArchiveQuestion();
        return texts;
    }
    TfrmScanAndResult *page = nullptr;
    QString zip;
};

TEST_F(ShredTest, AnArchiveMemberShredsTheWholeArchiveAndAllItsRows)
{
    EXPECT_EQ(Cells(page, RowOf(page, zip + "/docs/second.txt")),
              (QStringList{"Credit card", "1234", "second.txt", zip + "/docs/second.txt"}));
    Select(page, RowOf(page, zip + "/inner.txt"));
    qvtest::ModalAnswerer answers;
    answers.Message(true).Message(true).Message();
    page->btnDeleteClick();
    EXPECT_EQ(answers.Texts, (QStringList{ArchiveQuestion(), kShredQuestion, kShredded}));
    EXPECT_FALSE(QFile::exists(zip));
    EXPECT_EQ(Column(page, 3), QStringList{root + "/t/plain.txt"});
    EXPECT_TRUE(QFile::exists(root + "/t/plain.txt"));
}

struct ShredAnswer {
    const char *name;
    bool archiveYes;
    bool confirmYes;
    QStringList texts;
};

class ShredRefused : public ShredTest, public testing::WithParamInterface<ShredAnswer> {};

TEST_P(ShredRefused, NothingIsShreddedWithoutBothYes)
{
    const ShredAnswer &c = GetParam();
    Select(page, RowOf(page, zip + "/inner.txt"));
    qvtest::ModalAnswerer answers;
    answers.Message(c.archiveYes);
    if (c.archiveYes)
        answers.Message(c.confirmYes);
    page->btnDeleteClick();
    EXPECT_EQ(answers.Texts, WithTheArchiveNamed(c.texts));
    EXPECT_TRUE(QFile::exists(zip));
    EXPECT_EQ(page->RowCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Answers, ShredRefused,
                         testing::Values(ShredAnswer{"ArchiveNo", false, false, {kArchive}},
                                         ShredAnswer{"ConfirmNo", true, false, {kArchive, kShredQuestion}}),
                         [](const auto &info) { return std::string(info.param.name); });

// The rows answer the keyboard: Enter opens the selected row's file, Delete offers to shred it.
TEST_F(ShredTest, EnterOpensAndDeleteOffersToShredTheSelectedRow)
{
    UrlCatcher catcher;
    Select(page, RowOf(page, root + "/t/plain.txt"));
    page->lvList->setFocus();
    QTest::keyClick(page->lvList, Qt::Key_Return);
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(root + "/t/plain.txt")});

    qvtest::ModalAnswerer answers;
    answers.Message(false);
    QTest::keyClick(page->lvList, Qt::Key_Delete);
    EXPECT_EQ(answers.Texts, QStringList{kShredQuestion});
    EXPECT_TRUE(QFile::exists(root + "/t/plain.txt"));
}

// A location too wide for its column gives up its folders first: the archive's name and the
// member path stay readable; a plain file keeps its name; what fits stays whole.
TEST(ResultsLocation, FoldersGiveWayBeforeTheArchiveAndMemberNames)
{
    const QFontMetrics metrics(QApplication::font());
    const QString archive = QStringLiteral("/home/user/Documents/old/backups/2019/backup.zip");
    const QString member = archive + QStringLiteral("/notes/card.txt");
    const qsizetype folderEnd = archive.lastIndexOf('/');
    const QString kept = QString::fromUtf8("\u2026/backup.zip/notes/card.txt");
    struct Case {
        const char *name;
        QString location;
        qsizetype folderEnd;
        int room;
        QString shown;
    } cases[] = {
        {"Fits", member, folderEnd, metrics.horizontalAdvance(member) + 2, member},
        {"FoldersGo", member, folderEnd, metrics.horizontalAdvance(kept) + 2, kept},
        {"PlainFile", QStringLiteral("/home/user/Documents/old/statement.txt"), 24,
         metrics.horizontalAdvance(QString::fromUtf8("\u2026/statement.txt")) + 2,
         QString::fromUtf8("\u2026/statement.txt")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ElideLocation(c.location, c.folderEnd, metrics, c.room), c.shown) << c.name;
    // Narrower still: cut in the middle, the end of the member name kept.
    const QString narrow = ElideLocation(member, folderEnd, metrics, metrics.horizontalAdvance(kept) / 2);
    EXPECT_TRUE(narrow.endsWith("card.txt") || narrow.endsWith(".txt")) << narrow.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(narrow), metrics.horizontalAdvance(kept) / 2);
}

TEST_F(ShredTest, APlainFileIsAskedOnceAndShredded)
{
    Select(page, RowOf(page, root + "/t/plain.txt"));
    qvtest::ModalAnswerer answers;
    answers.Message(true).Message();
    page->btnDeleteClick();
    EXPECT_EQ(answers.Texts, (QStringList{kShredQuestion, kShredded}));
    EXPECT_FALSE(QFile::exists(root + "/t/plain.txt"));
    EXPECT_EQ(page->RowCount(), 2);
    EXPECT_EQ(RowOf(page, root + "/t/plain.txt"), -1);
}

TEST_F(ShredTest, AfterAShredNoRowIsSelected)
{
    Select(page, RowOf(page, root + "/t/plain.txt"));
    qvtest::ModalAnswerer answers;
    answers.Message(true).Message();
    page->btnDeleteClick();
    EXPECT_EQ(answers.Texts, (QStringList{kShredQuestion, kShredded}));
    EXPECT_EQ(page->RowCount(), 2);
    EXPECT_TRUE(page->lvList->selectedItems().isEmpty());
    EXPECT_EQ(page->lvList->currentItem(), nullptr);
}

TEST_F(ShredTest, AFailedShredSaysSoAndKeepsTheRows)
{
    // Gone already: nothing can be shredded.
    QFile::remove(root + "/t/plain.txt");
    Select(page, RowOf(page, root + "/t/plain.txt"));
    qvtest::ModalAnswerer answers;
    answers.Message(true).Message();
    page->btnDeleteClick();
    EXPECT_EQ(answers.Texts, (QStringList{kShredQuestion, kFail}));
    EXPECT_EQ(page->RowCount(), 3);
}

// A handler that holds the scan inside each file until the test lets it go on, so that the
// test acts while no report is on its way.
class GateHandler : public IExtensionHandler {
public:
    bool AllowVault() override { return false; }
    bool AllowShred() override { return true; }
    bool AllowOpen() override { return true; }
    void Finalize() override {}
    void CheckFile(const QString &, const QString &path, const QString &, QIODevice *, const TSearchItems &,
                   const TPrivacyScanCallback &callback) override
    {
        ++entered;
        if (!gate.tryAcquire(1, 30000))
            return;
        bool cancel = false;
        callback(drFound, path, qvtest::MakeFinding(path, "GATE", ptCustom), cancel, 0, QString());
    }
    std::atomic<int> entered{0};
    QSemaphore gate;
};

class CancelTest : public ResultsTest {
protected:
    void SetUp() override
    {
        ResultsTest::SetUp();
        table.emplace(); // after the program's handlers were registered, so they come back
        handler = std::make_shared<GateHandler>();
        RegisterExtensions({".gate"}, handler);
        for (const char *name : {"1.gate", "2.gate", "3.gate"})
            Make(QString("g/") + name, "x");
        TPrivacyScanOptions options;
        options.Roots = QList<TScanRoot>{{root + "/g", true}};
        options.SearchItems = TSearchItems{qvtest::SearchItem(ptCustom, "GATE")};
        options.Readers = InProcessFileReaders(); // the gate handler exists only in this program
        // One file at a time, so that the scan waits inside the first file with nothing read
        // ahead (what more threads change is tested with the scan thread).
        options.Threads = 1;
        ShowScanResults(host.get(), options);
        page = frmScanAndResult();
        // The scan now waits inside the first file, whose report has reached the page.
        ASSERT_TRUE(qvtest::WaitFor([this] { return handler->entered == 1; }));
        LetReportsArrive();
    }
    void TearDown() override
    {
        if (handler)
            handler->gate.release(3);
        ResultsTest::TearDown();
        table.reset();
    }
    // Lets the scan finish the file it waits in and enter the next one, then lets the reports
    // made so far reach the page.
    void FinishFirstFile()
    {
        handler->gate.release(1);
        // (Or the scan saw the cancel before it got there and ended.)
        ASSERT_TRUE(qvtest::WaitFor([this] { return handler->entered == 2 || !ScanRunning(); }));
        LetReportsArrive();
    }
    // Has every report made so far reach the page now.
    static void LetReportsArrive() { PassOnScanReports(); }

    std::optional<TScopedHandlerTable> table; // the gate handler only, for this test
    std::shared_ptr<GateHandler> handler;
    TfrmScanAndResult *page = nullptr;
};

// No lets the scan go on. (Yes cannot be taken back by a No after it: the stop reaches the
// readers at once, and the link is gone, see below.)
TEST_F(CancelTest, NoLetsTheScanGoOn)
{
    EXPECT_FALSE(page->btnCancel->isHidden());
    EXPECT_TRUE(page->btnClose->isHidden());
    qvtest::ModalAnswerer answers;
    answers.Message(false).Message(false);
    page->btnCancelClick();
    EXPECT_FALSE(page->CancelOperation);
    page->btnCancelClick();
    EXPECT_FALSE(page->CancelOperation);
    EXPECT_FALSE(page->btnCancel->isHidden());
    EXPECT_EQ(answers.Texts, (QStringList{"Stop the scan?", "Stop the scan?"}));
    handler->gate.release(3);
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_EQ(handler->entered, 3);
    EXPECT_EQ(page->RowCount(), 3);
}

TEST_F(CancelTest, YesStopsTheScanAfterTheCurrentFile)
{
    qvtest::ModalAnswerer answers;
    answers.Message(true);
    page->btnCancelClick();
    EXPECT_TRUE(page->CancelOperation);
    EXPECT_TRUE(page->btnCancel->isHidden()) << "a stop asked cannot be taken back";
    // The scan goes on while reports are on their way to the page: it may have entered the next
    // file by the time the page answers the first file's finding with cancel. It stops there.
    FinishFirstFile();
    handler->gate.release(2);
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_LE(handler->entered, 2) << "the scan stops within one file of the cancel";
    EXPECT_EQ(page->RowCount(), 1) << "the file in progress is finished, nothing after it is shown";
    EXPECT_FALSE(page->btnClose->isHidden());
    EXPECT_TRUE(page->btnCancel->isHidden());
}

TEST_F(CancelTest, ThePageGoingAwayEndsTheScan)
{
    host.reset();
    EXPECT_EQ(frmScanAndResult(), nullptr);
    FinishFirstFile();
    handler->gate.release(2);
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_LE(handler->entered, 2) << "the scan stops within one file of the cancel";
}

TEST_F(CancelTest, TheLinkAsksToo)
{
    qvtest::ModalAnswerer answers;
    answers.Message(false);
    Q_EMIT page->btnCancel->linkActivated(QStringLiteral("cancel"));
    EXPECT_EQ(answers.Texts, QStringList{"Stop the scan?"});
    EXPECT_FALSE(page->CancelOperation);
}

// A reader stuck in a long loop that makes no report (as a reader of a hostile file would be)
// but polls the scan's cancel request, as the readers do.
class LoopingHandler : public IExtensionHandler {
public:
    bool AllowVault() override { return false; }
    bool AllowShred() override { return true; }
    bool AllowOpen() override { return true; }
    void Finalize() override {}
    void CheckFile(const QString &, const QString &path, const QString &, QIODevice *, const TSearchItems &,
                   const TPrivacyScanCallback &callback) override
    {
        bool cancel = false;
        callback(drScanning, path, nullptr, cancel, 0, QString());
        ++entered;
        const TScanBudgetScope budget;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        try {
            while (std::chrono::steady_clock::now() < giveUp)
                TScanBudgetScope::Poll();
        } catch (const EScanCancelled &) {
            sawCancel = true;
            return;
        }
        callback(drFound, path, qvtest::MakeFinding(path, "LOOP", ptCustom), cancel, 0, QString());
    }
    std::atomic<int> entered{0};
    std::atomic<bool> sawCancel{false};
};

// Yes reaches into the file in progress at once, not at its next report (there is none).
TEST_F(ResultsTest, CancelReachesAReaderThatMakesNoReport)
{
    TScopedHandlerTable table;
    const auto handler = std::make_shared<LoopingHandler>();
    RegisterExtensions({".loop"}, handler);
    for (const char *name : {"1.loop", "2.loop"})
        Make(QString("l/") + name, "x");
    TPrivacyScanOptions options;
    options.Roots = QList<TScanRoot>{{root + "/l", true}};
    options.SearchItems = TSearchItems{qvtest::SearchItem(ptCustom, "LOOP")};
    options.Readers = InProcessFileReaders(); // the looping handler exists only in this program
    options.Threads = 1;
    ShowScanResults(host.get(), options);
    TfrmScanAndResult *page = frmScanAndResult();
    ASSERT_TRUE(qvtest::WaitFor([&] { return handler->entered == 1; }));
    PassOnScanReports();
    qvtest::ModalAnswerer answers;
    answers.Message(true);
    page->btnCancelClick();
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_TRUE(handler->sawCancel);
    EXPECT_EQ(handler->entered, 1);
    EXPECT_EQ(page->RowCount(), 0);
}

} // namespace

// Hundreds of findings, their captions repeating, sorted in one by one in either direction: the
// rows stand as a stable sort of all of them by caption would put them.
TEST_F(ResultsTest, ManyNewRowsStandAsAStableSortByCaptionWouldPutThem)
{
    Make("t/empty.txt", "");
    const TPrivacySearchItemType types[] = {ptSocialSecurity, ptCreditCard, ptCustom, ptBankAccount, ptCreditCard};
    for (const bool descending : {false, true}) {
        TfrmScanAndResult *page = Scan({qvtest::SearchItem(ptCreditCard, "1234")});
        if (page->ColumnDirection != descending)
            page->SortByColumn(0); // the caption column is the sort column: a click turns it round
        ASSERT_EQ(page->ColumnIndex, 0);
        ASSERT_EQ(page->ColumnDirection, descending);
        bool cancel = false;
        page->ScanCallback(drStarted, {}, nullptr, cancel, 0);
        std::vector<std::pair<QString, QString>> expected; // caption and file name, as they arrive
        for (int i = 0; i < 300; ++i) {
            const QString file = QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            const TPrivacySearchItemType type = types[(i * 7) % 5];
            page->ScanCallback(drFound, root + "/" + file, qvtest::MakeFinding(root + "/" + file, "1234", type),
                               cancel, 0);
            expected.emplace_back(TypeShortLabel(type), file);
        }
        std::stable_sort(expected.begin(), expected.end(), [&](const auto &a, const auto &b) {
            const int c = a.first.compare(b.first, Qt::CaseSensitive);
            return descending ? c > 0 : c < 0;
        });
        const QStringList captions = Column(page, 0), files = Column(page, 2);
        ASSERT_EQ(captions.size(), 300);
        std::vector<std::pair<QString, QString>> shown;
        for (int i = 0; i < captions.size(); ++i)
            shown.emplace_back(captions[i], files[i]);
        EXPECT_EQ(shown, expected) << (descending ? "descending" : "ascending");
        page->ScanCallback(drFinished, {}, nullptr, cancel, 100);
    }
}

