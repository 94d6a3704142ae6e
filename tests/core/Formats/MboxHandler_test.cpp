// mbox folders: the splitter that cuts a folder into messages as it reads, and the handler that
// hands each message to the mail handler, numbered from 1, with its attachments located inside
// it; long messages, folders that are not mbox and the budget.

#include "FormatTestSupport.h"

#include "core/Formats/FormatHandlers.h"
#include "core/Formats/MboxHandler.h"
#include "core/Formats/MboxSplitter.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/ScanBudget.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The messages of an mbox, each as "bytes" or "bytes|cut" when it was cut at max.
QStringList Split(const QByteArray &mbox, qint64 max = 1 << 20)
{
    QBuffer buf;
    buf.setData(mbox);
    buf.open(QIODevice::ReadOnly);
    // The splitter reads from buf as it goes, so buf must stay open and outlive it; m is reused
    // for each message, and its text is copied out before the next call refills it.
    TMboxSplitter splitter(buf, max);
    TMboxMessage m;
    QStringList out;
    while (splitter.Next(m))
        out << QString::fromLatin1(m.Bytes) + (m.Truncated ? "|cut" : "");
    return out;
}

// Expected messages leave out the separator line itself but keep every byte after it, blank lines
// and CR LF included. In the last case the limit is 10: "0123456789abc\n" is kept as "0123456789"
// and marked as cut, the rest of that message is skipped, and the next one still comes out whole
// as "ok\n".
TEST(MboxSplitter, CutsAtEveryLineThatBeginsWithFrom)
{
    struct Case {
        const char *name;
        QByteArray mbox;
        QStringList messages;
        qint64 max = 1 << 20;
    } const cases[] = {
        {"empty", "", {}},
        {"blank lines only", "\n\r\n  \n", {}},
        {"two", "From a@b Mon Jan 1 00:00:00 2024\nA: 1\n\nbody\n\nFrom c Tue\nB: 2\n\nx\n",
         {"A: 1\n\nbody\n\n", "B: 2\n\nx\n"}},
        {"blank lines first", "\n\nFrom - Mon\nA: 1\n", {"A: 1\n"}},
        {"CR LF", "From x\r\nA: 1\r\n\r\nFrom y\r\nB: 2\r\n", {"A: 1\r\n\r\n", "B: 2\r\n"}},
        {"quoted and inner From stay in the message", "From x\nA: 1\n\n>From here\nsaid From x\n",
         {"A: 1\n\n>From here\nsaid From x\n"}},
        {"From without a space is text", "From x\nA: 1\n\nFromage\n", {"A: 1\n\nFromage\n"}},
        {"separator at the very end", "From x\nA: 1\nFrom ", {"A: 1\n", ""}},
        {"no line break at the end", "From x\nA: 1", {"A: 1"}},
        {"cut at the limit", "From x\n0123456789abc\nFrom y\nok\n", {"0123456789|cut", "ok\n"}, 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Split(c.mbox, c.max), c.messages) << c.name;
}

TEST(MboxSplitter, ASeparatorAcrossTheReadBlocksIsFound)
{
    // The block read is 64 KiB; separators are put at every offset around its end.
    for (int shift = -6; shift <= 1; ++shift) {
        // The separator line "From a\n" takes 7 bytes, so first is 65536 + shift bytes long and
        // "From b" starts at that offset. With shift -4 to -1 the five bytes "From " straddle the
        // block end, with 0 they open the second block, and with 1 the line break before them is
        // that block's first byte.
        const QByteArray first = "From a\n" + QByteArray(65536 - 7 + shift - 1, 'x') + "\n";
        const QStringList got = Split(first + "From b\nsecond\n");
        ASSERT_EQ(got.size(), 2) << shift;
        EXPECT_EQ(got[1], "second\n") << shift;
        // Only the 7 bytes of the separator line are missing from the message; a byte lost or
        // doubled at the block end would show here.
        EXPECT_EQ(got[0].size(), first.size() - 7) << shift;
    }
}

// The first line that is not blank must be a separator. The later line starting with "From " does
// not make up for it, and the error comes from the first Next, not from the constructor.
TEST(MboxSplitter, AFileThatIsNoMboxThrows)
{
    QBuffer buf;
    buf.setData("Subject: a lone mail\n\nFrom here on text\n");
    buf.open(QIODevice::ReadOnly);
    TMboxSplitter splitter(buf, 1000);
    TMboxMessage m;
    EXPECT_THROW(splitter.Next(m), EDocumentError);
}

class MboxHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterExtensions({".eml"}, std::make_shared<TMailHandler>());
        RegisterExtensions({".txt"}, std::make_shared<TPlainTextHandler>());
    }
    // Nothing is read from disk: the path only names the folder in the reports, while the bytes
    // come from buf. A small max lets a test reach the length limit with little data.
    QStringList Scan(const QByteArray &mbox, qint64 max = kMaxMboxMessageBytes)
    {
        TMboxHandler handler(max);
        qvtest::HandlerRecorder rec;
        QBuffer buf;
        buf.setData(mbox);
        buf.open(QIODevice::ReadOnly);
        handler.CheckFile(".mbox", "/tb/Inbox", {}, &buf, qvtest::CardEndingIn("1234"),
                          [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &cancel,
                              int, const QString &reason) {
                              // The report and its reason are appended together, so reasons[i]
                              // belongs to the i-th report. The list is not cleared here, which is
                              // why the tests that index it scan once.
                              rec.reports.push_back({s, p, item});
                              reasons << reason;
                              cancel = p == cancelAt;
                          });
        return rec.summary();
    }
    // Built before SetUp runs, so the handlers registered there go into this test's own table.
    TScopedHandlerTable table;
    QStringList reasons;
    QString cancelAt;
};

// The first message has no card, the second has one only in its attachment, the third has one in
// its body, next to a quoted ">From" line that must not start a fourth.
const QByteArray kMbox = "From MAILER-DAEMON Mon Jan  1 00:00:00 2024\n"
                         "Subject: one\n\nnothing here\n\n"
                         "From MAILER-DAEMON Mon Jan  1 00:00:01 2024\n"
                         "Subject: two\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                         "--b\nContent-Type: text/plain\n\nsee the file\n"
                         "--b\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"card.txt\"\n\n"
                         "4111 1111 1111 1234\n--b--\n\n"
                         "From MAILER-DAEMON Mon Jan  1 00:00:02 2024\n"
                         "Subject: three\n\ncard 4111 1111 1111 1234\n>From the bank\n";

TEST_F(MboxHandlerTest, EachMessageIsAMailNumberedFromOne)
{
    // Each message path is announced twice: first by the mbox handler, then by the mail handler
    // that receives the message.
    EXPECT_EQ(Scan(kMbox), QStringList({"scanning:/tb/Inbox", "scanning:/tb/Inbox/1", "scanning:/tb/Inbox/1",
                                        "scanning:/tb/Inbox/2", "scanning:/tb/Inbox/2",
                                        "scanning:/tb/Inbox/2/card.txt", "found:/tb/Inbox/2/card.txt",
                                        "scanning:/tb/Inbox/3", "scanning:/tb/Inbox/3", "found:/tb/Inbox/3"}));
}

TEST_F(MboxHandlerTest, ACancelStopsBeforeTheMessage)
{
    // The cancel is set at the first report for message 2, so the mail handler never announces it
    // a second time and message 3 is not reached.
    cancelAt = "/tb/Inbox/2";
    EXPECT_EQ(Scan(kMbox), QStringList({"scanning:/tb/Inbox", "scanning:/tb/Inbox/1", "scanning:/tb/Inbox/1",
                                        "scanning:/tb/Inbox/2"}));
}

TEST_F(MboxHandlerTest, ALongMessageFailsAloneAndTheFolderGoesOn)
{
    // The first message is 15 + 300 + 1 = 316 bytes, over the limit of 200; the second, 41 bytes,
    // is well below it.
    const QByteArray mbox = "From a\nSubject: long\n\n" + QByteArray(300, 'x') +
                            "\nFrom b\nSubject: short\n\ncard 4111 1111 1111 1234\n";
    EXPECT_EQ(Scan(mbox, 200), QStringList({"scanning:/tb/Inbox", "scanning:/tb/Inbox/1", "failed:/tb/Inbox/1",
                                            "scanning:/tb/Inbox/2", "scanning:/tb/Inbox/2", "found:/tb/Inbox/2"}));
    EXPECT_EQ(reasons[2], "Message is longer than 200 bytes");
}

TEST_F(MboxHandlerTest, AHeaderOfMegabytesWithoutABlankLineEndsTheMessage)
{
    const QByteArray mbox = "From a\nX-Long: " + QByteArray(10 * 1024 * 1024, 'h') +
                            "\nFrom b\nSubject: short\n\ncard 4111 1111 1111 1234\n";
    const QStringList got = Scan(mbox);
    EXPECT_TRUE(got.contains("found:/tb/Inbox/2")) << got.join("\n").toStdString();
    // Both filters match substrings, so equal counts mean that no failure lies outside message 1.
    // The check holds whether or not that message itself fails.
    EXPECT_EQ(got.filter("failed:/tb/Inbox").size(), got.filter("failed:/tb/Inbox/1").size());
}

TEST_F(MboxHandlerTest, AFileThatIsNoMboxFailsOnce)
{
    EXPECT_EQ(Scan("Subject: x\n\ncard 4111 1111 1111 1234\n"),
              QStringList({"scanning:/tb/Inbox", "failed:/tb/Inbox"}));
    EXPECT_TRUE(reasons[1].startsWith("Not an mbox file")) << reasons[1].toStdString();
}

TEST_F(MboxHandlerTest, MessagesCountAgainstTheEntriesOfTheBudget)
{
    TScanLimits limits;
    limits.MaxEntries = 50;
    // The limits apply while this object lives, so it must be in place before Scan starts.
    const TScopedScanLimits scoped(limits);
    QByteArray mbox;
    for (int i = 0; i < 200; ++i)
        mbox += "From x\nSubject: " + QByteArray::number(i) + "\n\nhello\n";
    const QStringList got = Scan(mbox);
    EXPECT_EQ(got.filter("failed:").size(), 1);
    // Running out of entries is a failure of the folder, not of the message that was next; with 50
    // entries, message 51 is not even announced.
    EXPECT_EQ(got.last(), "failed:/tb/Inbox");
    EXPECT_TRUE(reasons.last().size() > 0);
    EXPECT_FALSE(got.contains("scanning:/tb/Inbox/51"));
}

} // namespace
