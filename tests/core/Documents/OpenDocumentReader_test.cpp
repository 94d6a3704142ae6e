/*
 * Checks the OpenDocument readers for text, spreadsheets and presentations against small documents
 * put together in memory. XML fragments are wrapped into a content.xml, zipped with the other
 * members a test needs and loaded; the tests then compare the text items, the stories filed beside
 * them, the styles, the summary information or the failure. In plain text the items start and end
 * with an empty prologue and epilogue. Settings such as ParseItems, TextFormating and
 * OnConvertSysChar steer the reading and have to be set before the load.
 */
#include "core/Documents/OpenDocumentReader.h"

#include "DocumentPackages.h"
#include "core/Documents/ZipContainer.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::LoadDocument;
using qvtest::ZipEntry;

namespace {

const QByteArray kDecl = R"(<?xml version="1.0" encoding="UTF-8"?>)";
// Starts with a space because it is put straight after an element's name. Prefixes such as table:
// and draw: are used in the tests without being declared here, so the cases depend on the reader
// going by prefixed names as written.
const QByteArray kNs = R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
                       R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3")";

// The same name opens and closes the content element, and styles go before the body, where
// OpenDocument has its automatic styles.
QByteArray ContentXml(const QByteArray &content, const QByteArray &element = "office:text",
                      const QByteArray &styles = "<office:automatic-styles/>")
{
    return kDecl + "<office:document-content" + kNs + ">" + styles + "<office:body><" + element + ">" +
           content + "</" + element + "></office:body></office:document-content>";
}

QByteArray Package(QList<ZipEntry> members)
{
    // An OpenDocument package has its mimetype member first and uncompressed, so it is put in
    // front of what the caller gave.
    members.prepend(ZipEntry("mimetype", "application/vnd.oasis.opendocument.text", false));
    return qvtest::BuildZip(members).bytes;
}

// Runs a fragment through a reader with default settings. The content element has to agree with
// the reader chosen, since a reader finds nothing under another's element and the result would be
// two empty items.
QStringList TextOf(const QByteArray &content, bool spreadsheet = false)
{
    std::unique_ptr<TCustomOpenOfficeDocument> doc;
    if (spreadsheet)
        doc = std::make_unique<TOpenOfficeSpreadsheet>();
    else
        doc = std::make_unique<TOpenOfficeTextDocument>();
    LoadDocument(*doc, Package({ZipEntry("content.xml", ContentXml(content, spreadsheet ? "office:spreadsheet"
                                                                                        : "office:text"))}));
    return doc->Text().Items();
}

struct WalkCase {
    const char *name;
    QByteArray content;
    QStringList text; // without the empty prologue and epilogue
    bool spreadsheet = false;
};

class OpenOfficeWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(OpenOfficeWalkTest, Walks)
{
    const WalkCase &c = GetParam();
    // The table lists just the text between, so an empty item is added at each end: First and
    // Second are compared as four items.
    QStringList expected = c.text;
    expected.prepend(QString());
    expected.append(QString());
    EXPECT_EQ(TextOf(c.content, c.spreadsheet), expected);
}

// In a table the end of a cell and the end of a row each add an empty item: c1 and c2 in one row
// give c1, empty, c2, empty, empty. An empty cell repeated 1000 times counts once. Deleted text is
// put in at the first mark with its id, its paragraphs joined by a line break inside the item; a
// second mark adds nothing, and a deletion with no mark, as c3, follows the body's text. Notes,
// comments and text boxes leave the paragraph, which goes on after them as one item.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenOfficeWalkTest,
    testing::Values(
        WalkCase{"TwoParagraphs",
                 "<text:p text:style-name=\"P1\">First</text:p><text:p>Second</text:p>",
                 {"First", "Second"}},
        WalkCase{"SpanStaysInTheParagraph",
                 "<text:p>Before <text:span text:style-name=\"T1\">inside</text:span> after</text:p>",
                 {"Before inside after"}},
        WalkCase{"LinkText",
                 "<text:p>See <text:a xlink:href=\"http://x\">site</text:a></text:p>",
                 {"See site"}},
        WalkCase{"HeadingText", "<text:h text:outline-level=\"1\">Title</text:h>", {"Title"}},
        WalkCase{"SpanInsideHeading", "<text:h>Title <text:span>part</text:span></text:h>", {"Title part"}},
        WalkCase{"EmptyParagraph", "<text:p/>", {""}},
        WalkCase{
            "EntitiesReplaced", "<text:p>A &amp; B &lt;c&gt; &quot;q&quot;</text:p>", {"A & B <c> \"q\""}},
        WalkCase{"SpacesAndTabs", "<text:p>a<text:s text:c=\"2\"/>b<text:tab/>c</text:p>", {"a  b\tc"}},
        WalkCase{"Picture",
                 "<text:p>Photo<draw:frame draw:name=\"i1\"><draw:image xlink:href=\"Pictures/a.png\" "
                 "xlink:type=\"simple\"/></draw:frame></text:p>",
                 {"Photo", "Pictures/a.png"}},
        WalkCase{"ImageWithoutReference", "<text:p>x<draw:frame><draw:image/></draw:frame></text:p>", {"x"}},
        WalkCase{"TableInText",
                 "<table:table "
                 "table:name=\"T\"><table:table-row><table:table-cell><text:p>c1</text:p></table:table-cell>"
                 "<table:table-cell><text:p>c2</text:p></table:table-cell></table:table-row></table:table>",
                 {"c1", "", "c2", "", ""}},
        WalkCase{"ListItems",
                 "<text:list><text:list-item><text:p>i1</text:p></text:list-item></text:list>",
                 {"i1"}},
        WalkCase{"DrawingPage", "<draw:page draw:name=\"p1\"><draw:frame/></draw:page>", {""}},
        WalkCase{"NoteLeavesTheParagraph",
                 "<text:p>Body<text:note><text:note-citation>1</text:note-citation><text:note-body>"
                 "<text:p>Note</text:p></text:note-body></text:note> more</text:p>",
                 {"Body more"}},
        WalkCase{
            "Spreadsheet",
            "<table:table table:name=\"S\"><table:table-row><table:table-cell office:value-type=\"float\" "
            "office:value=\"1\"><text:p>1</text:p></table:table-cell><table:table-cell "
            "office:value-type=\"float\" "
            "office:value=\"2\"><text:p>2</text:p></table:table-cell></table:table-row></table:table>",
            {"1", "", "2", "", ""},
            true},
        WalkCase{"RepeatedEmptyCells",
                 "<table:table><table:table-row><table:table-cell table:number-columns-repeated=\"1000\"/>"
                 "</table:table-row></table:table>",
                 {"", ""},
                 true},
        WalkCase{"LineBreaksInsideTheItem",
                 "<text:p>SSN 123-45-6789<text:line-break/>Jane<text:line-break/></text:p>",
                 {"SSN 123-45-6789\r\nJane\r\n"}},
        WalkCase{"FieldsShowTheirResults",
                 "<text:p>Page <text:page-number text:select-page=\"current\">3</text:page-number> of "
                 "<text:page-count>9</text:page-count>, <text:date>5/6/24</text:date></text:p>",
                 {"Page 3 of 9, 5/6/24"}},
        WalkCase{"MarkupWhiteSpaceIsOneSpace",
                 "<text:p>\n   Pretty\n   printed  <text:span>\n  text </text:span>\n here </text:p>",
                 {"Pretty printed text here "}},
        WalkCase{"ReferencesAndSoftHyphens",
                 "<text:p>&#x2116; &#8470; &amp;lt; &unknown; a&#xAD;b&#173;c\xC2\xAD\x64 &#0; &#xD800; &</text:p>",
                 {"\u2116 \u2116 &lt; &unknown; abcd &#0; &#xD800; &"}},
        WalkCase{"LeadingQuoteKept", "<text:p>\"Quoted\" text</text:p>", {"\"Quoted\" text"}},
        WalkCase{"SpaceRunsHaveACap", "<text:p>a<text:s text:c=\"100000\"/>b<text:s text:c=\"x\"/>c</text:p>",
                 {"a" + QString(TCustomOpenOfficeDocument::kMaxSpaceRun, ' ') + "b c"}},
        WalkCase{"CommentAndFrameLeaveTheParagraph",
                 "<text:p>Before <office:annotation><text:p>note</text:p></office:annotation>after "
                 "<draw:frame><draw:text-box><text:p>boxed</text:p></draw:text-box></draw:frame>end</text:p>",
                 {"Before after end"}},
        WalkCase{"DeletionReadWhereItWasMade",
                 "<text:tracked-changes><text:changed-region text:id=\"c1\"><text:deletion><office:change-info>"
                 "<dc:creator>Ann</dc:creator></office:change-info><text:p>gone 1234</text:p><text:p>two</text:p>"
                 "</text:deletion></text:changed-region><text:changed-region text:id=\"c2\"><text:deletion>"
                 "<text:p>between</text:p></text:deletion></text:changed-region><text:changed-region text:id=\"c3\">"
                 "<text:deletion><text:p>unplaced</text:p></text:deletion></text:changed-region>"
                 "<text:changed-region text:id=\"c4\"><text:insertion/></text:changed-region></text:tracked-changes>"
                 "<text:p>Kept <text:change text:change-id=\"c1\"/>text<text:change text:change-id=\"c1\"/></text:p>"
                 "<text:change text:change-id=\"c2\"/><text:p>Last<text:change text:change-id=\"nothing\"/></text:p>",
                 {"Kept gone 1234\r\ntwotext", "between", "Last", "unplaced"}},
        WalkCase{"IndexTemplatesLeftOut",
                 "<text:table-of-content><text:table-of-content-source><text:index-title-template>Contents"
                 "</text:index-title-template></text:table-of-content-source><text:index-body><text:p>Chapter\t1"
                 "</text:p></text:index-body></text:table-of-content>",
                 {"Chapter 1"}},
        WalkCase{
            "UnclosedElements", "<text:p>one</text:p><text:p>two<text:span>three", {"one", "twothree"}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- stories ------------------------------------------------------------------------------

QString StoriesOf(TCustomOpenOfficeDocument &doc)
{
    // One line for each story, its items joined by a bar, so a single comparison covers the names,
    // the order of the stories and the order within them.
    QStringList out;
    for (const TDocumentStory &story : doc.Stories())
        out << story.Name + ": " + story.Text.Items().join(" | ");
    return out.join("\n");
}

TEST(OpenOfficeDocument, StoriesOfATextDocument)
{
    // The header for left pages and the footer for first pages go into the same stories as the
    // plain ones. F1 stands in a table cell, yet the footers story holds no empty items for the
    // ends of the cell and row.
    const QByteArray styles =
        kDecl + "<office:document-styles" + kNs + "><office:master-styles>"
        "<style:master-page style:name=\"Standard\"><style:header><text:p>H1</text:p></style:header>"
        "<style:header-left><text:p>H2</text:p></style:header-left><style:footer><table:table><table:table-row>"
        "<table:table-cell><text:p>F1</text:p></table:table-cell></table:table-row></table:table></style:footer>"
        "<style:footer-first><text:p>F2 <text:page-number>1</text:page-number></text:p></style:footer-first>"
        "</style:master-page></office:master-styles></office:document-styles>";
    // Properties are filed one item each, with a user-defined one written as its name and value,
    // Account: 12. The generator, the date and the user-defined property without a value are left
    // out of the story.
    const QByteArray meta =
        kDecl + "<office:document-meta><office:meta><meta:generator>Gen</meta:generator><dc:title> T </dc:title>"
        "<dc:subject>S</dc:subject><meta:keyword>k1</meta:keyword><meta:keyword>k2</meta:keyword>"
        "<dc:description>D &amp; more</dc:description><meta:initial-creator>Ann</meta:initial-creator>"
        "<dc:creator>Bob</dc:creator><dc:date>2024-01-01T00:00:00</dc:date>"
        "<meta:user-defined meta:name=\"Account\" meta:value-type=\"string\">12</meta:user-defined>"
        "<meta:user-defined meta:name=\"Empty\"/></office:meta></office:document-meta>";
    // The note-class decides between footnotes and endnotes, and the citation number is not part
    // of the note's text. The comment's creator is dropped as well. The picture inside the text
    // box is filed with the box, between Box and Shape.
    const QByteArray content = ContentXml(
        "<text:p>Body<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:p>Foot</text:p></text:note-body></text:note><text:note text:note-class=\"endnote\">"
        "<text:note-body><text:p>End</text:p></text:note-body></text:note></text:p>"
        "<text:p><office:annotation><dc:creator>Ann</dc:creator><text:p>Comment</text:p></office:annotation>"
        "<draw:frame><draw:text-box><text:p>Box</text:p><draw:frame><draw:image xlink:href=\"p.png\"/>"
        "</draw:frame></draw:text-box></draw:frame><draw:custom-shape><text:p>Shape</text:p></draw:custom-shape></text:p>");
    TOpenOfficeTextDocument doc;
    LoadDocument(doc, Package({ZipEntry("content.xml", content), ZipEntry("styles.xml", styles),
                               ZipEntry("meta.xml", meta)}));
    // The second paragraph holds nothing but a comment and frames. Their text goes to stories, and
    // the paragraph itself stays as an empty item before the epilogue.
    EXPECT_EQ(doc.Text().Items(), (QStringList{"", "Body", "", ""}));
    // Stories from the content come first, in the order their text was met, then headers and
    // footers from styles.xml, and the properties last.
    EXPECT_EQ(StoriesOf(doc), "footnotes: Foot\nendnotes: End\ncomments: Comment\n"
                              "text boxes: Box | p.png | Shape\nheaders: H1 | H2\nfooters: F1 | F2 1\n"
                              "properties: T | S | k1 | k2 | D & more | Ann | Bob | Account: 12");

    // Without text nothing is filed, not even the properties.
    TOpenOfficeTextDocument summaryOnly;
    summaryOnly.ParseItems = TSMWParseItems{wpiSummaryInformation};
    LoadDocument(summaryOnly, Package({ZipEntry("content.xml", content), ZipEntry("meta.xml", meta)}));
    EXPECT_TRUE(summaryOnly.Stories().empty());
    // The summary keeps the title's spaces as written, while the story above has it trimmed to T.
    EXPECT_EQ(summaryOnly.SummaryInformation.Title, " T ");
}

TEST(OpenOfficeDocument, ASpreadsheetsCommentsAndShapes)
{
    TOpenOfficeSpreadsheet doc;
    LoadDocument(doc, Package({ZipEntry(
                          "content.xml",
                          ContentXml("<table:table><table:shapes><draw:rect><text:p>Shape</text:p></draw:rect>"
                                     "</table:shapes><table:table-row><table:table-cell><office:annotation>"
                                     "<dc:date>2024</dc:date><text:p>Note</text:p><text:p>two</text:p></office:annotation>"
                                     "<text:p>A1</text:p></table:table-cell></table:table-row></table:table>",
                                     "office:spreadsheet"))}));
    // After A1 come the end of the cell, the end of the row and the epilogue, all empty. The
    // comment inside the cell and the shape before the rows add nothing here.
    EXPECT_EQ(doc.Text().Items(), (QStringList{"", "A1", "", "", ""}));
    // The shape comes first because table:shapes stands before the rows. Each paragraph of the
    // comment is an item, and its date is left out.
    EXPECT_EQ(StoriesOf(doc), "text boxes: Shape\ncomments: Note | two");
}

TEST(OpenOfficeDocument, APresentationsSlidesNotesAndFooters)
{
    TOpenOfficePresentation doc;
    // The prompt text of the master's box must turn up in neither the text nor a story.
    const QByteArray styles = kDecl + "<office:document-styles><office:master-styles><style:master-page>"
                                      "<draw:frame><draw:text-box><text:p>Click to edit</text:p></draw:text-box>"
                                      "</draw:frame></style:master-page></office:master-styles></office:document-styles>";
    // Text boxes and shapes on a slide are the slide's own text, so unlike in a text document they
    // stay among the items. The empty item after Shape marks the end of the page, and the last is
    // the epilogue.
    LoadDocument(doc, Package({ZipEntry("content.xml",
                                        ContentXml("<presentation:footer-decl presentation:name=\"f1\">Foot &amp; 1"
                                                   "</presentation:footer-decl><draw:page><draw:frame><draw:text-box>"
                                                   "<text:p>Slide</text:p></draw:text-box></draw:frame><draw:custom-shape>"
                                                   "<text:p>Shape</text:p></draw:custom-shape><officeooo:annotation>"
                                                   "<text:p>Remark</text:p></officeooo:annotation><presentation:notes>"
                                                   "<draw:frame><draw:text-box><text:p>Said</text:p></draw:text-box>"
                                                   "</draw:frame></presentation:notes></draw:page>",
                                                   "office:presentation")),
                               ZipEntry("styles.xml", styles)}));
    // The masters are templates: not read.
    EXPECT_EQ(doc.Text().Items(), (QStringList{"", "Slide", "Shape", "", ""}));
    // The footer is declared ahead of the slides, which puts its story first. A comment is
    // recognised under the officeooo: prefix as it is under office:, and speaker notes get a story
    // of their own.
    EXPECT_EQ(StoriesOf(doc), "footers: Foot & 1\ncomments: Remark\nnotes: Said");
}

TEST(OpenOfficeDocument, FlatDocumentsAreTheSameXmlInOneFile)
{
    // A byte order mark and white space before the declaration must not keep the data from being
    // taken for markup. The metadata, the masters and the body all stand in one element here,
    // where a package spreads them over three members.
    const QByteArray flat =
        "\xEF\xBB\xBF \r\n" + kDecl + "<office:document" + kNs + "><office:meta><dc:title>Flat</dc:title></office:meta>"
        "<office:master-styles><style:master-page><style:footer><text:p>Foot</text:p></style:footer>"
        "</style:master-page></office:master-styles><office:body><office:text><text:p>One <text:span>two</text:span>"
        "</text:p></office:text></office:body></office:document>";
    TOpenOfficeTextDocument doc;
    LoadDocument(doc, flat);
    EXPECT_EQ(doc.Text().Items(), (QStringList{"", "One two", ""}));
    // The metadata stands first in the file, but its story still comes after the footers.
    EXPECT_EQ(StoriesOf(doc), "footers: Foot\nproperties: Flat");
    EXPECT_EQ(doc.SummaryInformation.Title, "Flat");
    EXPECT_TRUE(doc.Incomplete().isEmpty());

    // What is neither a package nor markup reads as an empty package, as before.
    TOpenOfficeTextDocument other;
    LoadDocument(other, "plain text 4111111111111234");
    EXPECT_EQ(other.Text().Items(), (QStringList{"", ""}));
}

TEST(OpenOfficeDocument, EachReaderReadsItsOwnContentElement)
{
    // A text reader finds no text element in a spreadsheet's content, and the other way round.
    TOpenOfficeTextDocument text;
    LoadDocument(text,
                 Package({ZipEntry("content.xml", ContentXml("<text:p>x</text:p>", "office:spreadsheet"))}));
    // A mismatch is not an error: the reader goes to office:body, looks there for its own content
    // element and, finding none, writes just the prologue and epilogue.
    EXPECT_EQ(text.Text().Items(), (QStringList{"", ""}));
    TOpenOfficeSpreadsheet sheet;
    LoadDocument(sheet, Package({ZipEntry("content.xml", ContentXml("<text:p>x</text:p>", "office:text"))}));
    EXPECT_EQ(sheet.Text().Items(), (QStringList{"", ""}));
    EXPECT_EQ(sheet.RootElement(), "office:body");
    EXPECT_EQ(sheet.ContentElement(), "office:spreadsheet");
}

TEST(OpenOfficeDocument, WithoutContentOnlyPrologueAndEpilogue)
{
    TOpenOfficeTextDocument doc;
    // A missing content.xml is taken as an empty document, not as a failure.
    LoadDocument(doc, Package({ZipEntry("styles.xml", "<x/>")}));
    EXPECT_EQ(doc.Text().Items(), (QStringList{"", ""}));
}

TEST(OpenOfficeDocument, WithoutTextItemNothingInText)
{
    TOpenOfficeTextDocument doc;
    doc.ParseItems = TSMWParseItems{wpiSummaryInformation};
    LoadDocument(doc, Package({ZipEntry("content.xml", ContentXml("<text:p>x</text:p>"))}));
    // Not even the prologue and epilogue are written, unlike a document whose text was asked for
    // and turned out empty.
    EXPECT_EQ(doc.Text().Count(), 0);
}

TEST(OpenOfficeDocument, ConvertSysCharResults)
{
    TOpenOfficeSpreadsheet doc;
    QList<TSMWordSysChar> seen;
    // The handler is called with a kind and a value and gives its answer through result. For a
    // picture the value is the image's reference, which is why p.png comes back in brackets.
    doc.OnConvertSysChar = [&](TMSWBaseDocument *, TSMWordSysChar kind, const QString &value,
                               QString &result) {
        seen.append(kind);
        if (kind == scColumnEnd)
            result = QStringLiteral("|");
        else if (kind == scIncludePicture)
            result = QStringLiteral("[") + value + QStringLiteral("]");
        else
            result = QStringLiteral("ignored");
    };
    LoadDocument(
        doc, Package({ZipEntry(
                 "content.xml",
                 ContentXml("<table:table><table:table-row><table:table-cell><text:p>a</text:p>"
                            "<draw:frame><draw:image xlink:href=\"p.png\"/></draw:frame></table:table-cell>"
                            "</table:table-row></table:table><draw:page/>",
                            "office:spreadsheet"))}));
    // The picture's item is its reference followed by the handler's result, p.png and [p.png]. The
    // ends of the cell, the row and the page have the result alone, where the tests without a
    // handler see empty items.
    EXPECT_EQ(doc.Text().Items(), (QStringList{"", "a", "p.png[p.png]", "|", "|", "ignored", ""}));
    // The row's end is reported with the same kind as the cell's, hence scColumnEnd twice for one
    // cell in one row. The result given for scUnknown does not show in the text.
    EXPECT_EQ(seen,
              (QList<TSMWordSysChar>{scUnknown, scIncludePicture, scColumnEnd, scColumnEnd, scEndOfPage}));
}

TEST(OpenOfficeDocument, HtmlMarkup)
{
    TOpenOfficeTextDocument doc;
    doc.TextFormating = tfHTML;
    LoadDocument(
        doc,
        Package({ZipEntry(
            "content.xml",
            ContentXml(
                "<text:p text:style-name=\"P1\">A</text:p><text:p>B</text:p>"
                "<table:table><table:table-row><table:table-cell><text:p>c</text:p></table:table-cell>"
                "</table:table-row></table:table>"
                "<text:list><text:list-item><text:p>i</text:p></text:list-item></text:list>"
                "<text:p>x<draw:frame><draw:image xlink:href=\"Pictures/1.png\"/></draw:frame></text:p>"))}));
    QStringList items = doc.Text().Items();
    // Stops the test before first() and last() could be called on an empty list.
    ASSERT_GE(items.size(), 4);
    EXPECT_TRUE(items.first().startsWith("<html>"));
    EXPECT_TRUE(items.last().endsWith("</html>"));
    // Drops the prologue and epilogue, checked above by their start and end, so that the list
    // below is just what stands between them.
    items = items.mid(1, items.size() - 2);
    // The style lines are written even though the automatic styles are empty. A paragraph's style
    // name becomes its class: A has P1, B names none and gets none. The picture comes after the
    // closing tag of the paragraph that holds it, as it follows the paragraph in plain text.
    EXPECT_EQ(items, (QStringList{"<style type=\"text/css\">", "</style>", "<p class=\"P1\">A</p>",
                                  "<p>B</p>", "<table border=\"1\">", "  <tr>", "    <td>", "<p>c</p>",
                                  "    </td>", "  </tr>", "</table>", "<ul>", "  <li>", "<p>i</p>", "  </li>",
                                  "</ul>", "<p>x</p>", "<img src=\"Pictures/1.png\"><br>"}));
}

TEST(OpenOfficeDocument, RtfParagraphs)
{
    TOpenOfficeTextDocument doc;
    doc.TextFormating = tfRTF;
    LoadDocument(doc, Package({ZipEntry("content.xml", ContentXml("<text:p>A</text:p>"))}));
    ASSERT_EQ(doc.Text().Count(), 3);
    EXPECT_TRUE(doc.Text()[0].startsWith("{\\rtf1"));
    // The space after \par ends the control word in RTF, so the text of a following paragraph
    // cannot run into it.
    EXPECT_EQ(doc.Text()[1], "A\\par ");
    // The brace closes the group that the prologue opened.
    EXPECT_EQ(doc.Text()[2], "\r\n}");
}

TEST(OpenOfficeDocument, StylesAreReadAndWritten)
{
    // Six styles that differ in element or family, which decides the class each is read into:
    // paragraph and text give TOOStyleText, graphic gives TOOStyleGraphic, a list style
    // TOOStyleNumList, and the table and number styles the plain TOOStyle.
    const QByteArray styles =
        "<office:automatic-styles>"
        "<style:style style:name=\"P1\" style:family=\"paragraph\" style:parent-style-name=\"Standard\">"
        "<style:text-properties fo:text-align=\"center\" fo:font-weight=\"bold\" fo:font-style=\"italic\" "
        "style:text-underline-style=\"solid\" fo:text-underline-style=\"solid\" fo:color=\"#ff0000\" "
        "fo:background-color=\"#00ff00\" fo:font-size=\"14pt\"/></style:style>"
        "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties "
        "fo:text-align=\"end\"/></style:style>"
        "<style:style style:name=\"fr1\" style:family=\"graphic\"><style:graphic-properties "
        "fo:clip=\"rect(1cm, 2cm, 3.5cm, 4cm)\"/></style:style>"
        "<style:style style:name=\"ta1\" style:family=\"table\"/>"
        "<text:list-style style:name=\"L1\"/>"
        "<number:number-style style:name=\"N1\"/>"
        "</office:automatic-styles>";
    TOpenOfficeTextDocument doc;
    doc.TextFormating = tfHTML;
    LoadDocument(doc, Package({ZipEntry("content.xml", ContentXml("", "office:text", styles))}));
    ASSERT_EQ(doc.Styles.Count(), 6);
    auto *p1 = dynamic_cast<TOOStyleText *>(doc.Styles.FindByStyleName("P1"));
    // A style that is missing or of another class gives null here, and the test stops before using
    // it.
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->StyleParent, "Standard");
    EXPECT_EQ(p1->Alignment, TOOAlignment::Centre);
    EXPECT_TRUE(p1->TextFont.Bold && p1->TextFont.Italic && p1->TextFont.Underline);
    // Red is the high byte: #ff0000 reads as 0xFF0000, with no swap of red and blue.
    EXPECT_EQ(p1->TextFont.Color, 0xFF0000u);
    EXPECT_EQ(p1->Color, 0x00FF00u);
    EXPECT_EQ(p1->TextFont.Size, 14);
    auto *t1 = dynamic_cast<TOOStyleText *>(doc.Styles.FindByStyleName("T1"));
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1->Alignment, TOOAlignment::Right);
    // No background is given for T1, and the colour is then white.
    EXPECT_EQ(t1->Color, 0xFFFFFFu);
    auto *fr1 = dynamic_cast<TOOStyleGraphic *>(doc.Styles.FindByStyleName("fr1"));
    ASSERT_NE(fr1, nullptr);
    // Lengths are cut to whole numbers, not rounded: 3.5cm gives 3.
    EXPECT_EQ(fr1->ClipRect, (TOOClipRect{1, 2, 3, 4}));
    // Compares the exact class, since a cast to TOOStyle would also accept the classes derived
    // from it.
    EXPECT_EQ(typeid(*doc.Styles.FindByStyleName("ta1")), typeid(TOOStyle));
    auto *l1 = dynamic_cast<TOOStyleNumList *>(doc.Styles.FindByStyleName("L1"));
    ASSERT_NE(l1, nullptr);
    // L1 names no bullet, so this is the character a list style starts with.
    EXPECT_EQ(l1->BulletChar, QChar(7));
    EXPECT_EQ(typeid(*doc.Styles.FindByStyleName("N1")), typeid(TOOStyle));
    // Names are matched with regard to case: P1 exists, p1 does not.
    EXPECT_EQ(doc.Styles.FindByStyleName("p1"), nullptr);

    const QStringList items = doc.Text().Items();
    // The prologue is at 0, the opening style line at 1, the six styles at 2 to 7 in document
    // order and the closing line at 8. P1 is therefore items[2] and fr1 items[4].
    ASSERT_GE(items.size(), 9);
    EXPECT_EQ(items[1], "<style type=\"text/css\">");
    EXPECT_EQ(
        items[2],
        ".P1 { font-family: paragraph;\r\nfont-size: 14pt;color: #ff0000;\r\nbackground: #00ff00;\r\n"
        "text-align: center;\r\nfont-weight: bold;\r\nfont-style: italic;\r\ntext-decoration: underline;}");
    EXPECT_EQ(items[4], ".fr1 { font-family: graphic;}");
    EXPECT_EQ(items[8], "</style>");

    // Plain text reads no styles.
    TOpenOfficeTextDocument plain;
    LoadDocument(plain, Package({ZipEntry("content.xml", ContentXml("", "office:text", styles))}));
    EXPECT_EQ(plain.Styles.Count(), 0);
}

TEST(OpenOfficeDocument, MetaProperties)
{
    // Mixes readable values with ones that cannot be read, a date of bad and a character count of
    // x, which must leave an invalid date and a zero without failing the load.
    const QByteArray meta =
        kDecl +
        "<office:document-meta><office:meta><meta:generator>Gen/1.0</meta:generator><dc:title>T&amp;1</"
        "dc:title>"
        "<dc:subject>S</dc:subject><meta:initial-creator>Ann</meta:initial-creator><meta:keyword>k</"
        "meta:keyword>"
        "<dc:description>D</dc:description><dc:creator>Bob</dc:creator>"
        "<meta:template xlink:type=\"simple\" xlink:href=\"file:///t.ott\" xlink:title=\"Tpl\"/>"
        "<meta:creation-date>2020-01-02T03:04:05.123</meta:creation-date><dc:date>bad</dc:date>"
        "<meta:editing-duration>PT1H2M30S</meta:editing-duration>"
        "<meta:document-statistic meta:page-count=\"2\" meta:word-count=\"30\" meta:character-count=\"x\" "
        "meta:paragraph-count=\"4\" "
        "meta:non-whitespace-character-count=\"150\"/></office:meta></office:document-meta>";
    TOpenOfficeTextDocument doc;
    LoadDocument(doc, Package({ZipEntry("content.xml", ContentXml("<text:p>x</text:p>")),
                               ZipEntry("meta.xml", meta)}));
    const TSMWordSummaryInformation &s = doc.SummaryInformation;
    EXPECT_EQ(s.AppName, "Gen/1.0");
    EXPECT_EQ(s.Title, "T&1");
    EXPECT_EQ(s.Subject, "S");
    EXPECT_EQ(s.Author, "Ann");
    EXPECT_EQ(s.Keywords, "k");
    EXPECT_EQ(s.Comments, "D");
    EXPECT_EQ(s.LastAuthor, "Bob");
    // The template's title and address are joined with a space.
    EXPECT_EQ(s.Template, "Tpl file:///t.ott");
    // The fraction .123 is dropped; the time is kept to the second.
    EXPECT_EQ(s.Created, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    EXPECT_FALSE(s.LastSaved.isValid());
    // One hour and two minutes make 62; the 30 seconds are cut, not rounded up.
    EXPECT_EQ(s.EditTime, 62);
    EXPECT_EQ(s.PageCount, 2);
    EXPECT_EQ(s.WordCount, 30);
    EXPECT_EQ(s.CharCount, 0);
    EXPECT_EQ(s.ParagraphCount, 4);
    // The count without white space has a field of its own, apart from CharCount.
    EXPECT_EQ(s.CharCount2, 150);
    EXPECT_EQ(doc.Text().Items(), (QStringList{"", "x", ""}));
}

struct DurationCase {
    const char *text;
    int minutes;
};

class EditingDurationTest : public testing::TestWithParam<DurationCase> {};

TEST_P(EditingDurationTest, Minutes)
{
    EXPECT_EQ(TCustomOpenOfficeDocument::EditingMinutes(GetParam().text), GetParam().minutes);
}

// Whole minutes are returned and left-over seconds dropped: 59 seconds give 0, and 125 give 2.
// Text that does not begin with PT gives 0, as P1DT2H shows, and so does a number without a unit,
// as in PT12. Hours too many for an int stop at its highest value, 2147483647, instead of
// overflowing.
INSTANTIATE_TEST_SUITE_P(Table, EditingDurationTest,
                         testing::Values(DurationCase{"PT1H2M30S", 62}, DurationCase{"PT90M", 90},
                                         DurationCase{"PT59S", 0}, DurationCase{"PT1.5H", 900},
                                         DurationCase{"P1DT2H", 0}, DurationCase{"", 0},
                                         DurationCase{"PT", 0}, DurationCase{"PT12", 0},
                                         DurationCase{"PT0H0M125S", 2},
                                         DurationCase{"PT99999999999999999999H", 2147483647}));

class OpenOfficeDamageTest : public testing::TestWithParam<qvtest::PackageDamageCase> {};

TEST_P(OpenOfficeDamageTest, EndsInTextOrOneError)
{
    TOpenOfficeTextDocument doc;
    // The bytes are made when the test runs, and the outcome is compared both ways: a case marked
    // false has to load without an error.
    EXPECT_EQ(qvtest::LoadFails(doc, GetParam().make()), GetParam().fails);
}

// Makes a package around one content.xml whose entry the callback may change, by setting false
// sizes or checksums or by replacing the packed bytes. The text is long enough to be deflated,
// which the cases on packed data need. A callback that does nothing leaves the package whole.
QByteArray ContentWith(std::function<void(ZipEntry &)> damage)
{
    return qvtest::DamagedMemberPackage(
        ZipEntry("content.xml", ContentXml("<text:p>some text that is long enough to compress</text:p>")),
        damage, Package);
}

// An empty input and one cut to 50 bytes are no errors: a zip lists its members at its end, so
// without that part there is no package to read. Once content.xml is found, a wrong checksum, a
// wrong size or a short stream has to fail.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenOfficeDamageTest,
    testing::Values(
        qvtest::PackageDamageCase{"Empty", [] { return QByteArray(); }, false},
        qvtest::PackageDamageCase{"Truncated", [] { return ContentWith([](ZipEntry &) {}).left(50); }, false},
        qvtest::PackageDamageCase{"WrongCrc", [] { return ContentWith([](ZipEntry &e) { e.crc = 1; }); },
                                  true},
        qvtest::PackageDamageCase{"WrongUncompressedSize",
                                  [] {
                                      return ContentWith([](ZipEntry &e) {
                                          e.uncompressedSize = uint32_t(e.data.size() + 10);
                                      });
                                  },
                                  true},
        qvtest::PackageDamageCase{"DeflateEndsEarly",
                                  [] {
                                      return ContentWith([](ZipEntry &e) {
                                          // Cutting the last 8 bytes leaves a deflate stream
                                          // without its end, while the entry's data stays whole.
                                          const QByteArray d = qvtest::RawDeflate(e.data);
                                          e.storedBytes = d.left(d.size() - 8);
                                      });
                                  },
                                  true},
        qvtest::PackageDamageCase{"StoredWithoutCrcCheck",
                                  [] {
                                      return ContentWith([](ZipEntry &e) {
                                          e.deflate = false;
                                          // Both sizes are set to the data's length because their
                                          // agreeing is what lets the checksum of 0 pass.
                                          e.compressedSize = uint32_t(e.data.size());
                                          e.uncompressedSize = uint32_t(e.data.size());
                                          e.crc =
                                              0; // stored members whose sizes agree are taken without a check
                                      });
                                  },
                                  false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OpenOfficeDocument, HugeAttributesAndManyElements)
{
    // 100 MB of attribute text: split into attribute nodes, the paragraphs still read.
    QByteArray content = "<text:p>a</text:p><text:p x=\"";
    content += QByteArray(100 * 1024 * 1024, 'v');
    content += "\">b</text:p>";
    const QStringList text = TextOf(content);
    EXPECT_EQ(text, (QStringList{"", "a", "b", ""}));
}

TEST(OpenOfficeDocument, DeepInlineAndFrameNestingNeedNoRecursion)
{
    // 200,000 spans inside one another, then 50,000 text boxes each anchored in the paragraph of
    // the one before.
    QByteArray spans = "<text:p>a";
    for (int i = 0; i < 200000; ++i)
        spans += "<text:span>";
    spans += "b";
    for (int i = 0; i < 200000; ++i)
        spans += "</text:span>";
    // Text after all the closing tags still belongs to the outer paragraph, which joins a, b and c
    // into one item.
    spans += "c</text:p>";
    QByteArray frames;
    // No box is closed before the next paragraph opens, so each paragraph after the first lies in
    // the box of the one before it.
    for (int i = 0; i < 50000; ++i)
        frames += "<text:p>f<draw:frame><draw:text-box>";
    for (int i = 0; i < 50000; ++i)
        frames += "</draw:text-box></draw:frame></text:p>";
    TOpenOfficeTextDocument doc;
    LoadDocument(doc, Package({ZipEntry("content.xml", ContentXml(spans + frames))}));
    ASSERT_EQ(doc.Text().Count(), 4);
    EXPECT_EQ(doc.Text()[1], "abc");
    EXPECT_EQ(doc.Text()[2], "f");
    ASSERT_EQ(doc.Stories().size(), 1u);
    // Of 50,000 paragraphs the outermost belongs to the body; the other 49,999 stand in text boxes
    // and share one story.
    EXPECT_EQ(doc.Stories()[0].Text.Count(), 49999);
}

TEST(OpenOfficeDocument, LoadFromFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.odt");
    qvtest::WriteFile(path, Package({ZipEntry("content.xml", ContentXml("<text:p>file</text:p>"))}));
    TOpenOfficeTextDocument doc;
    doc.LoadFromFile(path);
    EXPECT_EQ(doc.Text().Items(), (QStringList{"", "file", ""}));
    // The same object has just loaded a file, so the exception comes from the missing path alone.
    EXPECT_THROW(doc.LoadFromFile(dir.filePath("none.odt")), EFileNotFoundError);
}

} // namespace

// The body is read while the file is parsed, each part of it freed once read; a damaged flat file
// whose properties stand inside its body still has them read, and its body read once.
TEST(OpenDocumentFlat, PropertiesInsideADamagedBodyAreStillRead)
{
    const QByteArray flat =
        kDecl + "<office:document" + kNs +
        R"( xmlns:dc="http://purl.org/dc/elements/1.1/"><office:body><office:text><text:p>First</text:p>)"
        "<text:section><office:meta><dc:title>Title card 4111111111111111</dc:title></office:meta>"
        "<text:p>Second</text:p></text:section><text:p>Third</text:p></office:text>"
        "</office:body></office:document>";
    TOpenOfficeTextDocument doc;
    LoadDocument(doc, flat);
    // The title must not show up between First and Second, where the metadata stands, and each
    // paragraph appears once although the properties are read as well.
    EXPECT_EQ(doc.Text().Items(), QStringList({"", "First", "Second", "Third", ""}));
    ASSERT_EQ(doc.Stories().size(), 1u);
    // The name is held as UTF-16 and is converted for the comparison.
    EXPECT_EQ(doc.Stories()[0].Name, QString::fromUtf16(story::Properties));
    EXPECT_EQ(doc.Stories()[0].Text.Items(), QStringList{"Title card 4111111111111111"});
}
