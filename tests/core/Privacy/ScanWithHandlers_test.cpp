// Whole scans with the registered format handlers and the matcher, over the default folders
// and over folders of the test's choosing.

#include "ScanRecorder.h"
#include "TestSupport.h"

#include "core/Common/LangText.h"
#include "core/Privacy/CriteriaFile.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/IgnoreList.h"
#include "core/Privacy/ScanThread.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Scans files written for each test with the real format handlers and matcher, and compares the
// locations found. A test passes its roots and criteria in the options, built with this helper, or
// leaves one of them unset to exercise the default folders or the saved criteria. Findings come in
// scan order, so tests that expect several files sort them before comparing.
TPrivacySearchItem Item(TPrivacySearchItemType type, const QString &text)
{
    TPrivacySearchItem item;
    item.ItemType = type;
    item.setText(text);
    item.Enabled = true;
    return item;
}

using ScanWithHandlersTest = qvtest::RealScanTest;

TEST_F(ScanWithHandlersTest, PlainTextFilesByExtensionAndSize)
{
    const QByteArray card = "paid with 4111 1111 1111 1234.\r\n";
    Make("t/a.txt", card);
    Make("t/b.log", card);
    Make("t/c.ini", "[x]\nCard=4111-1111-1111-1234\n");
    Make("t/CAPS.TXT", card);
    Make("t/d.txt.gz", card);
    Make("t/noext", card);
    QByteArray exact = card + QByteArray(1048576 - card.size(), ' ');
    Make("t/exact.txt", exact);
    Make("t/big.txt", exact + "x");
    TPrivacyScanOptions o;
    o.Roots = QList<TScanRoot>{{root + "/t", true}};
    o.SearchItems = TSearchItems{Item(ptCreditCard, "1234")};
    RunScan(o);
    QStringList found = FoundLocations();
    found.sort();
    // Files of any size are read: the one over 1 MiB too.
    EXPECT_EQ(found, (QStringList{root + "/t/CAPS.TXT", root + "/t/a.txt", root + "/t/b.log",
                                  root + "/t/big.txt", root + "/t/c.ini", root + "/t/exact.txt"}));
    // A ".gz" has a handler now: text that is not gzip data fails with the reason.
    EXPECT_EQ(LastScanFileCount(), 7);
    EXPECT_TRUE(Of(drSkipped).empty());
    ASSERT_EQ(Of(drFailed).size(), 1);
    EXPECT_EQ(Of(drFailed)[0].path, root + "/t/d.txt.gz");
    EXPECT_EQ(Of(drFailed)[0].reason, "Not a compressed file of this kind");
    for (const auto &r : Of(drFound)) {
        EXPECT_EQ(r.item->Value(), "1234");
        EXPECT_EQ(r.item->ItemType(), ptCreditCard);
        EXPECT_EQ(r.item->LocationReal(), r.item->Location());
    }
}

TEST_F(ScanWithHandlersTest, AnIgnoredFindingStaysAwayTheSameNumberElsewhereDoesNot)
{
    Make("t/a.txt", "ssn 123-45-6789\n");
    // Other separators, but the same criterion matches, so the location is what sets this finding
    // apart from the ignored one.
    Make("t/b.txt", "ssn 123 45 6789\n");
    TPrivacyScanOptions o;
    o.Roots = QList<TScanRoot>{{root + "/t", true}};
    o.SearchItems = TSearchItems{Item(ptSocialSecurity, "6789")};
    RunScan(o);
    ASSERT_EQ(Of(drFound).size(), 2);
    for (const auto &r : Of(drFound))
        if (r.item->Location().endsWith("/a.txt"))
            AddToIgnoreList(*r.item);
    ForgetIgnoreList(); // a later run reads it from the file
    reports.clear();
    RunScan(o);
    EXPECT_EQ(FoundLocations(), QStringList{root + "/t/b.txt"});
}

// The default folders, redirected into the test's folder: the data folder inside Documents is
// never walked.
TEST_F(ScanWithHandlersTest, DefaultRootsNeverReportTheDataFolder)
{
    // The default roots are worked out from the environment, so the variables must point into the
    // test's folder before the scan starts.
    qvtest::EnvGuard home("HOME", root.toUtf8());
    qvtest::EnvGuard config("XDG_CONFIG_HOME", (root + "/.config").toUtf8());
    qvtest::EnvGuard dataHome("XDG_DATA_HOME", (root + "/.local/share").toUtf8());
    // Only Documents is named here; Desktop and Downloads are expected under the home folder all
    // the same.
    qvtest::WriteFile(root + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    const QByteArray secret = "QVZXSECRET here\n"; // a custom text no real file holds
    Make("Documents/mine.txt", secret);
    Make("Documents/Quorvane/notes.txt", secret);
    Make("Desktop/desk.log", secret);
    Make("Downloads/sub/down.ini", secret);
    Make(".local/share/app/x.txt", secret);
    Make(".local/share/Trash/files/old.txt", secret);
    // Replaces the data folder chosen by the fixture with one inside a default root. TearDown puts
    // back the folder saved before both.
    SetUserDataFolder(root + "/Documents/Quorvane");
    TPrivacyScanOptions o;
    o.SearchItems = TSearchItems{Item(ptCustom, "QVZXSECRET")};
    RunScan(o);
    QStringList found;
    // Only findings inside the test's folder are compared, so a default root elsewhere on the
    // machine cannot upset the result.
    for (const QString &l : FoundLocations())
        if (l.startsWith(root))
            found.append(l);
    found.sort();
    // The trash lies inside ~/.local/share and is a root of its own: it is walked twice.
    EXPECT_EQ(found, (QStringList{root + "/.local/share/Trash/files/old.txt",
                                  root + "/.local/share/Trash/files/old.txt",
                                  root + "/.local/share/app/x.txt", root + "/Desktop/desk.log",
                                  root + "/Documents/mine.txt", root + "/Downloads/sub/down.ini"}));
    EXPECT_EQ(reports.last().status, drFinished);
    EXPECT_EQ(reports.last().percent, 100);
}

TEST_F(ScanWithHandlersTest, SavedCriteriaAreTheDefault)
{
    // Drops criteria held in memory from before, so that only the two added here can take part.
    ForgetCriteriaList();
    AddCriterion(std::make_unique<TPrivacySearchItem>(Item(ptCustom, "QVZXSAVED")));
    auto disabled = std::make_unique<TPrivacySearchItem>(Item(ptCustom, "QVZXOFF1"));
    disabled->Enabled = false;
    AddCriterion(std::move(disabled));
    // Both texts are in the file, so a single finding shows that the disabled criterion was left
    // out.
    Make("t/a.txt", "QVZXSAVED and QVZXOFF1\n");
    TPrivacyScanOptions o;
    o.Roots = QList<TScanRoot>{{root + "/t", true}};
    // SearchItems stays unset, which makes the scan use the saved list.
    RunScan(o);
    ASSERT_EQ(Of(drFound).size(), 1);
    EXPECT_EQ(Of(drFound).first().item->Value(), "QVZXSAVED");
    // The list outlives the test object; left in memory, it would serve a later scan that sets no
    // criteria.
    ForgetCriteriaList();
}

} // namespace
