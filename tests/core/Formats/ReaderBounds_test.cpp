// What a reader builds is charged to the file's budget as it is made, a reader that runs over
// keeps what it found before, and the scan's cancel request and the file's time limit reach
// into the readers' long loops.

#include "ArchiveSamples.h"
#include "PdfWriter.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include "core/Formats/ArchiveHandler.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Formats/MboxHandler.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/ScanBudget.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qv;
using qvtest::ZipEntry;

namespace {

const QByteArray kCardLine = "card 4111 1111 1111 1111";

// "found:" and "failed:" lines of a scan of one file on disk through the handler table, with
// the reason of the last failure kept aside.
class ReaderBoundsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        RegisterExtensions({".zip"}, MakeArchiveHandler());
        RegisterExtensions({".txt"}, std::make_shared<TPlainTextHandler>());
        RegisterExtensions({".eml"}, std::make_shared<TMailHandler>());
        RegisterExtensions({".mbox"}, std::make_shared<TMboxHandler>());
        RegisterExtensions({".pdf", ".docx", ".epub", ".pptx", ".odt", ".fodt"},
                           std::make_shared<TOfficeHandler>());
    }

    QStringList Scan(const QString &name, const QByteArray &bytes)
    {
        const QString path = tmp.path() + "/" + name;
        qvtest::WriteFile(path, bytes);
        QString ext;
        const IExtensionHandlerPtr handler = GetExtensionHandler(path, &ext);
        QStringList out;
        EXPECT_TRUE(handler) << name.toStdString();
        if (!handler)
            return out;
        reason.clear();
        TSearchItems items;
        TPrivacySearchItem card;
        card.ItemType = ptCreditCard;
        card.setText(QStringLiteral("1111"));
        items.push_back(card);
        handler->CheckFile(ext, path, QString(), nullptr, items,
                           [&](TPrivacyScanStatus s, const QString &, const IPrivacyItemPtr &item, bool &, int,
                               const QString &why) {
                               if (s == drFound)
                                   out << "found:" + (item ? item->ArchiveName() : QString());
                               if (s == drFailed) {
                                   out << QStringLiteral("failed");
                                   reason = why;
                               }
                           });
        return out;
    }

    TScopedHandlerTable table;
    QTemporaryDir tmp;
    QString reason;
};

// A one-page PDF document whose content stream (deflated) is content.
QByteArray Pdf(const QByteArray &content)
{
    return qvtest::SimplePdf({content}, qvtest::PdfWriter::Table, true);
}

QByteArray Docx(const QByteArray &text)
{
    return qvtest::BuildZip({ZipEntry("[Content_Types].xml", "<Types/>"),
                             ZipEntry("word/document.xml",
                                      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                                      "wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>" +
                                          text + "</w:t></w:r></w:p></w:body></w:document>")})
        .bytes;
}

// A book whose first chapter holds the card and whose spine then names a large chapter again
// and again.
QByteArray Book(int repeats, qsizetype chapterBytes)
{
    const QByteArray container =
        "<?xml version=\"1.0\"?><container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
        "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
    QByteArray spine = "<itemref idref=\"c1\"/>";
    for (int i = 0; i < repeats; ++i)
        spine += "<itemref idref=\"big\"/>";
    const QByteArray opf =
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata/>"
        "<manifest><item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"big\" href=\"big.xhtml\" media-type=\"application/xhtml+xml\"/></manifest><spine>" +
        spine + "</spine></package>";
    const auto xhtml = [](const QByteArray &body) {
        return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
               "</head><body>" +
               body + "</body></html>";
    };
    QByteArray lines;
    while (lines.size() < chapterBytes)
        lines += "<p>Nothing to see here, only words.</p>\n";
    return qvtest::BuildZip({ZipEntry("mimetype", "application/epub+zip", false),
                             ZipEntry("META-INF/container.xml", container), ZipEntry("OEBPS/content.opf", opf),
                             ZipEntry("OEBPS/c1.xhtml", xhtml("<p>" + kCardLine + "</p>")),
                             ZipEntry("OEBPS/big.xhtml", xhtml(lines))})
        .bytes;
}

// Slides: the card on the first, a lot of text on each of the others.
QByteArray Slides(int slides, qsizetype textBytes)
{
    QList<ZipEntry> members{ZipEntry("[Content_Types].xml", "<Types/>")};
    const auto slide = [](const QByteArray &text) {
        return "<p:sld><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + text +
               "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
    };
    members.emplace_back("ppt/slides/slide1.xml", slide(kCardLine));
    for (int n = 2; n <= slides; ++n)
        members.emplace_back("ppt/slides/slide" + QByteArray::number(n) + ".xml",
                             slide(QByteArray("a ").repeated(textBytes / 2)));
    return qvtest::BuildZip(members).bytes;
}

TScanLimits Limits(qint64 bytes, qint64 milliseconds = 0, const std::atomic<bool> *cancel = nullptr)
{
    TScanLimits l;
    l.MaxInflatedBytes = bytes;
    l.MaxMilliseconds = milliseconds;
    l.Cancel = cancel;
    return l;
}

} // namespace

TEST(ScanBudgetScope, PollsSeeTheCancelRequestAndTheTimeLimit)
{
    std::atomic<bool> cancel{false};
    {
        const TScanBudgetScope budget(Limits(1 << 20, 0, &cancel));
        for (int i = 0; i < 5000; ++i)
            TScanBudgetScope::Poll(); // nothing asked: nothing happens
        EXPECT_FALSE(TScanBudgetScope::CancelRequested());
        cancel.store(true);
        EXPECT_TRUE(TScanBudgetScope::CancelRequested());
        // The next poll, of any kind, ends the file: a cancel is seen at once, not at a clock read.
        EXPECT_THROW(TScanBudgetScope::Poll(), EScanCancelled);
        EXPECT_THROW(TScanBudgetScope::ChargeMemory(1), EScanCancelled);
        EXPECT_THROW(TScanBudgetScope::ChargeEntry(), EScanCancelled);
    }
    {
        // The time limit: the clock is read every 1,024th poll, so a loop sees it within that.
        const TScanBudgetScope budget(Limits(1 << 20, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        try {
            for (int i = 0; i < 1024; ++i)
                TScanBudgetScope::Poll();
            ADD_FAILURE() << "no poll saw the time limit";
        } catch (const EScanCancelled &) {
            ADD_FAILURE() << "an overrun is no cancel";
        } catch (const EBudgetExceeded &e) {
            EXPECT_EQ(e.message(), "Reading the file took longer than 1 ms");
        }
    }
    // Without a budget (a reader used on its own) a poll does nothing.
    cancel.store(true);
    EXPECT_NO_THROW(TScanBudgetScope::Poll());
}

// Time spent waiting for the client to take reports is not the file's: the clock stops.
TEST(ScanBudgetScope, WaitingForTheClientDoesNotSpendTheTimeLimit)
{
    const TScanBudgetScope budget(Limits(1 << 20, 1000));
    const auto polls = [] {
        for (int i = 0; i < 1024; ++i)
            TScanBudgetScope::Poll();
    };
    {
        const TScanClockPause paused;
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    }
    EXPECT_NO_THROW(polls());
    std::this_thread::sleep_for(std::chrono::milliseconds(1200)); // the file's own time
    EXPECT_THROW(polls(), EBudgetExceeded);
}

TEST(ScanBudgetScope, MemoryHeldForAWhileIsGivenBack)
{
    const TScanBudgetScope budget(Limits(1000));
    {
        TChargedMemory held;
        held.Charge(600);
        EXPECT_EQ(TScanBudgetScope::MemoryLeft(), 400);
        EXPECT_EQ(TScanBudgetScope::BytesLeft(), 1000); // memory is counted apart from bytes made
        held.Release();
        EXPECT_EQ(TScanBudgetScope::MemoryLeft(), 1000);
        held.Charge(900);
    } // the holder's end gives it back too
    EXPECT_EQ(TScanBudgetScope::MemoryLeft(), 1000);
    TScanBudgetScope::ChargeMemory(700); // kept: never given back
    try {
        TScanBudgetScope::ChargeMemory(400);
        ADD_FAILURE() << "a charge beyond the bound went through";
    } catch (const EBudgetExceeded &e) {
        EXPECT_EQ(e.message(), "Reading the file takes more memory than its bound of 0 MB");
    }
    // Once over, nothing given back makes room again, for memory or bytes.
    TScanBudgetScope::ReleaseMemory(700);
    EXPECT_EQ(TScanBudgetScope::MemoryLeft(), 0);
    EXPECT_EQ(TScanBudgetScope::BytesLeft(), 0);
}

// The memory bound is its own, 512 MiB by default, and never above the bytes' bound.
TEST(ScanBudgetScope, TheMemoryBoundIsItsOwnAndNeverAboveTheBytesBound)
{
    {
        const TScanBudgetScope budget{TScanLimits{}};
        EXPECT_EQ(TScanBudgetScope::MemoryLeft(), qint64(512) << 20);
        EXPECT_EQ(TScanBudgetScope::BytesLeft(), qint64(1) << 30);
    }
    TScanLimits small;
    small.MaxInflatedBytes = 1 << 20;
    const TScanBudgetScope budget(small);
    EXPECT_EQ(TScanBudgetScope::MemoryLeft(), 1 << 20);
}

// A scan cancelled before a file's readers get far: whatever the format, the file ends without a
// failed report and without reading on to the card.
TEST_F(ReaderBoundsTest, ACancelledScanEndsEveryReaderWithoutAFailure)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    } const cases[] = {
        {"t.txt", "some words\n" + kCardLine + "\n"},
        {"z.zip", qvtest::Zip({{"a.txt", kCardLine}, {"b.txt", kCardLine}})},
        {"d.pdf", Pdf("BT /F1 12 Tf 72 712 Td (" + kCardLine + ") Tj ET")},
        {"d.docx", Docx(kCardLine)},
        {"m.mbox", "From a@b Mon Jan  1 00:00:00 2024\nSubject: x\n\n" + kCardLine + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same files without a cancel: the card is found, nothing fails.
        const QStringList plain = Scan(c.name, c.bytes);
        EXPECT_FALSE(plain.filter(QStringLiteral("found:")).isEmpty()) << plain.join(u' ').toStdString();
        EXPECT_TRUE(plain.filter(QStringLiteral("failed")).isEmpty()) << plain.join(u' ').toStdString();
        std::atomic<bool> cancel{true};
        const TScopedScanLimits limits(Limits(kDefaultMaxInflatedBytes, 0, &cancel));
        EXPECT_EQ(Scan(c.name, c.bytes), QStringList());
    }
}

// The time limit set tiny: a document whose content takes more than a millisecond to read is
// one failed report saying so; a small file within the limit is read as ever.
TEST_F(ReaderBoundsTest, AFileOverItsTimeLimitIsOneFailedReport)
{
    const TScopedScanLimits limits(Limits(kDefaultMaxInflatedBytes, 1));
    const QByteArray slow = Pdf(QByteArray("BT ET ").repeated(200000) + "BT (" + kCardLine + ") Tj ET");
    EXPECT_EQ(Scan("slow.pdf", slow), QStringList{"failed"});
    EXPECT_EQ(reason, "Reading the file took longer than 1 ms");
    // Deep in an archive it is the file on disk that fails, once.
    EXPECT_EQ(Scan("slow.zip", qvtest::Zip({{"in.pdf", slow}})), QStringList{"failed"});
    EXPECT_EQ(reason, "Reading the file took longer than 1 ms");
}

// What readers build is charged as it is made: a page of many small text items runs over a
// small budget although its stream inflates to far less than the budget.
TEST_F(ReaderBoundsTest, TextItemsAreChargedAsTheyAreMade)
{
    // Each on a line of its own (words on one line become one line of text, which takes little).
    const QByteArray items = QByteArray("0 -14 Td (a) Tj ").repeated(60000); // 960 kB inflated
    const QByteArray content = "BT /F1 12 Tf 72 712 Td (" + kCardLine + ") Tj ET\nBT " + items + "ET";
    {
        const TScopedScanLimits limits(Limits(2 << 20));
        EXPECT_EQ(Scan("items.pdf", Pdf(content)), QStringList{"failed"});
        EXPECT_EQ(reason, "Reading the file takes more memory than its bound of 2 MB");
    }
    // With room for them the same document is read.
    const TScopedScanLimits limits(Limits(256 << 20));
    EXPECT_EQ(Scan("items.pdf", Pdf(content)), QStringList{"found:"});
}

// A document that runs over its budget keeps what it found before: a book whose spine names a
// large chapter again and again (the card in its first chapter), slides of much text after the
// one with the card. The card is found, and the file then fails once.
TEST_F(ReaderBoundsTest, ADocumentOverItsBudgetKeepsWhatItsFirstPartsHeld)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    } const cases[] = {
        {"b.epub", Book(100, 200 * 1024)},
        {"s.pptx", Slides(40, 200 * 1024)},
        // The card on the first page; the second page makes far more text items than fit.
        {"p.pdf", qvtest::SimplePdf({"BT /F1 12 Tf 72 712 Td (" + kCardLine + ") Tj ET",
                                     "BT " + QByteArray("0 -14 Td (a) Tj ").repeated(150000) + "ET"},
                                    qvtest::PdfWriter::Table, true)},
    };
    const TScopedScanLimits limits(Limits(4 << 20));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scan(c.name, c.bytes), QStringList({"found:", "failed"}));
        EXPECT_THAT(reason.toStdString(),
                    testing::AnyOf("File expands beyond the decompression bound",
                                   testing::StartsWith("Reading the file takes more memory")));
        // Inside an archive, the same: found at the document's location, the archive fails once.
        EXPECT_EQ(Scan("in.zip", qvtest::Zip({{c.name, c.bytes}})),
                  QStringList({"found:" + QString::fromLatin1(c.name), "failed"}));
    }
}

// What a part costs while it is read is charged before it is made: an XML part held as bytes and
// as text, the XML engine's nodes, a page's content stream. A part that holds no text but would
// take more than the memory bound is one failed report (before, only the text made of a part
// was charged, and such a part was read past the bound).
TEST_F(ReaderBoundsTest, APartPastTheMemoryBoundIsOneFailedReport)
{
    // 3 MB of markup and no text before the card.
    const QByteArray bookmarks = QByteArray("<w:bookmarkStart w:id=\"1\" w:name=\"b\"/>").repeated(70000);
    const QByteArray spans = QByteArray("<text:span text:style-name=\"T1\"/>").repeated(90000);
    const QByteArray odtContent =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text><text:p>" +
        spans + "</text:p><text:p>" + kCardLine +
        "</text:p></office:text></office:body></office:document-content>";
    struct Case {
        const char *name;
        QByteArray bytes;
    } const cases[] = {
        {"m.docx", qvtest::BuildZip({ZipEntry("[Content_Types].xml", "<Types/>"),
                                     ZipEntry("word/document.xml",
                                              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                                              "wordprocessingml/2006/main\"><w:body><w:p>" +
                                                  bookmarks + "</w:p><w:p><w:r><w:t>" + kCardLine +
                                                  "</w:t></w:r></w:p></w:body></w:document>")})
                       .bytes},
        {"m.odt", qvtest::BuildZip({ZipEntry("mimetype", "application/vnd.oasis.opendocument.text", false),
                                    ZipEntry("content.xml", odtContent)})
                      .bytes},
        // 3 MB of path operators: no text item, only the content stream.
        {"m.pdf",
         Pdf(QByteArray("10 10 m ").repeated(400000) + "BT /F1 12 Tf 72 712 Td (" + kCardLine + ") Tj ET")},
    };
    TScanLimits small = Limits(64 << 20);
    small.MaxMemoryBytes = 2 << 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            const TScopedScanLimits limits(small);
            EXPECT_EQ(Scan(c.name, c.bytes), QStringList{"failed"});
            EXPECT_EQ(reason, "Reading the file takes more memory than its bound of 2 MB");
        }
        // Within the default bound the same document is read.
        EXPECT_EQ(Scan(c.name, c.bytes), QStringList{"found:"});
    }
}

// A long document is read a paragraph at a time: its whole tree (about 26 MB for these 3.7 MB
// of XML) never stands in memory, so a bound of 12 MB reads it to the card in its last paragraph.
TEST_F(ReaderBoundsTest, ALongDocumentIsReadWithinABoundFarBelowItsWholeTree)
{
    QByteArray odf, word;
    for (int i = 0; i < 30000; ++i) {
        const QByteArray words =
            "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike";
        odf += "<text:p text:style-name=\"P1\">" + words + "</text:p>";
        word += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:t>" + words + "</w:t></w:r></w:p>";
    }
    odf += "<text:p>" + kCardLine + "</text:p>";
    word += "<w:p><w:r><w:t>" + kCardLine + "</w:t></w:r></w:p>";
    const QByteArray ns = " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"";
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content" + ns +
                               "><office:body><office:text>" + odf +
                               "</office:text></office:body></office:document-content>";
    const QByteArray flat =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document" + ns +
        " office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>" + odf +
        "</office:text></office:body></office:document>";
    struct Case {
        const char *name;
        QByteArray bytes;
    } const cases[] = {
        {"long.odt", qvtest::BuildZip({ZipEntry("mimetype", "application/vnd.oasis.opendocument.text", false),
                                       ZipEntry("content.xml", content)})
                         .bytes},
        {"long.fodt", flat},
        {"long.docx", Docx("</w:t></w:r></w:p>" + word + "<w:p><w:r><w:t>")},
    };
    TScanLimits bound = Limits(64 << 20);
    bound.MaxMemoryBytes = 12 << 20;
    const TScopedScanLimits limits(bound);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scan(c.name, c.bytes), QStringList{"found:"}) << reason.toStdString();
    }
}
