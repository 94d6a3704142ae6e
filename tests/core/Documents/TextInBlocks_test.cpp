// Readers that make their body in reading order hand it on a block at a time while they read:
// the blocks joined are the body a load without a taker leaves in Text, and the reader keeps
// no more than a block of it. Stories stay with the reader, to follow the body.

#include "DocumentPackages.h"
#include "PdfWriter.h"
#include "ZipWriter.h"

#include "core/Documents/OpenDocumentReader.h"
#include "core/Documents/PdfReader.h"
#include "core/Documents/PresentationReader.h"
#include "core/Documents/WordBinaryReader.h"
#include "core/Documents/WordXmlReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qv;
using qvtest::LoadDocument;
using qvtest::ZipEntry;

namespace {

QByteArray Docx()
{
    QByteArray body;
    for (const char *t : {"First paragraph", "card 4111 1111 1111 1111", "", "Last one"})
        body += QByteArray("<w:p><w:r><w:t>") + t + "</w:t></w:r></w:p>";
    const QByteArray footer = qvtest::kWordDecl + "<w:ftr" + qvtest::kWordNs +
                              "><w:p><w:r><w:t>In the footer</w:t></w:r></w:p></w:ftr>";
    return qvtest::DocxPackage(body, {ZipEntry("word/footer1.xml", footer)});
}

QByteArray Odt()
{
    const QByteArray content =
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)"
        R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
        R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>)"
        "<text:p>First paragraph</text:p><text:p>card 4111 1111 1111 1111<text:note><text:note-body>"
        "<text:p>A note</text:p></text:note-body></text:note></text:p><text:p/><text:p>Last one</text:p>"
        "</office:text></office:body></office:document-content>";
    return qvtest::BuildZip({ZipEntry("mimetype", "application/vnd.oasis.opendocument.text", false),
                             ZipEntry("content.xml", content)})
        .bytes;
}

QByteArray Pptx()
{
    QList<ZipEntry> members{ZipEntry("[Content_Types].xml", "<Types/>")};
    int n = 0;
    for (const char *t : {"First slide", "card 4111 1111 1111 1111", "Last slide"})
        members.emplace_back("ppt/slides/slide" + QByteArray::number(++n) + ".xml",
                             QByteArray("<p:sld><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>") + t +
                                 "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>");
    return qvtest::BuildZip(members).bytes;
}

QByteArray Pdf()
{
    return qvtest::SimplePdf({"BT /F1 12 Tf 72 712 Td (First page) Tj 0 -14 Td (second line) Tj ET",
                              "BT /F1 12 Tf 72 712 Td (card 4111 1111 1111 1111) Tj ET", "",
                              "BT /F1 12 Tf 72 712 Td (Last page) Tj ET"},
                             qvtest::PdfWriter::Table, true);
}

struct Case {
    const char *name;
    std::function<std::unique_ptr<TMSWBaseDocument>()> make;
    std::function<QByteArray()> bytes;
};

const Case kCases[] = {
    {"docx", [] { return std::make_unique<TMSWordXDocument>(); }, Docx},
    {"odt", [] { return std::make_unique<TOpenOfficeTextDocument>(); }, Odt},
    {"pptx", [] { return std::make_unique<TPresentationXDocument>(); }, Pptx},
    {"pdf", [] { return std::make_unique<TSMPDFReader>(); }, Pdf},
};

TEST(TextInBlocks, TheBlocksJoinedAreTheBodyAndTheReaderHoldsNoMore)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto whole = c.make();
        LoadDocument(*whole, c.bytes());
        const QStringList body = whole->Text().Items();
        ASSERT_TRUE(body.join(u'\n').contains("card 4111")) << body.join(u'|').toStdString();

        // One character a block: every item goes on as soon as it is made.
        const auto streamed = c.make();
        QStringList taken;
        int blocks = 0;
        int mostHeld = 0;
        streamed->SetTextTaker(
            [&](const TWideStrings &block) {
                ++blocks;
                mostHeld = std::max(mostHeld, block.Count());
                taken += block.Items();
            },
            1);
        LoadDocument(*streamed, c.bytes());
        streamed->FlushText();
        EXPECT_EQ(taken, body);
        EXPECT_EQ(blocks, body.size());
        EXPECT_EQ(mostHeld, 1);
        EXPECT_EQ(streamed->Text().Count(), 0);
        // The stories are the reader's as before, whole.
        ASSERT_EQ(streamed->Stories().size(), whole->Stories().size());
        for (size_t i = 0; i < whole->Stories().size(); ++i)
            EXPECT_EQ(streamed->Stories()[i].Text.Items(), whole->Stories()[i].Text.Items());
    }
}

TEST(TextInBlocks, LargerBlocksGatherItemsUpToTheirSize)
{
    const auto reader = std::make_unique<TSMPDFReader>();
    QList<QStringList> blocks;
    // About two pages a block (the items count with their line breaks).
    reader->SetTextTaker([&](const TWideStrings &block) { blocks.append(block.Items()); }, 30);
    LoadDocument(*reader, Pdf());
    reader->FlushText();
    ASSERT_GE(blocks.size(), 2);
    QStringList joined;
    for (const QStringList &b : blocks) {
        int chars = 0;
        for (const QString &item : b)
            chars += int(item.size()) + 2;
        // A block ends at the first item that fills it: never more than one item past its size.
        EXPECT_LT(chars - int(b.back().size()) - 2, 30);
        joined += b;
    }
    const auto whole = std::make_unique<TSMPDFReader>();
    LoadDocument(*whole, Pdf());
    EXPECT_EQ(joined, whole->Text().Items());
}

// A reader that goes back over its body (the Word binary reader puts its prologue in front at the
// end) keeps it whole; FlushText then hands it on in one block.
TEST(TextInBlocks, AReaderThatGoesBackKeepsItsBodyWhole)
{
    TMSWordDocument doc;
    int blocks = 0;
    doc.SetTextTaker([&](const TWideStrings &) { ++blocks; }, 1);
    doc.AddText(QStringLiteral("one"), doc.Text());
    doc.AddText(QStringLiteral("two"), doc.Text());
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(doc.Text().Count(), 2);
    doc.FlushText();
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(doc.Text().Count(), 0);
}

} // namespace
