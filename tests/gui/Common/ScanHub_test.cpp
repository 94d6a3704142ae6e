// The ID-protection hub: it always ends on the criteria page, keeps its forms, and says when the
// results may be left without a question.
#include "../Privacy/PrivacyGuiTest.h"

#include "gui/Common/ScanHub.h"
#include "gui/Privacy/CriteriaPage.h"
#include "gui/Privacy/ResultsPage.h"
#include "gui/Framework/ImageButton.h"

#include <QLabel>
#include <QTreeWidget>

using namespace qv;

// A main window as far as the results page needs one: its home page.
class FakeMainWindow : public QWidget {
    Q_OBJECT
public:
    // Counts the calls, so a test can tell one return to the home page from two. ShowHomePage is a
    // slot of a Q_OBJECT class and can thus be called by name; the .moc file included at the end
    // supplies the code this needs.
    int homeShown = 0;
public Q_SLOTS:
    void ShowHomePage() { ++homeShown; }
};

namespace {

class HubTest : public qvtest::PrivacyGuiTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the lines below use what it prepares. The criterion and
        // the file share the number 1234, so a scan of the folder t gives exactly one row.
        PrivacyGuiTest::SetUp();
        AddCriterion(qvtest::NewCriterion(ptCreditCard, "1234"));
        Make("t/a.txt", qvtest::CardLine("1234"));
    }
    // The hub on the criteria page, then a scan through Scan, to its end.
    TfrmScanAndResult *ScanFromTheCriteriaPage()
    {
        // The hub must have been shown before, because this form does not exist until then. The
        // scan is limited to the folder t of the test's own root.
        frmStartScan()->ScanOptions.Roots = QList<TScanRoot>{{root + "/t", true}};
        frmStartScan()->btnScanClick();
        EXPECT_TRUE(WaitForScanEnd());
        return frmScanAndResult();
    }
    // Checks all six panels, so a second one left visible counts as a failure too. Visibility is
    // taken relative to the hub, which makes the answer independent of whether the host window is
    // shown. ActivePanel must name the same panel as the one seen.
    static bool OnlyInFront(QWidget *panel)
    {
        TfrmMain *hub = frmMain();
        for (QWidget *p : {hub->pnlMain, hub->pnlPrivacyStartScan, hub->pnlPrivacyScan, hub->pnlVault,
                           hub->pnlPasswords, hub->pnlNotes})
            if (p->isVisibleTo(hub) != (p == panel))
                return false;
        return hub->ActivePanel() == panel;
    }
};

TEST_F(HubTest, TheFirstCallCreatesTheHubOnTheCriteriaPage)
{
    // The hub does not exist until it is first asked for, so each test has to start without one
    // left over.
    EXPECT_EQ(frmMain(), nullptr);
    ShowIDProtectionHub(host.get());
    TfrmMain *hub = frmMain();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->parentWidget(), host.get());
    EXPECT_EQ(hub->geometry(), QRect(0, 0, 740, 430));
    for (QWidget *p : {hub->pnlMain, hub->pnlPrivacyStartScan, hub->pnlPrivacyScan, hub->pnlVault,
                       hub->pnlPasswords, hub->pnlNotes})
        EXPECT_EQ(p->geometry(), QRect(0, 0, 740, 430));
    EXPECT_TRUE(OnlyInFront(hub->pnlPrivacyStartScan));
    // The form is created together with the hub, and a null pointer here would crash the lines
    // that follow.
    ASSERT_NE(frmStartScan(), nullptr);
    EXPECT_EQ(frmStartScan()->parentWidget(), hub->pnlPrivacyStartScan);
    EXPECT_EQ(frmStartScan()->lvCriterias->topLevelItemCount(), 1);
    EXPECT_EQ(frmScanAndResult(), nullptr) << "the results page is made by the first scan";
}

TEST_F(HubTest, TilesAndTheirTexts)
{
    ShowIDProtectionHub(host.get());
    TfrmMain *hub = frmMain();
    EXPECT_EQ(hub->lblMainCaption->text(), "ID Protection");
    EXPECT_TRUE(hub->lblMainDescription->text().startsWith("Use these ID Protection features"));
    EXPECT_EQ(hub->lblIDScanCaption->text(), "ID Scan");
    EXPECT_EQ(hub->lblIDScanDescription->text(),
              "Deep scan your PC for bank, credit card, and other personal information");
    EXPECT_EQ(hub->btnIDScan->Caption(), "Scan");
    EXPECT_EQ(hub->lblVaultCaption->text(), "Document Vault");
    EXPECT_EQ(hub->btnVault->Caption(), "Vault");
    EXPECT_EQ(hub->lblPasswordCaption->text(), "Password Manager");
    EXPECT_EQ(hub->btnPasswords->Caption(), "Passwords");
    EXPECT_EQ(hub->lblNotesCaption->text(), "Secure Notes");
    EXPECT_EQ(hub->lblNotesDescription->text(), "Write and save notes in a secure encrypted file");
    EXPECT_EQ(hub->btnNotes->Caption(), "Notes");
    // Top to bottom: ID Scan, Vault, Passwords, Notes.
    EXPECT_LT(hub->imgIDScanTile->y(), hub->imgVaultTile->y());
    EXPECT_LT(hub->imgVaultTile->y(), hub->imgPasswordsTile->y());
    EXPECT_LT(hub->imgPasswordsTile->y(), hub->imgNotesTile->y());
    // The tiles are checked for their order first; this line makes sure that the lowest one still
    // fits into the panel.
    EXPECT_LE(hub->imgNotesTile->geometry().bottom(), hub->pnlMain->height());
}

TEST_F(HubTest, TheProtectedFeaturesStayOutOfReach)
{
    ShowIDProtectionHub(host.get());
    TfrmMain *hub = frmMain();
    for (TImageButton *button : {hub->btnVault, hub->btnPasswords, hub->btnNotes}) {
        // A click on any of the three must leave the criteria page in front, as if nothing had
        // happened.
        button->PerformClick();
        EXPECT_TRUE(OnlyInFront(hub->pnlPrivacyStartScan)) << button->objectName().toStdString();
    }
    // Neither hiding and showing the host nor a second showing brings the tiles to the front.
    host->hide();
    host->show();
    EXPECT_TRUE(OnlyInFront(hub->pnlPrivacyStartScan));
}

TEST_F(HubTest, AHostShownOnlyLaterStillEndsOnTheCriteriaPage)
{
    // The hub is created while its host is hidden, so the show event of the host comes after the
    // choice of the page and must not undo it.
    host->hide();
    ShowIDProtectionHub(host.get());
    host->show();
    EXPECT_TRUE(OnlyInFront(frmMain()->pnlPrivacyStartScan));
}

TEST_F(HubTest, ASecondCallReturnsToTheCriteriaWithTheResultsKeptBehind)
{
    ShowIDProtectionHub(host.get());
    TfrmMain *hub = frmMain();
    // Kept to compare pointers after the second call: the hub and both forms must be the same
    // objects, not new ones with the same content.
    TfrmStartScan *criteria = frmStartScan();
    TfrmScanAndResult *results = ScanFromTheCriteriaPage();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(OnlyInFront(hub->pnlPrivacyScan));
    ASSERT_EQ(results->RowCount(), 1);

    ShowIDProtectionHub(host.get());
    EXPECT_EQ(frmMain(), hub);
    EXPECT_EQ(frmStartScan(), criteria);
    EXPECT_EQ(frmScanAndResult(), results);
    EXPECT_TRUE(OnlyInFront(hub->pnlPrivacyStartScan));
    EXPECT_EQ(results->RowCount(), 1) << "the findings stay behind";
    EXPECT_EQ(results->parentWidget(), hub->pnlPrivacyScan);
}

// CanLeaveScanResults in each state.
struct LeaveCase {
    // Becomes the name of the test, so it may hold just letters and digits and must be unique in
    // the list.
    const char *name;
    // The flags build on each other: without hub the test ignores the next three, and without scan
    // the two after it.
    bool hub;
    bool scan;           // a scan with a finding ran
    bool resultsInFront; // the results panel is in front at the end
    bool emptyResults;   // the scan found nothing
    bool expected;
};

class LeaveTest : public HubTest, public testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveTest, FalseOnlyForListedResultsInFront)
{
    // Brings the hub into the state the case describes and then asks once. Without a hub the
    // answer must be true as well, so the function has to cope with a form that was not created.
    const LeaveCase &c = GetParam();
    if (c.hub) {
        ShowIDProtectionHub(host.get());
        if (c.scan) {
            // The file has to go before the scan starts; the scan then runs to its end and finds
            // nothing.
            if (c.emptyResults)
                QFile::remove(root + "/t/a.txt");
            TfrmScanAndResult *results = ScanFromTheCriteriaPage();
            ASSERT_NE(results, nullptr);
            ASSERT_EQ(results->RowCount(), c.emptyResults ? 0 : 1);
            // Showing the hub again puts the criteria page in front while the rows stay in the
            // form behind it. Leaving is then allowed, because a second call does not lose them.
            if (!c.resultsInFront)
                ShowIDProtectionHub(host.get());
        }
    }
    EXPECT_EQ(CanLeaveScanResults(), c.expected);
}

// Of the five states just one expects false: a scan with rows whose panel is in front. Taking away
// the rows or covering the panel is each enough to turn the answer to true.
INSTANTIATE_TEST_SUITE_P(States, LeaveTest,
                         testing::Values(LeaveCase{"NoHub", false, false, false, false, true},
                                         LeaveCase{"CriteriaPage", true, false, false, false, true},
                                         LeaveCase{"ResultsWithRows", true, true, true, false, false},
                                         LeaveCase{"ResultsWithoutRows", true, true, true, true, true},
                                         LeaveCase{"CriteriaInFrontOfRows", true, true, false, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HubTest, CloseGoesHomeAskingFirstWhenRowsWouldBeLost)
{
    FakeMainWindow mainWindow;
    SetApplicationMainWindow(&mainWindow);
    ShowIDProtectionHub(host.get());
    TfrmScanAndResult *results = ScanFromTheCriteriaPage();
    ASSERT_EQ(results->RowCount(), 1);
    qvtest::ModalAnswerer answers;
    // Answers for the two questions to come, in order: the first click on Close is refused and
    // leaves the count at 0, the second is confirmed and raises it to 1.
    answers.Message(false).Message(true);
    results->btnCloseClick();
    EXPECT_EQ(mainWindow.homeShown, 0);
    results->btnCloseClick();
    EXPECT_EQ(mainWindow.homeShown, 1);
    EXPECT_EQ(answers.Texts,
              (QStringList{"Scan results are not saved when you exit this screen.  Are you sure you "
                           "wish to exit?",
                           "Scan results are not saved when you exit this screen.  Are you sure you "
                           "wish to exit?"}));
    // Without rows there is nothing to lose: home at once.
    QFile::remove(root + "/t/a.txt");
    // Back to the criteria page for a second scan, now without the file. The existing hub is used
    // again, and the new scan replaces the old row with an empty list.
    ShowIDProtectionHub(host.get());
    results = ScanFromTheCriteriaPage();
    ASSERT_EQ(results->RowCount(), 0);
    results->btnCloseClick();
    EXPECT_EQ(mainWindow.homeShown, 2);
    // Still 2 after the third click, so this close asked nothing.
    EXPECT_EQ(answers.Seen, 2);
    // The main window is a local of this test, so its registration is taken back before it is
    // destroyed.
    SetApplicationMainWindow(nullptr);
}

} // namespace

#include "ScanHub_test.moc"
