/*
 * Builds small .docx packages in memory, loads them into TMSWordXDocument and compares the text
 * lists, stories and summary properties with expected values. Body markup goes through
 * DocxPackage, with extra members where a test needs headers, notes or properties; tests that must
 * control the whole member list zip it with Package instead. ParseItems and TextFormating steer
 * the load, so they are set before LoadDocument or not at all. Tables drive the body, date and
 * damage cases, and each test makes its own documents, so the tests do not depend on their order.
 */
#include "core/Documents/WordXmlReader.h"

#include "CfbWriter.h"
#include "DocumentPackages.h"
#include "core/Documents/ZipContainer.h"
#include "TestSupport.h"
#include "ZipWriter.h"
#include "core/Documents/CompoundFile.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::DocxPackage;
using qvtest::kWordDecl;
using qvtest::kWordNs;
using qvtest::LoadDocument;
using qvtest::WordDocumentXml;
using qvtest::ZipEntry;

namespace {

// Zips exactly the members given and returns only the bytes. A test that has to patch the finished
// archive needs the offsets too and calls BuildZip itself. MainPartWith also passes this function
// on as the step that turns its damaged member into an archive.
QByteArray Package(const QList<ZipEntry> &members)
{
    return qvtest::BuildZip(members).bytes;
}

// Gives a plain QStringList so that one EXPECT_EQ compares the number, order and content of all
// items at once.
QStringList Items(const TWideStrings &list)
{
    return list.Items();
}

// ---- the body: which elements give text ------------------------------------------------------

struct BodyCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char *name;
    QByteArray body;
    // One item per paragraph outside text boxes, as read with the default ParseItems. An empty
    // paragraph still counts: two of them give two empty strings.
    QStringList text;
    // An empty list here means "same as text". A case therefore cannot say that the load with
    // hidden text gives nothing while the default load gives something.
    QStringList withHiddenText = {}; // when different
    // Compared in every case, so leaving it empty states that the body has no text box paragraphs.
    QStringList textBoxes = {};      // the paragraphs of the text boxes
};

class WordXBodyTest : public testing::TestWithParam<BodyCase> {};

// Loads each body twice, into two separate documents: once with the default items and once with
// hidden text switched on. Most cases expect the same text from both, which shows that the extra
// item changes nothing but hidden runs.
TEST_P(WordXBodyTest, ReadsTheBody)
{
    const BodyCase &c = GetParam();
    TMSWordXDocument doc;
    LoadDocument(doc, DocxPackage(c.body));
    EXPECT_EQ(Items(doc.Text()), c.text);
    // Text box paragraphs are kept apart from the paragraph that holds the box. For the drawing
    // between "before " and "after", Text() has the single item "before after" and this list has
    // "box".
    EXPECT_EQ(Items(doc.TextBoxText), c.textBoxes);

    TMSWordXDocument hidden;
    // Include adds to the default set, so the text item that the first load relies on stays on.
    // Assigning a set with only this item would switch it off.
    hidden.ParseItems.Include(wpiHiddenText);
    LoadDocument(hidden, DocxPackage(c.body));
    EXPECT_EQ(Items(hidden.Text()), c.withHiddenText.isEmpty() ? c.text : c.withHiddenText);
}

// In NestedFieldInAnInstruction the inner field's result 7 still lies before the outer "separate",
// so it belongs to the outer instruction and only "shown" remains; field state must therefore
// nest. It must also outlive a paragraph, as FieldResultOverParagraphs opens a field in one and
// ends it in the next. HiddenRun joins "shown " and " again" into "shown  again" with two spaces.
// Character references and the XML entities are replaced, while &nbsp; and a lone & stay as
// written. A paragraph that is never closed adds no item.
INSTANTIATE_TEST_SUITE_P(
    Table, WordXBodyTest,
    testing::Values(
        BodyCase{"TwoParagraphs",
                 "<w:p><w:r><w:t>First</w:t></w:r></w:p><w:p><w:r><w:t>Second</w:t></w:r></w:p>",
                 {"First", "Second"}},
        BodyCase{
            "RunsJoinInOneLine",
            "<w:p><w:pPr><w:pStyle w:val=\"Title\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Card </w:t></w:r>"
            "<w:r><w:t xml:space=\"preserve\"> 4111</w:t></w:r></w:p>",
            {"Card  4111"}},
        BodyCase{"TabBetweenTexts",
                 "<w:p><w:r><w:t>Left</w:t><w:tab/><w:t>Right</w:t></w:r></w:p>",
                 {"Left\tRight"}},
        BodyCase{"TabStopsAreNoText",
                 "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
                 "<w:r><w:t>X</w:t></w:r></w:p>",
                 {"X"}},
        BodyCase{"HiddenRun",
                 "<w:p><w:r><w:t>shown </w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr><w:t>secret</w:t></w:r>"
                 "<w:r><w:t> again</w:t></w:r></w:p>",
                 {"shown  again"},
                 {"shown secret again"}},
        BodyCase{"HiddenParagraphMarkDoesNotHideRuns",
                 "<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>",
                 {"x"}},
        BodyCase{
            "HyperlinkTextIsRead",
            "<w:p><w:r><w:t>a</w:t></w:r><w:hyperlink r:id=\"rId4\"><w:r><w:t>link</w:t></w:r></w:hyperlink>"
            "<w:r><w:t>b</w:t></w:r></w:p>",
            {"alinkb"}},
        BodyCase{"FieldsControlsInsertionsAndBreaksAreRead",
                 "<w:p><w:fldSimple w:instr=\"PAGE\"><w:r><w:t>1</w:t></w:r></w:fldSimple>"
                 "<w:sdt><w:sdtContent><w:r><w:t>ctl</w:t></w:r></w:sdtContent></w:sdt>"
                 "<w:ins w:id=\"1\"><w:r><w:t>ins</w:t></w:r></w:ins>"
                 "<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r></w:p>",
                 {"1ctlinsa\nb"}},
        BodyCase{"ComplexFieldShowsItsResultNotItsInstruction",
                 "<w:p><w:r><w:t>Ref </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                 "<w:r><w:instrText> REF bm \\h </w:instrText></w:r><w:r><w:t>instr</w:t></w:r>"
                 "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>123-45-6789</w:t></w:r>"
                 "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t> done</w:t></w:r></w:p>",
                 {"Ref 123-45-6789 done"}},
        BodyCase{"NestedFieldInAnInstructionIsNotShown",
                 "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>IF </w:instrText></w:r>"
                 "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
                 "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r>"
                 "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                 "<w:r><w:t>shown</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
                 {"shown"}},
        BodyCase{"FieldResultOverParagraphs",
                 "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>TOC</w:instrText>"
                 "<w:fldChar w:fldCharType=\"separate\"/><w:t>one</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t>two</w:t><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
                 {"one", "two"}},
        BodyCase{"DeletedTextBookmarksAndSmartTags",
                 "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"a\"/><w:r><w:t>SSN </w:t></w:r><w:bookmarkEnd w:id=\"0\"/>"
                 "<w:del w:id=\"2\"><w:r><w:delText>123-45-6789</w:delText></w:r></w:del>"
                 "<w:smartTag w:element=\"x\"><w:r><w:t> tag</w:t></w:r></w:smartTag></w:p>",
                 {"SSN 123-45-6789 tag"}},
        BodyCase{"ContentControlSettingsAreNoText",
                 "<w:p><w:sdt><w:sdtPr><w:alias w:val=\"a\"/><w:dropDownList><w:listItem w:displayText=\"x\"/>"
                 "</w:dropDownList></w:sdtPr><w:sdtContent><w:r><w:t>chosen</w:t></w:r></w:sdtContent></w:sdt></w:p>",
                 {"chosen"}},
        BodyCase{"BreaksAroundANumber",
                 "<w:p><w:r><w:t>SSN 123-45-6789</w:t><w:br/><w:t>Jane Roe</w:t><w:cr/><w:t>4111</w:t>"
                 "<w:br w:type=\"page\"/></w:r></w:p>",
                 {"SSN 123-45-6789\nJane Roe\n4111\n"}},
        BodyCase{"HyphensAsTheyShow",
                 "<w:p><w:r><w:t>re</w:t><w:softHyphen/><w:t>ad 123</w:t><w:noBreakHyphen/><w:t>45 x\xC2\xADy</w:t>"
                 "<w:ptab w:relativeTo=\"margin\"/><w:t>z</w:t></w:r></w:p>",
                 {"read 123-45 xy\tz"}},
        BodyCase{"VanishSwitchedOffHidesNothing",
                 "<w:p><w:r><w:rPr><w:vanish w:val=\"0\"/></w:rPr><w:t>seen</w:t></w:r></w:p>",
                 {"seen"}},
        BodyCase{"DrawingWithFallbackPictureReadOnce",
                 "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx><w:txbxContent>"
                 "<w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent></wps:txbx></w:drawing></mc:Choice>"
                 "<mc:Fallback><w:pict><v:textbox><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent>"
                 "</v:textbox></w:pict></mc:Fallback></mc:AlternateContent><w:t>after</w:t></w:r></w:p>",
                 {"after"},
                 {},
                 {"box"}},
        BodyCase{"EntitiesAreReplaced", "<w:p><w:r><w:t>A &amp; B &lt; &#x31;&#50;</w:t></w:r></w:p>", {"A & B < 12"}},
        BodyCase{"TableParagraphs",
                 "<w:tbl><w:tblPr/><w:tr><w:tc><w:p><w:r><w:t>c1</w:t></w:r></w:p></w:tc>"
                 "<w:tc><w:p><w:r><w:t>c2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
                 {"c1", "c2"}},
        BodyCase{"NestedTable",
                 "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p><w:r><w:t>inner</w:t></w:r></w:p></w:tc></"
                 "w:tr></w:tbl>"
                 "<w:p/></w:tc></w:tr></w:tbl>",
                 {"inner", ""}},
        BodyCase{"EmptyParagraphs", "<w:p/><w:p></w:p>", {"", ""}},
        BodyCase{"TextBoxIsNoPartOfItsParagraph",
                 "<w:p><w:r><w:t>before </w:t><w:drawing><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p>"
                 "</w:txbxContent></w:drawing><w:t>after</w:t></w:r></w:p>",
                 {"before after"},
                 {},
                 {"box"}},
        BodyCase{"MathTextInARun", "<w:p><w:r><m:t>x=1</m:t></w:r></w:p>", {"x=1"}},
        BodyCase{"NonAsciiText",
                 "<w:p><w:r><w:t>Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC</w:t></w:r></w:p>",
                 {QString::fromUtf8("Grüße €")}},
        BodyCase{"UnclosedParagraphGivesNothing", "<w:p><w:r><w:t>abc", {}},
        BodyCase{"EntityLookingTextEverywhere",
                 "<w:p><w:r><w:t>&amp;&amp;&lt;&#9;&#xd;&nbsp;&</w:t></w:r></w:p>",
                 {"&&<\t\r&nbsp;&"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The main part starts right at its root element, without kWordDecl. The package also holds no
// relationships, so the part is found by its usual name alone.
TEST(WordXDocument, DocumentWithoutDeclarationIsReadToo)
{
    TMSWordXDocument doc;
    LoadDocument(
        doc, Package({ZipEntry("word/document.xml",
                               "<w:document" + kWordNs +
                                   "><w:body><w:p><w:r><w:t>x</w:t></w:r></w:p></w:body></w:document>")}));
    EXPECT_EQ(Items(doc.Text()), QStringList{"x"});
}

// A package's XML is UTF-8 whatever its declaration says or how it quotes it (python-docx writes
// single quotes); a part with a byte-order mark of UTF-16 is read as such.
TEST(WordXDocument, PartsAreUtf8UnlessMarkedOtherwise)
{
    const QByteArray single = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<w:document" + kWordNs +
                              "><w:body><w:p><w:r><w:t>M\xC3\xBCller \xC3\x86r\xC3\xB8</w:t></w:r></w:p></w:body></w:document>";
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows:
    // an "e" in the same literal would become part of the escape instead of the last letter of the
    // title.
    const QByteArray core = "<?xml version='1.0' encoding='UTF-8'?><cp:coreProperties><dc:title>Gr\xC3\xBC\xC3\x9F"
                            "e</dc:title></cp:coreProperties>";
    TMSWordXDocument doc;
    LoadDocument(doc, Package({ZipEntry("word/document.xml", single), ZipEntry("docProps/core.xml", core)}));
    EXPECT_EQ(Items(doc.Text()), QStringList{QString::fromUtf8("Müller Ærø")});
    EXPECT_EQ(doc.SummaryInformation.Title, QString::fromUtf8("Grüße"));
    // Body text is not a story, so the only one is the property story with the title. The
    // assertion stops the test before index 0 is used on an empty list.
    ASSERT_EQ(doc.Stories().size(), 1u);
    EXPECT_EQ(doc.Stories()[0].Text.Items(), QStringList{QString::fromUtf8("Grüße")});

    // FF FE marks little-endian UTF-16, so the loop below writes the low byte of each unit first:
    // é, U+00E9, becomes E9 00.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : QString::fromUtf8("<w:document><w:body><w:p><w:r><w:t>\xC3\xA9t\xC3\xA9</w:t></w:r></w:p></w:body></w:document>"))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    // Reuses the document that has just read UTF-8, so the encoding is settled anew for each part
    // and not kept from the earlier load.
    LoadDocument(doc, Package({ZipEntry("word/document.xml", utf16)}));
    EXPECT_EQ(Items(doc.Text()), QStringList{QString::fromUtf8("été")});
}

// A readable archive without a main part is no error: the load ends normally with an empty text.
// Damage to a main part that does exist raises an exception instead, as the damage table below
// shows.
TEST(WordXDocument, PackageWithoutMainPartHasNoText)
{
    TMSWordXDocument doc;
    LoadDocument(doc, Package({ZipEntry("[Content_Types].xml", "<Types/>"),
                               ZipEntry("word/styles.xml", "<w:styles/>")}));
    EXPECT_EQ(doc.Text().Count(), 0);
}

// Both the folder and the file name differ in case from word/document.xml, so the lookup has to
// ignore case over the whole member path.
TEST(WordXDocument, MemberNamesAreFoundWithoutRegardToCase)
{
    TMSWordXDocument doc;
    LoadDocument(
        doc, Package({ZipEntry("Word/Document.XML", WordDocumentXml("<w:p><w:r><w:t>x</w:t></w:r></w:p>"))}));
    EXPECT_EQ(Items(doc.Text()), QStringList{"x"});
}

// ---- the other parts ------------------------------------------------------------------------

TEST(WordXDocument, HeaderAndFooterGoToTheirListsNotesToo)
{
    // The note's paragraphs sit one level deeper than those of a header, inside a w:footnote
    // element, and only their text is expected in the list.
    const QByteArray notes =
        kWordDecl + "<w:footnotes" + kWordNs +
        "><w:footnote w:id=\"1\"><w:p><w:r><w:t>note</w:t></w:r></w:p></w:footnote></w:footnotes>";
    const QByteArray endnotes =
        kWordDecl + "<w:endnotes" + kWordNs +
        "><w:endnote w:id=\"1\"><w:p><w:r><w:t>end</w:t></w:r></w:p></w:endnote></w:endnotes>";
    TMSWordXDocument doc;
    LoadDocument(
        doc,
        DocxPackage("<w:p><w:r><w:t>body</w:t></w:r></w:p>",
                    {ZipEntry("word/footnotes.xml", notes), ZipEntry("word/endnotes.xml", endnotes),
                     ZipEntry("word/header1.xml", kWordDecl + "<w:hdr" + kWordNs +
                                                      "><w:p><w:r><w:t>head</w:t></w:r></w:p></w:hdr>"),
                     ZipEntry("word/header2.xml", kWordDecl + "<w:hdr" + kWordNs +
                                                      "><w:p><w:r><w:t>h2</w:t></w:r></w:p></w:hdr>"),
                     ZipEntry("word/footer1.xml", kWordDecl + "<w:ftr" + kWordNs +
                                                      "><w:p><w:r><w:t>foot</w:t></w:r></w:p></w:ftr>")}));
    // Text() holds the body alone; paragraphs of the other parts must not leak into it.
    EXPECT_EQ(Items(doc.Text()), QStringList{"body"});
    // Only header1.xml feeds this list. The "h2" of header2.xml shows up in the stories alone.
    EXPECT_EQ(Items(doc.HeaderText), QStringList{"head"});
    EXPECT_EQ(Items(doc.FooterText), QStringList{"foot"});
    EXPECT_EQ(Items(doc.FootNoteText), QStringList{"note"});
    EXPECT_EQ(Items(doc.EndNoteText), QStringList{"end"});
    EXPECT_EQ(doc.AnnotationText.Count(), 0);
    // Every header part is a story, not only the first.
    QStringList stories;
    for (const TDocumentStory &story : doc.Stories())
        stories.append(story.Name + ": " + story.Text.Items().join("|"));
    // Both header parts join in one story, in the order of their numbers. Kinds without text, here
    // comments, text boxes and properties, give no story at all rather than an empty one.
    EXPECT_EQ(stories, QStringList({"headers: head|h2", "footers: foot", "footnotes: note", "endnotes: end"}));
}

// The stories as "name: item|item", in the order Stories() gives them.
QStringList StoryTexts(const TMSWBaseDocument &doc)
{
    // The bar only separates items, as in "headers: first|third", so a test text that itself
    // contains a bar would make the result ambiguous.
    QStringList out;
    for (const TDocumentStory &story : doc.Stories())
        out.append(story.Name + ": " + story.Text.Items().join("|"));
    return out;
}

// Wraps markup in a complete part. The root is used for both the start and the end tag, so it must
// be a bare name with its prefix and no attributes. kWordNs follows it directly and so has to
// begin with a space. The mc prefix is declared for markup with AlternateContent, such as the
// header box below.
QByteArray Part(const char *root, const QByteArray &inside)
{
    return kWordDecl + "<" + root + kWordNs + " xmlns:mc=\"m\">" + inside + "</" + root + ">";
}

// Mixes parts named by relationships with parts found by their usual names, and puts them into the
// archive in another order than the stories are expected in. The result must depend on neither the
// order of the relationships nor that of the members, and no part may appear twice.
TEST(WordXDocument, EveryStoryOnceInAFixedOrder)
{
    // Lists the footer before the header and leaves out header1.xml and footnotes.xml. ftrEven.xml
    // fits no usual name, so its footer can be reached only through this list.
    const QByteArray rels =
        R"(<?xml version="1.0"?><Relationships xmlns="x">)"
        R"(<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="ftrEven.xml"/>)"
        R"(<Relationship Id="r2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header3.xml"/>)"
        R"(<Relationship Id="r3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/>)"
        R"(</Relationships>)";
    // The same box is written twice, once as the choice and once as its fallback. Reading both
    // branches would give "header box" two times in the text box story.
    const QByteArray box = "<w:r><mc:AlternateContent><mc:Choice><w:drawing><w:txbxContent><w:p><w:r><w:t>"
                           "header box</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice><mc:Fallback>"
                           "<w:pict><w:txbxContent><w:p><w:r><w:t>header box</w:t></w:r></w:p></w:txbxContent>"
                           "</w:pict></mc:Fallback></mc:AlternateContent></w:r>";
    TMSWordXDocument doc;
    LoadDocument(
        doc,
        DocxPackage(
            "<w:p><w:r><w:t>body</w:t></w:r></w:p>",
            {ZipEntry("word/_rels/document.xml.rels", rels),
             // Named by the relationships only, and by the usual names without them.
             ZipEntry("word/ftrEven.xml", Part("w:ftr", "<w:p><w:r><w:t>even footer</w:t></w:r></w:p>")),
             ZipEntry("word/header3.xml", Part("w:hdr", "<w:p><w:r><w:t>third</w:t></w:r></w:p>")),
             ZipEntry("word/header1.xml", Part("w:hdr", "<w:p><w:r><w:t>first</w:t></w:r>" + box + "</w:p>")),
             ZipEntry("word/comments.xml",
                      Part("w:comments", "<w:comment w:id=\"0\" w:author=\"A\"><w:p><w:r><w:t>remark</w:t></w:r>"
                                         "</w:p></w:comment><w:comment w:id=\"1\"><w:p><w:r><w:t>reply</w:t>"
                                         "</w:r></w:p></w:comment>")),
             // The extended comments say only which are done: no text.
             ZipEntry("word/commentsExtended.xml",
                      Part("w15:commentsEx", "<w15:commentEx w15:paraId=\"1\" w15:done=\"1\"/>")),
             ZipEntry("word/footnotes.xml",
                      Part("w:footnotes", "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/>"
                                          "</w:r></w:p></w:footnote><w:footnote w:type=\"continuationSeparator\" "
                                          "w:id=\"0\"><w:p/></w:footnote><w:footnote w:id=\"1\"><w:p><w:r>"
                                          "<w:footnoteRef/></w:r><w:r><w:t>note</w:t></w:r></w:p></w:footnote>")),
             ZipEntry("docProps/core.xml",
                      "<cp:coreProperties><dc:title>Title</dc:title><dc:creator>Ann</dc:creator></cp:coreProperties>"),
             ZipEntry("docProps/custom.xml",
                      "<Properties><property name=\"Account\"><vt:lpwstr>12345</vt:lpwstr></property></Properties>")}));
    EXPECT_EQ(Items(doc.Text()), QStringList{"body"});
    // header1.xml comes before header3.xml although only the latter has a relationship and it is
    // zipped first. The separator footnotes add nothing, not even an empty item, so "note" stands
    // alone. The property story takes the core values first and then the custom value 12345,
    // without the custom property's name "Account".
    EXPECT_EQ(StoryTexts(doc),
              QStringList({"headers: first|third", "footers: even footer", "footnotes: note",
                           "comments: remark|reply", "text boxes: header box", "properties: Title|Ann|12345"}));
    // The list holds the paragraph of header1.xml only; neither "third" nor the text of the box
    // inside the header belongs to it.
    EXPECT_EQ(Items(doc.HeaderText), QStringList{"first"});
    // Each comment gives its own item, and the author attribute is not part of the text.
    EXPECT_EQ(Items(doc.AnnotationText), QStringList({"remark", "reply"}));
    EXPECT_EQ(doc.FooterText.Count(), 0); // no footer1.xml
    EXPECT_EQ(doc.SummaryInformation.Title, "Title");

    // Without the text item only the properties are read; without the properties item, no
    // property story.
    TMSWordXDocument props;
    // Assigning replaces the whole default set, so the text item is off here, unlike with Include.
    props.ParseItems = TSMWParseItems{wpiSummaryInformation};
    LoadDocument(props, DocxPackage("<w:p/>", {ZipEntry("docProps/core.xml",
                                                        "<cp:coreProperties><dc:title>T</dc:title></cp:coreProperties>"),
                                               ZipEntry("word/header1.xml", Part("w:hdr", "<w:p/>"))}));
    EXPECT_EQ(StoryTexts(props), QStringList{"properties: T"});
    TMSWordXDocument text;
    text.ParseItems = TSMWParseItems{wpiText};
    LoadDocument(text, DocxPackage("<w:p/>", {ZipEntry("docProps/core.xml",
                                                       "<cp:coreProperties><dc:title>T</dc:title></cp:coreProperties>")}));
    EXPECT_TRUE(StoryTexts(text).isEmpty());
}

// The package holds two possible main parts, and the relationship must win over the usual name;
// "other" would mean that word/document.xml was taken first. The target starts with a slash and so
// counts from the package root. The type is not the full standard address but only ends in
// "/officeDocument", so the reader cannot insist on the whole string.
TEST(WordXDocument, MainPartNamedByThePackageRelationships)
{
    TMSWordXDocument doc;
    LoadDocument(doc, Package({ZipEntry("_rels/.rels",
                                        "<Relationships><Relationship Id=\"r\" Type=\"http://x/officeDocument\" "
                                        "Target=\"/word/document2.xml\"/></Relationships>"),
                               ZipEntry("word/document2.xml", WordDocumentXml("<w:p><w:r><w:t>main</w:t></w:r></w:p>")),
                               ZipEntry("word/document.xml", WordDocumentXml("<w:p><w:r><w:t>other</w:t></w:r></w:p>"))}));
    EXPECT_EQ(Items(doc.Text()), QStringList{"main"});
}

// The body does contain text, so the empty result comes from the missing wpiText item and not from
// an empty document.
TEST(WordXDocument, WithoutTextItemNoPartIsRead)
{
    TMSWordXDocument doc;
    doc.ParseItems = TSMWParseItems{wpiSummaryInformation};
    LoadDocument(doc, DocxPackage("<w:p><w:r><w:t>body</w:t></w:r></w:p>"));
    EXPECT_EQ(doc.Text().Count(), 0);
}

// The markup is produced while the document is read, so the format is chosen before the load.
// Three paragraphs give five items, because a prologue and an epilogue surround them.
TEST(WordXDocument, HtmlMarkup)
{
    TMSWordXDocument doc;
    doc.TextFormating = tfHTML;
    LoadDocument(
        doc,
        DocxPackage("<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>"
                    "<w:p><w:pPr><w:pStyle w:val=\"BoldItalicQuote\"/></w:pPr><w:r><w:t>s</w:t></w:r></w:p>"
                    "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>h</w:t></w:r></w:p>"));
    const QStringList items = Items(doc.Text());
    // Asserted, not just expected, because the checks below index the list and would go out of
    // range if items were missing.
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items.first().startsWith("<html>"));
    // The tab is written as the character reference &#9; so that it stays visible in the markup.
    EXPECT_EQ(items[1], "<p>a&#9;b</p>");
    // The two paragraph styles differ in effect: BoldItalicQuote adds font, bold and italic tags,
    // whereas Heading1 in the next item leaves a plain paragraph.
    EXPECT_EQ(items[2], "<p><font><b><i>s</b></i></font></p>");
    EXPECT_EQ(items[3], "<p>h</p>");
    EXPECT_TRUE(items.last().endsWith("</html>"));
}

TEST(WordXDocument, RtfTab)
{
    TMSWordXDocument doc;
    doc.TextFormating = tfRTF;
    LoadDocument(doc, DocxPackage("<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>"));
    ASSERT_EQ(doc.Text().Count(), 3);
    // Index 1 is the paragraph, between the RTF prologue and epilogue. The space after \tab ends
    // the control word and is not text, so this reads as a, tab, b; without it the b would run
    // into the control word.
    EXPECT_EQ(doc.Text()[1], "a\\tab b");
}

// The second load must replace the list. Without clearing it first, the result would be "one" and
// "two".
TEST(WordXDocument, LoadingAgainForgetsTheEarlierDocument)
{
    TMSWordXDocument doc;
    LoadDocument(doc, DocxPackage("<w:p><w:r><w:t>one</w:t></w:r></w:p>"));
    LoadDocument(doc, DocxPackage("<w:p><w:r><w:t>two</w:t></w:r></w:p>"));
    EXPECT_EQ(Items(doc.Text()), QStringList{"two"});
}

// ---- document properties ----------------------------------------------------------------------

TEST(WordXDocument, CoreAndAppProperties)
{
    // One title with an entity, one valid date and one value that is no date, so that a single
    // load covers replacement, conversion and a failed conversion. The bad date must not keep the
    // other values from being read.
    const QByteArray core =
        kWordDecl +
        R"(<cp:coreProperties xmlns:cp="x" xmlns:dc="y"><dc:title>T &amp; T</dc:title><dc:subject>S</dc:subject>)"
        "<dc:creator>Ann</dc:creator><cp:keywords>k1</cp:keywords><dc:description>C</dc:description>"
        "<cp:lastModifiedBy>Bob</cp:lastModifiedBy><cp:revision>7</cp:revision><cp:category>Cat</cp:category>"
        R"(<dcterms:created xsi:type="dcterms:W3CDTF">2023-04-05T06:07:08Z</dcterms:created>)"
        "<dcterms:modified>garbage</dcterms:modified></cp:coreProperties>";
    // CharactersWithSpaces is not a number here; the other counts are, so the effect of the bad
    // one can be told apart.
    const QByteArray app =
        kWordDecl + "<Properties xmlns=\"z\"><Template>Normal.dotm</Template><TotalTime>12</TotalTime>"
                    "<Pages>3</Pages><Words>100</Words><Characters>600</Characters>"
                    "<Application>Writer</Application><Lines>9</Lines><Paragraphs>4</Paragraphs>"
                    "<Manager>M</Manager><Company>Co</Company><CharactersWithSpaces>x1</CharactersWithSpaces>"
                    "</Properties>";
    TMSWordXDocument doc;
    LoadDocument(
        doc, DocxPackage("<w:p/>", {ZipEntry("docProps/core.xml", core), ZipEntry("docProps/app.xml", app)}));
    const TSMWordSummaryInformation &s = doc.SummaryInformation;
    EXPECT_EQ(s.Title, "T & T");
    EXPECT_EQ(s.Subject, "S");
    EXPECT_EQ(s.Author, "Ann");
    EXPECT_EQ(s.Keywords, "k1");
    EXPECT_EQ(s.Comments, "C");
    EXPECT_EQ(s.LastAuthor, "Bob");
    EXPECT_EQ(s.RevNumber, "7");
    EXPECT_EQ(s.Category, "Cat");
    // The expected value is built without a time zone, so the digits are taken as written:
    // 06:07:08Z stays 06:07:08 and is not shifted to local time.
    EXPECT_EQ(s.Created, QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8)));
    // Text that is no date leaves the field invalid instead of failing the load.
    EXPECT_FALSE(s.LastSaved.isValid());
    EXPECT_EQ(s.Template, "Normal.dotm");
    EXPECT_EQ(s.EditTime, 12);
    EXPECT_EQ(s.PageCount, 3);
    EXPECT_EQ(s.WordCount, 100);
    EXPECT_EQ(s.CharCount, 600);
    EXPECT_EQ(s.AppName, "Writer");
    EXPECT_EQ(s.LineCount, 9);
    EXPECT_EQ(s.ParagraphCount, 4);
    EXPECT_EQ(s.Manager, "M");
    EXPECT_EQ(s.Company, "Co");
    // "x1" cannot be read as a number and gives 0.
    EXPECT_EQ(s.CharCount2, 0);

    // The package does contain a title, so the empty field shows that the properties part is
    // skipped when wpiSummaryInformation is not in the set.
    TMSWordXDocument without;
    without.ParseItems = TSMWParseItems{wpiText};
    LoadDocument(without, DocxPackage("<w:p/>", {ZipEntry("docProps/core.xml", core)}));
    EXPECT_TRUE(without.SummaryInformation.Title.isEmpty());
}

struct DateCase {
    const char *text;
    // A default QDateTime stands for text that must be rejected. It is invalid, and two invalid
    // values compare equal, so one EXPECT_EQ serves both kinds of case.
    QDateTime date;
};

class W3CDateTest : public testing::TestWithParam<DateCase> {};

// ReadW3CDate is static, so no document or package is needed.
TEST_P(W3CDateTest, Reads)
{
    EXPECT_EQ(TMSWordXDocument::ReadW3CDate(GetParam().text), GetParam().date);
}

// Both date and time are required, so "2024-01-02" alone is rejected. Fractions of a second are
// dropped: 03:04:05.678 gives 03:04:05. The calendar is checked as well: 29 February is accepted
// for 2024, a leap year, but not for 2023, and month 13 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, W3CDateTest,
    testing::Values(DateCase{"2024-02-29T23:59:58Z", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58))},
                    DateCase{"2024-01-02T03:04:05.678", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))},
                    DateCase{"2023-02-29T00:00:00Z", QDateTime()}, DateCase{"2024-01-02", QDateTime()},
                    DateCase{"", QDateTime()}, DateCase{"2024-13-01T00:00:00", QDateTime()}));

// ---- damaged packages -------------------------------------------------------------------------

TEST(WordXDocument, WrongCrcOfTheMainPartFails)
{
    ZipEntry e("word/document.xml", WordDocumentXml("<w:p><w:r><w:t>x</w:t></w:r></w:p>"));
    // The data itself stays readable; only the recorded checksum disagrees with it, so the failure
    // has to come from comparing the two.
    e.crc = 0x12345678;
    TMSWordXDocument doc;
    // With HTML output the prologue and epilogue are items of their own, which makes it visible
    // after the error whether the list was properly finished.
    doc.TextFormating = tfHTML;
    try {
        LoadDocument(doc, Package({e}));
        // Reached only when the load does not throw. An exception of another type is not caught
        // here and fails the test too.
        FAIL() << "no error";
    } catch (const EZipFileCRCError &err) {
        EXPECT_EQ(err.message(), "CRC Error in \"word/document.xml\".");
    }
    // The prologue and epilogue of the part being read are in place.
    ASSERT_EQ(doc.Text().Count(), 2);
    // With just two items, prologue and epilogue, the paragraph "x" from the part with the wrong
    // checksum is not in the list.
    EXPECT_TRUE(doc.Text()[1].endsWith("</html>"));
}

class WordXDamageTest : public testing::TestWithParam<qvtest::PackageDamageCase> {};

TEST_P(WordXDamageTest, EndsInTextOrOneError)
{
    TMSWordXDocument doc;
    // The package is built only now, inside the test that needs it, because the table stores a
    // function and not the bytes.
    const bool failed = qvtest::LoadFails(doc, GetParam().make());
    EXPECT_EQ(failed, GetParam().fails);
    if (!failed) {
        // A package that loads without an error must leave no text, so damage never passes
        // unnoticed as partial content.
        EXPECT_EQ(doc.Text().Count(), 0);
    }
}

// Makes a valid main part and lets the callback alter it before it is zipped. The entry is passed
// by reference, so a case can swap the stored bytes or claim false sizes while the rest of the
// archive stays well formed.
QByteArray MainPartWith(std::function<void(ZipEntry &)> damage)
{
    return qvtest::DamagedMemberPackage(
        ZipEntry("word/document.xml",
                 WordDocumentXml("<w:p><w:r><w:t>some text to compress</w:t></w:r></w:p>")),
        damage, Package);
}

// The last value of each case tells whether loading must fail. Data in which no archive can be
// found, being empty, not a ZIP or cut to 60 bytes, simply has no text. Once the archive's end
// record is there, a directory or main part that cannot be read is an error.
INSTANTIATE_TEST_SUITE_P(
    Table, WordXDamageTest,
    testing::Values(
        qvtest::PackageDamageCase{"Empty", [] { return QByteArray(); }, false},
        qvtest::PackageDamageCase{"NotAZip", [] { return QByteArray("PK\x03\x04 but nothing else"); }, false},
        qvtest::PackageDamageCase{"TruncatedArchive", [] { return DocxPackage("<w:p/>").left(60); }, false},
        qvtest::PackageDamageCase{"CentralDirectoryPastTheEnd",
                                  [] {
                                      // Package would return only the bytes, but this case needs
                                      // endOffset to find the record it patches.
                                      qvtest::ZipLayout z = qvtest::BuildZip(
                                          {ZipEntry("word/document.xml", WordDocumentXml("<w:p/>"))});
                                      // In the ZIP end record, the four bytes at offset 16 hold
                                      // the start of the central directory. Setting them to the
                                      // archive size plus 100 points 100 bytes past the end.
                                      qvtest::SetU32(z.bytes, z.endOffset + 16,
                                                     uint32_t(z.bytes.size() + 100));
                                      return z.bytes;
                                  },
                                  true},
        qvtest::PackageDamageCase{"DeflateEndsEarly",
                                  [] {
                                      return MainPartWith([](ZipEntry &e) {
                                          // Keeps the first half of a valid deflate stream, so the
                                          // decoder runs out of input before the stream's end.
                                          QByteArray d = qvtest::RawDeflate(e.data);
                                          e.storedBytes = d.left(d.size() / 2);
                                      });
                                  },
                                  true},
        qvtest::PackageDamageCase{"DeflateNeverEnds",
                                  [] {
                                      // The first byte opens a stored block that is not the last.
                                      // Its length FF FF is 65535 and 00 00 is the matching
                                      // complement, so the header is valid, but only 100 bytes
                                      // follow. The explicit size 5 is needed because the literal
                                      // starts with a zero byte, at which a QByteArray made from
                                      // the pointer alone would stop.
                                      return MainPartWith([](ZipEntry &e) {
                                          // A stored block that claims more bytes than the member has.
                                          e.storedBytes =
                                              QByteArray("\x00\xFF\xFF\x00\x00", 5) + QByteArray(100, 'a');
                                      });
                                  },
                                  true},
        qvtest::PackageDamageCase{
            "GarbageDeflateData",
            [] { return MainPartWith([](ZipEntry &e) { e.storedBytes = QByteArray(64, '\xFF'); }); }, true},
        qvtest::PackageDamageCase{
            "SizeClaimTooLarge",
            [] { return MainPartWith([](ZipEntry &e) { e.uncompressedSize = 0xFFFFFFF0u; }); }, true},
        qvtest::PackageDamageCase{
            "CompressedSizePastTheEnd",
            [] { return MainPartWith([](ZipEntry &e) { e.compressedSize = 0x7FFFFFFFu; }); }, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WordXDocument, HugeAttributeTextIsSkipped)
{
    // 100 MB of attribute text on an element the reader does not look into.
    QByteArray body = "<w:p><w:r><w:t>before</w:t></w:r><w:bookmarkStart ";
    // The 104857600 letters form the attribute's name, as the equals sign comes only after them.
    // The reader has to get past them to the end of the tag without taking them for text.
    body += QByteArray(100 * 1024 * 1024, 'a');
    body += "=\"1\"/><w:r><w:t>after</w:t></w:r></w:p>";
    ZipEntry e("word/document.xml", WordDocumentXml(body));
    TMSWordXDocument doc;
    LoadDocument(doc, Package({e}));
    // Both runs belong to one paragraph, so they join into a single item with nothing from the
    // bookmark in between.
    EXPECT_EQ(Items(doc.Text()), QStringList{"beforeafter"});
}

TEST(WordXDocument, DeepNestingIsBounded)
{
    QByteArray body;
    // A reader that went one call deeper per element without a limit could exhaust the stack at
    // 20000 levels.
    for (int i = 0; i < 20000; ++i)
        body += "<w:tbl>";
    body += "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
    // Closes as many tables as were opened, so the paragraph added after them is back at body
    // level. Finding it requires that levels are still counted while their content is skipped.
    for (int i = 0; i < 20000; ++i)
        body += "</w:tbl>";
    TMSWordXDocument doc;
    LoadDocument(doc, DocxPackage(body + "<w:p><w:r><w:t>x</w:t></w:r></w:p>"));
    // The deepest paragraph lies beyond the bound and is skipped; what follows is read.
    EXPECT_EQ(Items(doc.Text()), QStringList{"x"});
}

// ---- files and containers ---------------------------------------------------------------------

TEST(WordXDocument, LoadFromFileChecksTheSignature)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("a.docx"), bad = dir.filePath("b.docx");
    qvtest::WriteFile(good, DocxPackage("<w:p><w:r><w:t>file</w:t></w:r></w:p>"));
    // The name ends in .docx, but the content starts with the bytes of a compound file and not
    // with the "PK" of a ZIP, so the check must look at the data and not at the extension.
    qvtest::WriteFile(bad, QByteArray("\xD0\xCF\x11\xE0 not a package"));
    TMSWordXDocument doc;
    doc.LoadFromFile(good);
    EXPECT_EQ(Items(doc.Text()), QStringList{"file"});
    try {
        doc.LoadFromFile(bad);
        FAIL() << "no error";
    } catch (const EMSWordDocumentError &e) {
        // The message names the full path as it was passed in.
        EXPECT_EQ(e.message(), QString("File %1 is not valid MS Word document").arg(bad));
    }
    // A missing file has its own exception type, so callers can tell it from a file with the wrong
    // content.
    EXPECT_THROW(doc.LoadFromFile(dir.filePath("none.docx")), EFileNotFoundError);
}

TEST(WordXDocument, ContainerStreamPlainPackage)
{
    QByteArray bytes = DocxPackage("<w:p><w:r><w:t>plain</w:t></w:r></w:p>");
    // QBuffer works on the array through this pointer and does not copy it, so the array must be
    // modifiable and outlive the buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TMSWordXDocument doc;
    // The container call also takes a bare package, without a compound file around it.
    doc.LoadFromContainerStream(buffer);
    EXPECT_EQ(Items(doc.Text()), QStringList{"plain"});
}

TEST(WordXDocument, ContainerStreamCompoundFileWithPackage)
{
    const QByteArray package = DocxPackage("<w:p><w:r><w:t>inside</w:t></w:r></w:p>");
    // The second stream shows that the package is picked by its stream name and that others beside
    // it do no harm.
    QByteArray cfb = qvtest::BuildCfb({{"Package", false, package, -1}, {"Other", false, "x", -1}}).bytes;
    QBuffer buffer(&cfb);
    buffer.open(QIODevice::ReadOnly);
    TMSWordXDocument doc;
    doc.LoadFromContainerStream(buffer);
    EXPECT_EQ(Items(doc.Text()), QStringList{"inside"});

    // Without a "Package" stream there is nothing to read; an earlier text is gone.
    QByteArray none = qvtest::BuildCfb({{"WordDocument", false, "abc", -1}}).bytes;
    QBuffer noneBuffer(&none);
    noneBuffer.open(QIODevice::ReadOnly);
    // The same document still holds "inside" from the load above, so a count of 0 proves that the
    // old text is cleared even when nothing new is read.
    doc.LoadFromContainerStream(noneBuffer);
    EXPECT_EQ(doc.Text().Count(), 0);

    // A damaged compound file fails.
    QByteArray damaged = cfb.left(600);
    // A compound file header takes 512 bytes, so 600 bytes keep it and only 88 of what follows.
    // The data is still recognised as a compound file, but the sectors it refers to are cut off.
    QBuffer damagedBuffer(&damaged);
    damagedBuffer.open(QIODevice::ReadOnly);
    EXPECT_THROW(doc.LoadFromContainerStream(damagedBuffer), ECompoundFileError);
}

// Fills the lists and the title by hand, so the test covers clearing alone and needs no package.
TEST(WordXDocument, ClearDocumentEmptiesEveryList)
{
    TMSWordXDocument doc;
    doc.MacroText.Add("m");
    doc.TextBoxText.Add("t");
    doc.AnnotationText.Add("a");
    doc.SummaryInformation.Title = "x";
    doc.Text().Add("y");
    doc.ClearDocument();
    // Counts cannot be negative, so a sum of 0 means that each of the four lists is empty.
    EXPECT_EQ(
        doc.MacroText.Count() + doc.TextBoxText.Count() + doc.AnnotationText.Count() + doc.Text().Count(), 0);
    EXPECT_TRUE(doc.SummaryInformation.Title.isEmpty());
}

} // namespace
