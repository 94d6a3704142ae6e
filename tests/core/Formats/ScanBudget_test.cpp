// One budget per file on disk, shared by everything nested in it (archives, mails, office
// files), reported once when it runs out; names too long to copy; one failure per file.

#include "ArchiveSamples.h"
#include "FormatTestSupport.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include "core/Formats/ArchiveHandler.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/ScanBudget.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace qv;
using qvtest::Member;

namespace {

const QByteArray kCard = "card 4111 1111 1111 1234\r\n";

// A text member of exactly `size` bytes with the card at its end.
QByteArray CardText(qsizetype size)
{
    return QByteArray(size - kCard.size(), 'z') + kCard;
}

// A mail with these attachments (name, content), base64-encoded, then a body with the card.
QByteArray Mail(const std::vector<std::pair<QByteArray, QByteArray>> &attachments)
{
    QByteArray mail = "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n";
    for (const auto &[name, content] : attachments)
        mail += "--B\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"" +
                name + "\"\r\n\r\n" + content.toBase64() + "\r\n";
    return mail + "--B\r\nContent-Type: text/plain\r\n\r\n" + kCard + "--B--\r\n";
}

QByteArray Docx(const QByteArray &text)
{
    return qvtest::BuildZip({qvtest::ZipEntry("[Content_Types].xml", "<Types/>"),
                             qvtest::ZipEntry("word/document.xml",
                                              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                                              "wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>" +
                                                  text + "</w:t></w:r></w:p></w:body></w:document>")})
        .bytes;
}

struct Report {
    TPrivacyScanStatus status;
    QString location;
    QString reason;
};

class ScanBudgetTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The program's handlers of the formats used here (RegisterFormatHandlers fills the
        // process's table once, not this test's).
        RegisterExtensions({".zip", ".7z", ".rar"}, MakeArchiveHandler());
        RegisterExtensions({".eml"}, std::make_shared<TMailHandler>());
        RegisterExtensions({".txt"}, std::make_shared<TPlainTextHandler>());
        RegisterExtensions({".docx"}, std::make_shared<TOfficeHandler>());
    }

    // Writes the file and scans it as the walk would (from disk, with the whole handler table);
    // "found:", "failed:" lines with "F" for the file's path; scanning reports are left out.
    QStringList Scan(const QString &name, const QByteArray &bytes)
    {
        path = tmp.path() + "/" + name;
        qvtest::WriteFile(path, bytes);
        reports.clear();
        QString ext;
        const IExtensionHandlerPtr handler = GetExtensionHandler(path, &ext);
        EXPECT_TRUE(handler);
        if (!handler)
            return {};
        handler->CheckFile(ext, path, {}, nullptr, qvtest::CardEndingIn("1234"),
                           [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &, int,
                               const QString &reason) {
                               reports.push_back({s, s == drFound ? item->Location() : p, reason});
                           });
        QStringList out;
        for (const Report &r : reports) {
            QString where = r.location;
            where.replace(path, "F");
            if (r.status == drFound)
                out << "found:" + where;
            else if (r.status == drFailed)
                out << "failed:" + where;
        }
        return out;
    }
    QString LastReason() const
    {
        for (auto r = reports.rbegin(); r != reports.rend(); ++r)
            if (r->status == drFailed)
                return r->reason;
        return {};
    }

    TScopedHandlerTable table;
    QTemporaryDir tmp;
    QString path;
    std::vector<Report> reports;
};

TScanLimits Bytes(qint64 bytes)
{
    TScanLimits l;
    l.MaxInflatedBytes = bytes;
    return l;
}

// ---- the budget shared across containers ------------------------------------------------------

struct SharedCase {
    const char *name;
    const char *fileName;
    std::function<QByteArray()> make;
    qint64 budget;
    QStringList reports;
};

class SharedBudgetTest : public ScanBudgetTest, public testing::WithParamInterface<SharedCase> {};

// What fits is scanned and reported; the first charge beyond the budget ends the file on disk
// with one failure at its path, however deep the charge was made.
TEST_P(SharedBudgetTest, TheFileOnDiskFailsOnceWhenItsBudgetRunsOut)
{
    const TScopedScanLimits limits(Bytes(GetParam().budget));
    EXPECT_EQ(Scan(GetParam().fileName, GetParam().make()), GetParam().reports);
    if (GetParam().reports.last() == "failed:F") {
        // Whichever charge ran over: an inflation, or the memory of what was made of it.
        EXPECT_THAT(LastReason().toStdString(),
                    testing::AnyOf("File expands beyond the decompression bound",
                                   testing::StartsWith("Reading the file takes more memory than its bound of")));
    }
}

// Three ZIPs of one 20,000-byte text each: the mail's parts (small, the texts being mostly one
// letter) and two members fit in 50,000 bytes, not the third.
QByteArray MailOfZips()
{
    std::vector<std::pair<QByteArray, QByteArray>> attachments;
    for (const char *name : {"a.zip", "b.zip", "c.zip"})
        attachments.push_back({name, qvtest::Zip({{"t.txt", CardText(20000)}})});
    return Mail(attachments);
}

// A ZIP of five Word files, each with 20,000 bytes of text.
QByteArray ZipOfDocx()
{
    std::vector<Member> members;
    for (const char *name : {"a.docx", "b.docx", "c.docx", "d.docx", "e.docx"})
        members.push_back({name, Docx(CardText(20000))});
    return qvtest::Zip(members);
}

// A ZIP holding a mail holding a ZIP holding Word files: every level charges the same budget.
QByteArray ZipMailZipDocx()
{
    std::vector<Member> members;
    for (const char *name : {"d.docx", "e.docx", "f.docx", "g.docx", "h.docx"})
        members.push_back({name, Docx(CardText(20000))});
    return qvtest::Zip({{"m.eml", Mail({{"in.zip", qvtest::Zip(members)}})}});
}

INSTANTIATE_TEST_SUITE_P(
    Containers, SharedBudgetTest,
    testing::Values(
        SharedCase{"MailOfZipsWithRoom", "m.eml", MailOfZips, 1 << 20,
                   {"found:F/a.zip/t.txt", "found:F/b.zip/t.txt", "found:F/c.zip/t.txt", "found:F"}},
        SharedCase{"MailOfZips", "m.eml", MailOfZips, 50000,
                   {"found:F/a.zip/t.txt", "found:F/b.zip/t.txt", "failed:F"}},
        SharedCase{"ZipOfDocxWithRoom", "z.zip", ZipOfDocx, 1 << 20,
                   {"found:F/a.docx", "found:F/b.docx", "found:F/c.docx", "found:F/d.docx",
                    "found:F/e.docx"}},
        // Each Word file costs its extraction (small: the text is mostly one letter) and its
        // part's inflation (about 20 kB). Counted apart under the same figure, the memory of
        // reading it (the part as bytes and as text, its text: about 90 kB at most) is given
        // back once the file is read, while the inflated bytes add up: four fit in 100 kB, the
        // fifth does not.
        SharedCase{"ZipOfDocx", "z.zip", ZipOfDocx, 100000,
                   {"found:F/a.docx", "found:F/b.docx", "found:F/c.docx", "found:F/d.docx", "failed:F"}},
        SharedCase{"ZipMailZipDocx", "z.zip", ZipMailZipDocx, 100000,
                   {"found:F/m.eml/in.zip/d.docx", "found:F/m.eml/in.zip/e.docx", "found:F/m.eml/in.zip/f.docx",
                    "found:F/m.eml/in.zip/g.docx", "failed:F"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScanBudgetTest, EachFileOnDiskHasABudgetOfItsOwn)
{
    const TScopedScanLimits limits(Bytes(50000));
    EXPECT_EQ(Scan("m.eml", MailOfZips()).last(), "failed:F");
    // The budget of the mail before is not carried over.
    EXPECT_EQ(Scan("one.zip", qvtest::Zip({{"t.txt", CardText(45000)}})), QStringList{"found:F/t.txt"});
}

// ---- office parts -------------------------------------------------------------------------------

TEST_F(ScanBudgetTest, OfficePartLargerThanAPartMayBeFailsThatDocumentOnly)
{
    TScanLimits l;
    l.MaxPartBytes = 50000;
    const TScopedScanLimits limits(l);
    EXPECT_EQ(Scan("big.docx", Docx(CardText(60000))), QStringList{"failed:F"});
    EXPECT_EQ(LastReason(), "Member \"word/document.xml\" is too large.");
    // Inside an archive the large one fails at its own location; the small one is read.
    EXPECT_EQ(Scan("z.zip", qvtest::Zip({{"big.docx", Docx(CardText(60000))}, {"small.docx", Docx(kCard)}})),
              QStringList({"failed:F/big.docx", "found:F/small.docx"}));
}

TEST_F(ScanBudgetTest, OfficePartInflatingPastTheBudgetFailsTheFile)
{
    // 2 MB of XML from a package of a few kilobytes.
    const TScopedScanLimits limits(Bytes(1 << 20));
    EXPECT_EQ(Scan("bomb.docx", Docx(QByteArray(2 << 20, 'z') + kCard)), QStringList{"failed:F"});
    EXPECT_EQ(LastReason(), "File expands beyond the decompression bound");
}

// ---- names ----------------------------------------------------------------------------------

TEST_F(ScanBudgetTest, MemberNamesBeyondTheLengthLimitAreLeftOut)
{
    const QByteArray longName = QByteArray(kMaxMemberNameBytes - 3, 'n') + ".txt"; // one byte too long
    const QByteArray longest = QByteArray(kMaxMemberNameBytes - 4, 'k') + ".txt";
    const QStringList got = Scan("n.zip", qvtest::Zip({{"a.txt", kCard}, {longName, kCard}, {longest, kCard}, {"c.txt", kCard}}));
    // The members around it are scanned (the longest name allowed among them); the archive
    // then fails once, saying why.
    EXPECT_EQ(got, QStringList({"found:F/a.txt", "found:F/" + QString::fromLatin1(longest), "found:F/c.txt", "failed:F"}));
    EXPECT_EQ(LastReason(), "1 member(s) with a name longer than 4096 bytes left out");
}

// ---- one failure per file -------------------------------------------------------------------

TEST_F(ScanBudgetTest, DamagedAttachmentsFailEachAtItsOwnLocation)
{
    // Two attachments that are no archives, and a nested ZIP that is truncated: each fails once,
    // where it is; the mail itself does not fail and its text is still scanned.
    const QByteArray truncated = qvtest::Zip({{"t.txt", kCard}}).left(40);
    const QByteArray damaged = Mail({{"x.zip", "not a zip"}, {"y.7z", "nor a 7z"},
                                     {"z.zip", qvtest::Zip({{"in.zip", truncated}})}});
    EXPECT_EQ(Scan("m.eml", damaged), QStringList({"failed:F/x.zip", "failed:F/y.7z", "failed:F/z.zip/in.zip", "found:F"}));
}

} // namespace
