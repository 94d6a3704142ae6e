// Mail stores in a whole scan: Thunderbird's mbox folders (a file without an extension beside
// its NAME.msf index) and maildir folders (cur, new, tmp), with the walk's rules on links.

#include "ScanRecorder.h"

#include "core/Privacy/FileWalker.h"
#include "core/Privacy/ScanThread.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;

namespace {

const QByteArray kCardMail = "From: bank@example.com\nSubject: statement\n\ncard 4111 1111 1111 1234\n";

class MailStoreScanTest : public qvtest::RealScanTest {
protected:
    QStringList ScanFound(const QString &folder)
    {
        TPrivacySearchItem item;
        item.ItemType = ptCreditCard;
        item.setText("1234");
        item.Enabled = true;
        TPrivacyScanOptions options;
        options.SearchItems = TSearchItems{item};
        options.Roots = QList<TScanRoot>{{folder, true}};
        RunScan(options);
        QStringList found = FoundLocations();
        found.replaceInStrings(folder + "/", "");
        found.sort();
        return found;
    }
};

TEST_F(MailStoreScanTest, MboxBesideAnIndexAndMaildirMessagesAreRead)
{
    const QString tb = "scan/profile/Mail/Local Folders/";
    Make(tb + "Inbox", "From - Mon Jan 1 00:00:00 2024\nSubject: hi\n\nhello\n\nFrom - Mon\n" + kCardMail);
    Make(tb + "Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    // Without its index an extension-less file is no mail folder.
    Make(tb + "Trash", "From - Mon\n" + kCardMail);
    // An index beside a folder: the folder is walked as any folder.
    Make(tb + "Sent.msf", "");
    Make(tb + "Sent/kept.txt", "card 4111 1111 1111 1234\n");
    // A maildir: messages in cur and new, whatever their names; tmp is never read as mail.
    Make("scan/Maildir/cur/1700000000.M1P2.host:2,S", kCardMail);
    Make("scan/Maildir/new/1700000001.M3P4.host.example.com", kCardMail);
    Make("scan/Maildir/tmp/1700000002.M5P6.host", kCardMail);
    // Without tmp beside them, cur and new are ordinary folders.
    Make("scan/NotMaildir/cur/1700000000.M1P2.host", kCardMail);
    Make("scan/NotMaildir/new/x", kCardMail);

    EXPECT_EQ(ScanFound(root + "/scan"),
              QStringList({"Maildir/cur/1700000000.M1P2.host:2,S", "Maildir/new/1700000001.M3P4.host.example.com",
                           "profile/Mail/Local Folders/Inbox/2", "profile/Mail/Local Folders/Sent/kept.txt"}));
    EXPECT_TRUE(Of(drFailed).isEmpty());
}

TEST_F(MailStoreScanTest, AMaildirCurThatIsALinkIsNotFollowed)
{
    Make("elsewhere/1700000000.M1P2.host", kCardMail);
    Make("scan/Maildir/new/1700000001.M1P2.host", kCardMail);
    QDir().mkpath(root + "/scan/Maildir/tmp");
    ASSERT_EQ(::symlink((root + "/elsewhere").toUtf8().constData(), (root + "/scan/Maildir/cur").toUtf8().constData()),
              0);
    // With cur only a link, the folder is no maildir: new holds a file no handler takes.
    EXPECT_EQ(ScanFound(root + "/scan"), QStringList());
    EXPECT_TRUE(Of(drFailed).isEmpty());
}

TEST_F(MailStoreScanTest, AFileNamedOnItsOwnGetsTheSameHandler)
{
    Make("tb/Inbox", "From - Mon\n" + kCardMail);
    Make("tb/Inbox.msf", "");
    Make("tb/Drafts", "From - Mon\n" + kCardMail);
    Make("md/cur/1700000000.M1P2.host:2,S", kCardMail);
    QDir().mkpath(root + "/md/new");
    QDir().mkpath(root + "/md/tmp");
    QString ext;
    EXPECT_TRUE(HandlerForFile(root + "/tb/Inbox", &ext));
    EXPECT_EQ(ext, ".mbox");
    EXPECT_FALSE(HandlerForFile(root + "/tb/Drafts"));
    EXPECT_TRUE(HandlerForFile(root + "/md/cur/1700000000.M1P2.host:2,S", &ext));
    EXPECT_EQ(ext, ".eml");
    // A root that is the folder file itself: its messages are located below its path.
    EXPECT_EQ(ScanFound(root + "/tb/Inbox"), QStringList({"1"}));
}

} // namespace
