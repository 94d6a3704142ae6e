// The criteria page inside the hub: the rows, Add, Edit, Delete and Scan, and what reaches the
// criteria file when.
#include "PrivacyGuiTest.h"

#include "gui/Privacy/CriteriaPage.h"
#include "gui/Privacy/ResultsPage.h"
#include "gui/Framework/ImageButton.h"

#include <QLabel>
#include <QTest>
#include <QFontMetrics>
#include <QTreeWidget>

using namespace qv;
using qvtest::CriteriaFileBytes;
using qvtest::NewCriterion;

namespace {

// Scan shows this text both for an empty list and for a list whose rows are all unchecked. The
// tests compare the whole message, so a change of wording in the page has to be made here as well.
const QString kAddCriterias = QStringLiteral(
    "In order to run an ID Scan you have to enter search criteria or check the box next to an existing "
    "search criteria");
const QString kWantDelete = QStringLiteral("Are you sure you want to delete the item?");

// A test queues its replies in a ModalAnswerer, works the page, and then compares three places
// that can differ: the rows, the list in memory and the bytes of the file. A reply has to be
// queued before the call that opens its window, because that call returns only after the window
// has closed.
class CriteriaPageTest : public qvtest::PrivacyGuiTest {
protected:
    // The hub in the host panel, on the criteria page; the answers are for what opens then.
    TfrmStartScan *Open(qvtest::ModalAnswerer &answers)
    {
        // With no criteria listed, showing the page goes straight on to the editor, so a whole
        // modal exchange may run inside this call. That is why the answers are passed in already
        // filled.
        ShowIDProtectionHub(host.get());
        EXPECT_FALSE(answers.Pending()) << "an expected window did not show";
        return frmStartScan();
    }
    QByteArray CriteriaFile() const
    {
        // A missing file and an empty one both give empty bytes here; a test that means "no file"
        // asks QFile::exists itself.
        const QString path = DataFile("criterias.ini");
        return QFile::exists(path) ? qvtest::ReadFile(path) : QByteArray();
    }
    static QStringList Row(const TfrmStartScan *page, int i)
    {
        // topLevelItem gives null for an index out of range and the next lines read through it, so
        // the caller must know that the row exists.
        const QTreeWidgetItem *row = page->lvCriterias->topLevelItem(i);
        return {row->text(0), row->text(1), row->text(2),
                row->checkState(0) == Qt::Checked ? QStringLiteral("on") : QStringLiteral("off")};
    }
    static void Select(TfrmStartScan *page, int i)
    {
        // Making an item current also selects it, and the selection is what Edit and Delete go by.
        page->lvCriterias->setCurrentItem(page->lvCriterias->topLevelItem(i));
    }
};

TEST_F(CriteriaPageTest, TextsColumnsAndRows)
{
    AddCriterion(NewCriterion(ptCreditCard, "1234", "my card"));
    // Disabled and without a description, so that the two rows cover both check states and an
    // empty cell.
    AddCriterion(NewCriterion(ptSpainDNI, "678Z", "", false));
    qvtest::ModalAnswerer answers;
    TfrmStartScan *page = Open(answers);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lblCaptionMain->text(), "ID Scan -");
    EXPECT_TRUE(page->lblCaption->text().startsWith("Start by selecting the type of ID information"));
    // The introduction starts 4 pixels right of the title and ends 5 pixels before the edge.
    EXPECT_EQ(page->lblCaption->x(), page->lblCaptionMain->geometry().right() + 1 + 4);
    // QRect::right() is the last column inside the rectangle (x + width - 1), hence the 1 added
    // here and above. On a page 600 pixels wide the first column after the introduction has to be
    // 595.
    EXPECT_EQ(page->lblCaption->geometry().right() + 1, page->width() - 5);
    const QTreeWidgetItem *header = page->lvCriterias->headerItem();
    EXPECT_EQ(header->text(0), "Type");
    EXPECT_EQ(header->text(1), "Search Criteria");
    EXPECT_EQ(header->text(2), "Description");
    // The type column is 200 pixels wide, or wider (up to 300) when the font needs it to show
    // the longest type label whole.
    const int typeWidth = page->lvCriterias->columnWidth(0);
    EXPECT_GE(typeWidth, 200);
    EXPECT_LE(typeWidth, 300);
    const QFontMetrics metrics(page->lvCriterias->font());
    // 44 pixels are allowed beside the text, so a label 180 pixels wide needs a column of at least
    // 224. At the cap of 300 a label may be cut, so nothing is checked then.
    for (int type = 0; type < qv::kPrivacySearchItemTypeCount && typeWidth < 300; ++type)
        EXPECT_LE(metrics.horizontalAdvance(qv::TypeLabel(static_cast<qv::TPrivacySearchItemType>(type))) +
                      44,
                  typeWidth)
            << type;
    EXPECT_EQ(page->lvCriterias->columnWidth(1), 140);
    EXPECT_EQ(page->btnAdd->Caption(), "Add new");
    EXPECT_EQ(page->btnEdit->Caption(), "Edit");
    EXPECT_EQ(page->btnDelete->Caption(), "Delete");
    EXPECT_EQ(page->btnScan->Caption(), "Scan");
    EXPECT_EQ(page->btnScan->size(), QSize(157, 31));
    EXPECT_TRUE(page->btnScan->CaptionLabel()->font().bold());
    ASSERT_EQ(page->lvCriterias->topLevelItemCount(), 2);
    EXPECT_EQ(Row(page, 0), (QStringList{"Last 4 digits of credit card", "1234", "my card", "on"}));
    EXPECT_EQ(Row(page, 1), (QStringList{"Last 4 characters of Spanish DNI", "678Z", "", "off"}));
    // Pointers are compared: the row has to lead to the very record in the list, and a copy with
    // equal values would fail.
    EXPECT_EQ(TfrmStartScan::RowItem(page->lvCriterias->topLevelItem(0)), GetCriteriaList()[0].get());
    EXPECT_TRUE(answers.Unexpected.isEmpty());
}

TEST_F(CriteriaPageTest, EditAndDeleteFollowTheSelection)
{
    AddCriterion(NewCriterion(ptCreditCard, "1234"));
    qvtest::ModalAnswerer answers;
    TfrmStartScan *page = Open(answers);
    // Opening the page selects nothing, so both buttons start disabled even though a criterion is
    // listed.
    EXPECT_FALSE(page->btnEdit->Enabled());
    EXPECT_FALSE(page->btnDelete->Enabled());
    Select(page, 0);
    EXPECT_TRUE(page->btnEdit->Enabled());
    EXPECT_TRUE(page->btnDelete->Enabled());
    // clearSelection leaves the current item as it is, so this fails if the buttons follow the
    // current item instead of the selection.
    page->lvCriterias->clearSelection();
    EXPECT_FALSE(page->btnEdit->Enabled());
    EXPECT_FALSE(page->btnDelete->Enabled());
}

TEST_F(CriteriaPageTest, AnEmptyListOpensTheEditorForACreditCard)
{
    // Both start with values the editor would not show. The expected text is empty, so an empty
    // start would pass even if the editor never opened.
    int shownType = -1;
    QString shownText = QStringLiteral("unset");
    qvtest::ModalAnswerer answers;
    answers.Then([&](QWidget *window) {
        auto *editor = qobject_cast<TfrmIDEditor *>(window);
        ASSERT_NE(editor, nullptr);
        // Read before AnswerEditor, further down, puts its own values into the boxes.
        shownType = editor->cbbType->currentIndex();
        shownText = editor->edtCriteria->text();
        // A kind whose numbers end in a letter: trimmed and upper-cased.
        qvtest::AnswerEditor(ptEnglandNIN, " 456c ", "nino")(window);
    });
    TfrmStartScan *page = Open(answers);
    EXPECT_EQ(shownType, ptCreditCard);
    EXPECT_EQ(shownText, "");
    ASSERT_EQ(page->lvCriterias->topLevelItemCount(), 1);
    EXPECT_EQ(Row(page, 0), (QStringList{"Last 4 characters of UK NIN", "456C", "nino", "on"}));
    // The file keeps the type as its number: 6 is ptEnglandNIN here, and the other tests show 2
    // for ptCreditCard, 1 for ptSocialSecurity and 0 for ptCustom.
    EXPECT_EQ(CriteriaFile(), CriteriaFileBytes({{6, "456C", "nino", true}}));
}

TEST_F(CriteriaPageTest, CancelAfterAddAddsNothing)
{
    qvtest::ModalAnswerer answers;
    // This editor opens by itself because the list is empty; the false at the end makes the answer
    // a Cancel.
    answers.Then(qvtest::AnswerEditor(ptCreditCard, "1234", "", false));
    TfrmStartScan *page = Open(answers);
    EXPECT_EQ(page->lvCriterias->topLevelItemCount(), 0);
    EXPECT_TRUE(GetCriteriaList().empty());
    EXPECT_FALSE(QFile::exists(DataFile("criterias.ini")));

    // The same from the button, with criteria listed.
    AddCriterion(NewCriterion(ptSocialSecurity, "6789"));
    // The criterion went into the list behind the open page, so the rows are filled from the list
    // again before they are counted.
    page->RefreshCriteriaList();
    answers.Then(qvtest::AnswerEditor(ptCustom, "NEVER STORED", "", false));
    page->btnAddClick();
    EXPECT_EQ(page->lvCriterias->topLevelItemCount(), 1);
    EXPECT_EQ(GetCriteriaList().size(), 1u);
    EXPECT_EQ(CriteriaFile(), CriteriaFileBytes({{1, "6789", "", true}}));
}

TEST_F(CriteriaPageTest, AddEditDeleteSaveTheCriteria)
{
    AddCriterion(NewCriterion(ptCreditCard, "1234", "card"));
    qvtest::ModalAnswerer answers;
    TfrmStartScan *page = Open(answers);

    answers.Then(qvtest::AnswerEditor(ptSocialSecurity, "6789", "ssn"));
    page->btnAddClick();
    ASSERT_EQ(page->lvCriterias->topLevelItemCount(), 2);
    EXPECT_EQ(Row(page, 1), (QStringList{"Last 4 digits of social security", "6789", "ssn", "on"}));
    // The file follows the order of the list, not of the type numbers: the new criterion, type 1,
    // comes after the older one of type 2.
    EXPECT_EQ(CriteriaFile(), CriteriaFileBytes({{2, "1234", "card", true}, {1, "6789", "ssn", true}}));

    // Edit refills only its row; the record and the file follow.
    Select(page, 0);
    answers.Then(qvtest::AnswerEditor(ptCustom, "home address", "street"));
    page->btnEditClick();
    EXPECT_EQ(Row(page, 0), (QStringList{"Other", "HOME ADDRESS", "street", "on"}));
    // The edited record keeps its place: the first entry turns from type 2 into type 0 and the
    // second stays as it was.
    EXPECT_EQ(CriteriaFile(),
              CriteriaFileBytes({{0, "HOME ADDRESS", "street", true}, {1, "6789", "ssn", true}}));

    // Edit cancelled: nothing changes.
    answers.Then(qvtest::AnswerEditor(ptCreditCard, "9999", "", false));
    // Relies on the selection outliving the first Edit, as row 0 is not selected again before this
    // press.
    page->btnEditClick();
    EXPECT_EQ(Row(page, 0), (QStringList{"Other", "HOME ADDRESS", "street", "on"}));
    EXPECT_EQ(GetCriteriaList()[0]->text(), "HOME ADDRESS");

    // Delete asks; No keeps the criterion, Yes removes it.
    Select(page, 1);
    answers.Message(false);
    page->btnDeleteClick();
    EXPECT_EQ(page->lvCriterias->topLevelItemCount(), 2);
    answers.Message(true);
    page->btnDeleteClick();
    // Texts gathers the messages of the whole test in order, so the question answered with No and
    // the one answered with Yes are both here. The editors answered before them add nothing to it.
    EXPECT_EQ(answers.Texts, (QStringList{kWantDelete, kWantDelete}));
    ASSERT_EQ(page->lvCriterias->topLevelItemCount(), 1);
    EXPECT_EQ(Row(page, 0)[1], "HOME ADDRESS");
    EXPECT_EQ(CriteriaFile(), CriteriaFileBytes({{0, "HOME ADDRESS", "street", true}}));

    // Deleting the last criterion leaves no file.
    Select(page, 0);
    answers.Message(true);
    page->btnDeleteClick();
    EXPECT_EQ(page->lvCriterias->topLevelItemCount(), 0);
    EXPECT_FALSE(QFile::exists(DataFile("criterias.ini")));
    EXPECT_TRUE(answers.Unexpected.isEmpty());
}

// A data folder that cannot be written: every change says that it failed and why, and the rows
// show what the criteria file holds.
TEST_F(CriteriaPageTest, ChangesThatCannotBeSavedAreSaidAndNotShown)
{
    // A failure message is this sentence, a line break and the reason. The checks use startsWith,
    // so more text may follow the reason.
    const QString fail = QStringLiteral("Unfortunately, the operation was not completed successfully\n");
    // A plain file in the place of a folder stops every account, while a folder merely marked
    // read-only would not stop a test run with administrator rights.
    Make("plain", "x");
    SetUserDataFolder(root + "/plain/data"); // below a plain file: no folder can be made
    // Built while the unwritable folder is set, since the message has to name the criteria file
    // there; the same text then serves for each failure below.
    const QString reason = "cannot lock " + CriteriaFileName() + ": the folder cannot be written";

    // A new user opens the page: the empty list cannot be saved either, so before the editor
    // opens the user hears why nothing can be added.
    qvtest::ModalAnswerer answers;
    // Only a message is queued and no answer for an editor, because Add stops once the save has
    // failed.
    answers.Message();
    TfrmStartScan *page = Open(answers);
    ASSERT_EQ(answers.Texts.size(), 1);
    EXPECT_TRUE(answers.Texts[0].startsWith(fail + reason)) << answers.Texts[0].toStdString();
    EXPECT_EQ(page->lvCriterias->topLevelItemCount(), 0);

    // The folder goes while the editor is open: the criterion typed is not listed.
    SetUserDataFolder(root + "/data");
    // Emptied before each step, so that the count of 1 below speaks of this step's message alone.
    answers.Texts.clear();
    answers
        .Then([&](QWidget *editor) {
            // Add saves the list before it opens its editor, so the folder must be good until
            // then. Changing it from inside the answer lets that first save pass and makes only
            // the one after OK fail.
            SetUserDataFolder(root + "/plain/data");
            qvtest::AnswerEditor(ptCreditCard, "4242", "card")(editor);
        })
        .Message();
    page->btnAddClick();
    ASSERT_EQ(answers.Texts.size(), 1);
    EXPECT_TRUE(answers.Texts[0].startsWith(fail + reason)) << answers.Texts[0].toStdString();
    EXPECT_EQ(page->lvCriterias->topLevelItemCount(), 0);
    // The criterion has to leave the list in memory too; if it stayed, a later save that succeeds
    // would write what the user was told had failed.
    EXPECT_TRUE(GetCriteriaList().empty());

    // A stored criterion can be neither edited nor deleted there; its row stays as stored.
    SetUserDataFolder(root + "/data");
    AddCriterion(NewCriterion(ptCreditCard, "1234", "card"));
    page->RefreshCriteriaList();
    SetUserDataFolder(root + "/plain/data");
    // Both handlers have the same signature, so one loop checks them alike. The single message
    // must be the failure itself: neither the editor nor the question about deleting may come up
    // first.
    for (void (TfrmStartScan::*press)() : {&TfrmStartScan::btnEditClick, &TfrmStartScan::btnDeleteClick}) {
        Select(page, 0);
        answers.Texts.clear();
        answers.Message();
        (page->*press)();
        ASSERT_EQ(answers.Texts.size(), 1);
        EXPECT_TRUE(answers.Texts[0].startsWith(fail + reason)) << answers.Texts[0].toStdString();
        ASSERT_EQ(page->lvCriterias->topLevelItemCount(), 1);
        EXPECT_EQ(Row(page, 0), (QStringList{"Last 4 digits of credit card", "1234", "card", "on"}));
    }
    EXPECT_TRUE(answers.Unexpected.isEmpty());
    // The good folder is set again before its file is read; neither failed press may have changed
    // what was stored there.
    SetUserDataFolder(root + "/data");
    EXPECT_EQ(CriteriaFile(), CriteriaFileBytes({{2, "1234", "card", true}}));
}

TEST_F(CriteriaPageTest, ADoubleClickOnASelectedRowEdits)
{
    AddCriterion(NewCriterion(ptCreditCard, "1234"));
    qvtest::ModalAnswerer answers;
    TfrmStartScan *page = Open(answers);
    Select(page, 0);
    // If the double click opened nothing, this answer would stay queued, and that is what the
    // Pending check below reports.
    answers.Then(qvtest::AnswerEditor(ptCreditCard, "4321"));
    QTreeWidget *list = page->lvCriterias;
    // visualItemRect is in the coordinates of the viewport, so the mouse events go to the viewport
    // and not to the tree widget around it.
    const QRect rect = list->visualItemRect(list->topLevelItem(0));
    // A double click as the mouse makes it: a click, the second press, its release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    EXPECT_FALSE(answers.Pending()) << "the editor did not open";
    EXPECT_EQ(Row(page, 0)[1], "4321");
}

TEST_F(CriteriaPageTest, UncheckedRowsReachTheFileOnlyAtTheNextSave)
{
    AddCriterion(NewCriterion(ptCreditCard, "1234"));
    AddCriterion(NewCriterion(ptSocialSecurity, "6789"));
    const QByteArray allOn = CriteriaFileBytes({{2, "1234", "", true}, {1, "6789", "", true}});
    qvtest::ModalAnswerer answers;
    TfrmStartScan *page = Open(answers);
    for (int i = 0; i < 2; ++i)
        page->lvCriterias->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    // Only in the rows so far.
    EXPECT_TRUE(GetCriteriaList()[0]->Enabled);

    answers.Message();
    page->btnScanClick();
    EXPECT_EQ(answers.Texts, QStringList{kAddCriterias});
    EXPECT_EQ(frmMain()->ActivePanel(), frmMain()->pnlPrivacyStartScan) << "the page stays";
    EXPECT_FALSE(ScanRunning());
    // The press took the check marks from the rows into the list although no scan began. Until the
    // next save the list says off while the file still says on.
    EXPECT_FALSE(GetCriteriaList()[0]->Enabled);
    EXPECT_FALSE(GetCriteriaList()[1]->Enabled);
    EXPECT_EQ(CriteriaFile(), allOn) << "Scan without a scan saves nothing";

    // The next button press saves them (Add, even when its editor is cancelled).
    answers.Then(qvtest::AnswerEditor(ptCreditCard, "0000", "", false));
    page->btnAddClick();
    // Add saves before its editor opens, so Cancel in the editor does not hold the new check marks
    // back from the file.
    EXPECT_EQ(CriteriaFile(), CriteriaFileBytes({{2, "1234", "", false}, {1, "6789", "", false}}));
    EXPECT_TRUE(answers.Unexpected.isEmpty());
}

TEST_F(CriteriaPageTest, ScanWithAnEmptyListInformsThenAdds)
{
    qvtest::ModalAnswerer answers;
    // Cancels the editor that comes up with an empty page, so the list is still empty when Scan is
    // pressed.
    answers.Then(qvtest::AnswerEditor(ptCreditCard, "1234", "", false));
    TfrmStartScan *page = Open(answers);
    ASSERT_EQ(page->lvCriterias->topLevelItemCount(), 0);
    // One press brings two windows, the message and then the editor, and the answers are used in
    // the order in which they were queued.
    answers.Message().Then(qvtest::AnswerEditor(ptCreditCard, "1234"));
    page->btnScanClick();
    EXPECT_EQ(answers.Texts, QStringList{kAddCriterias});
    EXPECT_FALSE(answers.Pending()) << "the editor did not open after the message";
    EXPECT_EQ(page->lvCriterias->topLevelItemCount(), 1);
    // The criterion just added does not set off the scan; that takes another press of Scan.
    EXPECT_FALSE(ScanRunning());
}

TEST_F(CriteriaPageTest, ScanSavesAndShowsTheResultsOfTheEnabledCriteria)
{
    // Each file matches one of the two criteria, so the result shows which were used: both enabled
    // would give two rows, and with 5678 unchecked only card.txt remains.
    Make("t/card.txt", qvtest::CardLine("1234"));
    Make("t/other.txt", qvtest::CardLine("5678"));
    AddCriterion(NewCriterion(ptCreditCard, "1234"));
    AddCriterion(NewCriterion(ptCreditCard, "5678"));
    qvtest::ModalAnswerer answers;
    TfrmStartScan *page = Open(answers);
    // Keeps the scan to the two files made above, so the one row expected does not depend on what
    // else is on the disk.
    page->ScanOptions.Roots = QList<TScanRoot>{{root + "/t", true}};
    page->lvCriterias->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    page->btnScanClick();
    EXPECT_EQ(frmMain()->ActivePanel(), frmMain()->pnlPrivacyScan);
    // Unlike a press that starts no scan, this one saves, and the unchecked row is already in the
    // file before the scan's end is awaited.
    EXPECT_EQ(CriteriaFile(), CriteriaFileBytes({{2, "1234", "", true}, {2, "5678", "", false}}));
    // The scan goes on after btnScanClick has returned, so the rows are counted only once it has
    // ended.
    ASSERT_TRUE(WaitForScanEnd());
    TfrmScanAndResult *results = frmScanAndResult();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->parentWidget(), frmMain()->pnlPrivacyScan);
    ASSERT_EQ(results->RowCount(), 1);
    EXPECT_EQ(results->lvList->topLevelItem(0)->text(3), root + "/t/card.txt");
    EXPECT_TRUE(answers.Unexpected.isEmpty());
}

} // namespace
