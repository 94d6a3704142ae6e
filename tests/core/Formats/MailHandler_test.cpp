#include "core/Formats/FormatHandlers.h"
#include "core/Formats/Markup.h"
#include "core/Formats/MimeMessage.h"
#include "core/Scan/Nesting.h"
#include "core/Privacy/FileWalker.h"

#include "FormatTestSupport.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::HandlerRecorder;

namespace {

QString Fixture(const QString &name)
{
    return QString(QV_FIXTURES_DIR) + "/mail/" + name;
}

QByteArray FixtureBytes(const QString &name)
{
    return qvtest::ReadFile(Fixture(name));
}

// ---- the message wrapper ----------------------------------------------------------------------

TEST(MimeMessage, ListsTheLeafPartsInOrder)
{
    TMimeMessage m;
    m.load(FixtureBytes("alternative.eml"));
    ASSERT_EQ(m.parts().size(), 2u);
    EXPECT_FALSE(m.parts()[0].Attachment);
    EXPECT_EQ(m.parts()[0].ContentType, "text/plain");
    EXPECT_EQ(m.parts()[0].Text, "Dear Bob,\nsee the card below.\n"); // quoted-printable undone
    EXPECT_EQ(m.parts()[1].ContentType, "text/html");
    EXPECT_TRUE(m.parts()[1].Text.startsWith("<html><head>")); // base64 undone
}

TEST(MimeMessage, AMessageThatIsNotMultipartIsItsOnePart)
{
    TMimeMessage m;
    m.load(FixtureBytes("single.eml"));
    ASSERT_EQ(m.parts().size(), 1u);
    EXPECT_FALSE(m.parts()[0].Attachment);
    // Quoted-printable in windows-1251, whatever the ANSI code page.
    EXPECT_EQ(m.parts()[0].Text, u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043A\u0430\u0440\u0442\u0430 "
                                 u"4111 1111 1111 1234\r\n"_qs);
}

TEST(MimeMessage, DecodesAttachmentNames)
{
    TMimeMessage m;
    m.load(FixtureBytes("names.eml"));
    ASSERT_EQ(m.parts().size(), 4u);
    EXPECT_FALSE(m.parts()[0].Attachment);
    EXPECT_TRUE(m.parts()[1].Attachment);
    EXPECT_EQ(m.parts()[1].FileName, u"r\u00E9sum\u00E9 2024.txt"_qs); // RFC 2231
    EXPECT_EQ(m.parts()[1].Content, "first 4111111111111234\n");
    EXPECT_EQ(m.parts()[2].FileName, u"\u00FCbersicht.txt"_qs); // RFC 2047 inside the quotes
    // Content that is not text is an attachment even without a name.
    EXPECT_TRUE(m.parts()[3].Attachment);
    EXPECT_EQ(m.parts()[3].FileName, "");
    EXPECT_EQ(m.parts()[3].Content, "4111111111111234");
}

TEST(MimeMessage, AnAttachedMessageIsOnePartWithTheWholeMessage)
{
    TMimeMessage m;
    m.load(FixtureBytes("nested.eml"));
    ASSERT_EQ(m.parts().size(), 3u);
    EXPECT_TRUE(m.parts()[1].Message);
    EXPECT_EQ(m.parts()[1].FileName, "forwarded.eml");
    EXPECT_TRUE(m.parts()[1].Content.contains("Subject: Inner"));
    EXPECT_TRUE(m.parts()[1].Content.contains("inner attachment"));
    EXPECT_EQ(m.parts()[2].FileName, "after.txt");
}

// ---- the mail handler -------------------------------------------------------------------------

class MailHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterExtensions({".eml"}, std::make_shared<TMailHandler>());
        RegisterExtensions({".html", ".htm"}, std::make_shared<THtmlHandler>());
        RegisterExtensions({".rtf"}, std::make_shared<TRtfHandler>());
        RegisterExtensions({".txt", ".log", ".ini"}, std::make_shared<TPlainTextHandler>());
    }

    // The reports of one mail given as bytes, with "M" for the mail's path.
    QStringList Scan(const QByteArray &bytes)
    {
        HandlerRecorder rec;
        qvtest::CheckBytes(*GetExtensionHandler("m.eml"), ".eml", "/mail/m.eml", bytes,
                           qvtest::CardEndingIn("1234"), rec);
        return rec.summary().replaceInStrings("/mail/m.eml", "M");
    }

    TScopedHandlerTable m_table;
};

struct MailCase {
    const char *file;
    QStringList reports;
};

class MailFixtureTest : public MailHandlerTest, public testing::WithParamInterface<MailCase> {};

TEST_P(MailFixtureTest, ReportsAttachmentsFirstThenTheMailsText)
{
    EXPECT_EQ(Scan(FixtureBytes(GetParam().file)), GetParam().reports);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, MailFixtureTest,
    testing::Values(
        // The number is in the HTML alternative only: found once.
        MailCase{"alternative.eml", {"scanning:M", "found:M"}},
        MailCase{"attachment.eml", {"scanning:M", "scanning:M/notes.txt", "found:M/notes.txt", "found:M"}},
        MailCase{"single.eml", {"scanning:M", "found:M"}},
        // Decoded names; the attachment without a name is skipped.
        MailCase{"names.eml",
                 {"scanning:M", u"scanning:M/r\u00E9sum\u00E9 2024.txt"_qs,
                  u"found:M/r\u00E9sum\u00E9 2024.txt"_qs, u"scanning:M/\u00FCbersicht.txt"_qs,
                  u"found:M/\u00FCbersicht.txt"_qs}},
        // The attached mail is scanned (its attachment first), then the rest of the outer mail.
        MailCase{"nested.eml",
                 {"scanning:M", "scanning:M/forwarded.eml", "scanning:M/forwarded.eml/inner.txt",
                  "found:M/forwarded.eml/inner.txt", "found:M/forwarded.eml", "scanning:M/after.txt",
                  "found:M/after.txt"}}),
    [](const testing::TestParamInfo<MailCase> &info) {
        return QString(info.param.file).section('.', 0, 0).toStdString();
    });

// A mail wrapped in `levels` mails, each attached to the next as lK.eml; the innermost holds
// the number.
QByteArray MailChain(int levels)
{
    QByteArray mail = "Subject: innermost\r\n\r\ncard 4111 1111 1111 1234\r\n";
    for (int k = levels; k >= 1; --k) {
        const QByteArray b = "b" + QByteArray::number(k);
        mail = "Subject: level\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + b +
               "\"\r\n\r\n--" + b +
               "\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"l" +
               QByteArray::number(k) + ".eml\"\r\n\r\n" + mail + "\r\n--" + b + "--\r\n";
    }
    return mail;
}

TEST_F(MailHandlerTest, MailsInMailsNestToTheBoundAndNoDeeper)
{
    // The outer mail and seven attached ones: eight levels, all scanned, each located inside
    // the mails that hold it.
    QStringList expected{"scanning:M"};
    QString chain = "M";
    for (int k = 1; k <= 7; ++k)
        expected << "scanning:" + (chain += QString("/l%1.eml").arg(k));
    EXPECT_EQ(Scan(MailChain(7)), expected + QStringList{"found:" + chain});

    // Ten attached ones: the ninth level fails once; nothing deeper is opened.
    chain += "/l8.eml";
    expected.append("scanning:" + chain);
    EXPECT_EQ(Scan(MailChain(10)), expected + QStringList{"failed:" + chain});

    // The depth is given back: the next mail starts at the top again.
    const TNestingGuard probe;
    EXPECT_EQ(probe.depth(), 1);
}

// A multipart nested `levels` deep, the number in its innermost part.
QByteArray DeepMultipart(int levels)
{
    QByteArray mail =
        "Subject: deep\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    for (int i = 1; i < levels; ++i)
        mail += "--b" + QByteArray::number(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" +
                QByteArray::number(i) + "\"\r\n\r\n";
    mail += "--b" + QByteArray::number(levels - 1) +
            "\r\nContent-Type: text/plain\r\n\r\ncard 4111111111111234\r\n";
    for (int i = levels - 1; i >= 0; --i)
        mail += "--b" + QByteArray::number(i) + "--\r\n";
    return mail;
}

struct BadMailCase {
    const char *name;
    QByteArray bytes;
    QStringList reports;
};

class BadMailTest : public MailHandlerTest, public testing::WithParamInterface<BadMailCase> {};

TEST_P(BadMailTest, EndsInTextOrOneFailure)
{
    EXPECT_EQ(Scan(GetParam().bytes), GetParam().reports);
}

const QByteArray kMultipartHead =
    "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"AAA\"\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, BadMailTest,
    testing::Values(
        BadMailCase{"HundredLevelMultipart", DeepMultipart(100), {"scanning:M", "found:M"}},
        // Far beyond any real mail (a megabyte of boundaries): refused as one failure.
        BadMailCase{"TenThousandLevelMultipart", DeepMultipart(10000), {"scanning:M", "failed:M"}},
        // The parts use another boundary than the one declared: the whole body is the
        // multipart's preamble, which holds no part to scan.
        BadMailCase{"BrokenBoundary",
                    kMultipartHead +
                        "--BBB\r\nContent-Type: text/plain\r\n\r\ncard 4111111111111234\r\n--BBB--\r\n",
                    {"scanning:M"}},
        // A boundary that never closes: the part runs to the end of the file.
        BadMailCase{"UnclosedBoundary",
                    kMultipartHead + "--AAA\r\nContent-Type: text/plain\r\n\r\n4111111111111234",
                    {"scanning:M", "found:M"}},
        // Characters outside the base64 alphabet are passed over.
        BadMailCase{"Base64WithGarbage",
                    kMultipartHead +
                        "--AAA\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n"
                        "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\n"
                        "NDEx!!MTEx\x01MTEx*MTEx~MTIz\r\nNA==\r\n--AAA--\r\n",
                    {"scanning:M", "scanning:M/a.txt", "found:M/a.txt"}},
        BadMailCase{"AttachmentWithoutAName",
                    kMultipartHead + "--AAA\r\nContent-Type: application/octet-stream\r\n"
                                     "Content-Disposition: attachment\r\n\r\n4111111111111234\r\n--AAA--\r\n",
                    {"scanning:M"}},
        BadMailCase{"AttachmentWithoutAHandler",
                    kMultipartHead + "--AAA\r\nContent-Type: text/plain\r\n"
                                     "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\n"
                                     "4111111111111234\r\n--AAA--\r\n",
                    {"scanning:M"}},
        // An attachment that fails is its own failure; the mail goes on.
        BadMailCase{"FailingAttachment",
                    kMultipartHead +
                        "--AAA\r\nContent-Type: application/rtf\r\n"
                        "Content-Disposition: attachment; filename=\"bad.rtf\"\r\n\r\n{\\rtf1 " +
                        QByteArray(5000, '{') +
                        "\r\n--AAA\r\nContent-Type: text/plain\r\n\r\n4111111111111234\r\n--AAA--\r\n",
                    {"scanning:M", "scanning:M/bad.rtf", "failed:M/bad.rtf", "found:M"}},
        BadMailCase{"MegabyteHeader",
                    "Subject: " + QByteArray(1 << 20, 'x') + "\r\n\r\ncard 4111111111111234\r\n",
                    {"scanning:M", "found:M"}},
        // Bytes that are no mail at all fail; an empty file is a mail without parts.
        BadMailCase{"NotAMail", QByteArray("\x00\x01\x02 4111111111111234", 20), {"scanning:M", "failed:M"}},
        BadMailCase{"Empty", "", {"scanning:M"}}, BadMailCase{"OnlyLineBreaks", "\r\n\r\n", {"scanning:M"}},
        // Markup in a part that is HTML by its type only.
        BadMailCase{"HtmlPart",
                    "Content-Type: text/html; charset=utf-8\r\n\r\n<head><title>9999</title></head><body>"
                    "<p>4111 <b>1111</b> 1111 1234</p></body>",
                    {"scanning:M", "found:M"}}),
    [](const testing::TestParamInfo<BadMailCase> &info) { return std::string(info.param.name); });

TEST_F(MailHandlerTest, ExtractGivesTheMailsOwnTextOnly)
{
    auto h = std::dynamic_pointer_cast<TTextBasedFormatHandler>(GetExtensionHandler("m.eml"));
    ASSERT_TRUE(h);
    const QStringList lines = h->ExtractLines(".eml", Fixture("alternative.eml"), nullptr);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "Dear Bob,\nsee the card below.\n");
    EXPECT_EQ(lines[1], "Card 4111 1111 1111 1234\r\n");
    // Then the header fields a person reads.
    EXPECT_EQ(lines.mid(2), QStringList({"From: Alice <alice@example.com>", "To: Bob <bob@example.com>",
                                         "Subject: Alternative"}));
}

struct HeaderCase {
    const char *file;
    QStringList fields; // the lines under "==> header fields <=="
};

class MailHeaderTest : public MailHandlerTest, public testing::WithParamInterface<HeaderCase> {};

// Each mail holds a social security number in one header only: the header texts come after the
// body, decoded, and the number in them is found at the mail's own location.
TEST_P(MailHeaderTest, ReadsTheHeaderFieldsAfterTheBody)
{
    auto h = std::dynamic_pointer_cast<TTextBasedFormatHandler>(GetExtensionHandler("m.eml"));
    ASSERT_TRUE(h);
    const QStringList shown = h->ExtractShownLines(".eml", Fixture(GetParam().file), nullptr);
    EXPECT_EQ(shown, QStringList({"Nothing in the body.\r\n", "==> header fields <=="}) + GetParam().fields);

    TPrivacySearchItem ssn;
    ssn.ItemType = ptSocialSecurity;
    ssn.setText("1120");
    HandlerRecorder rec;
    h->CheckFile(".eml", Fixture(GetParam().file), {}, nullptr, {ssn}, rec.callback());
    EXPECT_EQ(rec.summary(),
              QStringList({"scanning:" + Fixture(GetParam().file), "found:" + Fixture(GetParam().file)}));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, MailHeaderTest,
    testing::Values(
        HeaderCase{"subject.eml",
                   {"From: Alice <alice@example.com>", "To: Bob <bob@example.com>",
                    "Subject: SSN 078-05-1120 on file"}},
        // An RFC 2047 encoded-word, decoded.
        HeaderCase{"encoded_subject.eml",
                   {"From: Alice <alice@example.com>", "To: Bob <bob@example.com>",
                    u"Subject: Num\u00E9ro 078-05-1120 f\u00FCr J\u00F6rg"_qs}},
        // A display name partly in an encoded-word, with its address; headers in the order written.
        HeaderCase{"display_name.eml",
                   {"From: Alice <alice@example.com>", "Subject: Statement",
                    u"To: J\u00F6rg 078-05-1120 <joerg@example.com>"_qs}},
        HeaderCase{"other_headers.eml",
                   {"From: Alice <alice@example.com>", "To: Bob <bob@example.com>", "Subject: Statement",
                    "Cc: Carol <carol@example.com>, dave@example.com",
                    "Reply-To: Service <service@example.com>", "Comments: Client 078-05-1120",
                    "Keywords: statement, card", "Organization: Acme Bank"}}),
    [](const testing::TestParamInfo<HeaderCase> &info) {
        return QString(info.param.file).section('.', 0, 0).toStdString();
    });

struct RawHeaderCase {
    const char *name;
    QByteArray mail;
    QStringList fields;
};

class MailRawHeaderTest : public MailHandlerTest, public testing::WithParamInterface<RawHeaderCase> {};

// Headers as other mail programs write them: folded, in other charsets, without text, repeated.
TEST_P(MailRawHeaderTest, DecodesTheHeaderText)
{
    TMimeMessage m;
    m.load(GetParam().mail);
    QStringList fields;
    for (const TMimeHeaderField &f : m.headerFields())
        fields << f.Name + ": " + f.Text;
    EXPECT_EQ(fields, GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MailRawHeaderTest,
    testing::Values(
        RawHeaderCase{"FoldedSubject",
                      "Subject: card 4111\r\n 1111 1111 1234\r\n\r\nbody\r\n",
                      {"Subject: card 4111 1111 1111 1234"}},
        RawHeaderCase{"Base64InAnotherCharset",
                      "subject: =?windows-1251?B?z/Do4uXy?= 1234\r\n\r\nbody\r\n",
                      {u"Subject: \u041F\u0440\u0438\u0432\u0435\u0442 1234"_qs}},
        RawHeaderCase{"QuotedDisplayName",
                      "From: \"Roe, Jane\" <jane@example.com>\r\n\r\nbody\r\n",
                      {"From: \"Roe, Jane\" <jane@example.com>"}},
        RawHeaderCase{"EmptyAndRepeated",
                      "Subject:\r\nComments: one\r\nComments: two\r\nX-Mailer: 4111111111111234\r\n\r\nb\r\n",
                      {"Comments: one", "Comments: two"}},
        RawHeaderCase{"AddressesThatDoNotParse", "To: 078-05-1120\r\n\r\nbody\r\n", {"To: 078-05-1120"}}),
    [](const testing::TestParamInfo<RawHeaderCase> &info) { return std::string(info.param.name); });

// A finding in a member of an archive attached to a mail is located at the mail's path, the
// attachment's name and the member's name.
TEST(MailWithArchive, FindingInAZipMemberIsLocatedInsideTheMail)
{
    RegisterFormatHandlers();
    if (!GetExtensionHandler("x.zip"))
        GTEST_SKIP() << "no handler for \".zip\" is registered in this build (the archive handler is "
                        "not part of it yet); this test runs once it is";
    HandlerRecorder rec;
    GetExtensionHandler("m.eml")->CheckFile(".eml", Fixture("zip.eml"), {}, nullptr,
                                            qvtest::CardEndingIn("1234"), rec.callback());
    QStringList found;
    for (const auto &r : rec.reports)
        if (r.status == drFound)
            found << r.item->Location();
    EXPECT_EQ(found, QStringList{Fixture("zip.eml") + "/cards.zip/docs/card.txt"});
    for (const auto &r : rec.reports) {
        if (r.status == drFound) {
            EXPECT_EQ(r.item->LocationReal(), Fixture("zip.eml"));
            EXPECT_EQ(r.item->ArchiveName(), "cards.zip/docs/card.txt");
        }
    }
}

} // namespace
