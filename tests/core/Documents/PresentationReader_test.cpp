// Presentations: the PowerPoint XML reader (slides in the order of their numbers, paragraphs
// of every shape, notes left out) and the OpenDocument presentation (notes left out).

#include "DocumentPackages.h"

#include "core/Documents/OpenDocumentReader.h"
#include "core/Documents/PresentationReader.h"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::ZipEntry;

namespace {

// Wraps a body in the shape tree of one slide part. The body goes in as it stands, so the caller
// escapes its own text and declares prefixes other than a and p, as the AlternateContent test does
// for mc. The tests build notes pages with it too, so in them a slide and a notes page have the
// same root element and differ by part name and relationships.
QByteArray Slide(const QByteArray &body)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>" +
           body + "</p:spTree></p:cSld></p:sld>";
}

// Takes whole a:p elements, since they go straight into the text body. The shape's name attribute,
// "Title 1", is there as a trap: it is in none of the expected item lists, so attribute values
// must not be read as text.
QByteArray Shape(const QByteArray &paragraphs)
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>" +
           paragraphs + "</p:txBody></p:sp>";
}

// Gives the body alone; notes, comments and properties are stories and are compared through
// StoryTexts.
QStringList Items(const TMSWBaseDocument &doc)
{
    return doc.Text().Items();
}

TEST(PresentationSlideParts, FollowTheirNumbers)
{
    // The order is by the value of the number, not by the string: slide002 counts as 2 and goes
    // between 1 and 9, and slide10 follows slide9. The last name has a number too large for a
    // signed 64-bit integer and must still sort last. Names without digits, the .rels part, the
    // notes page and the upper-case name are dropped.
    EXPECT_EQ(TPresentationXDocument::SlideParts(
                  {"ppt/slides/slide10.xml", "ppt/slides/slide9.xml", "ppt/slides/slide1.xml",
                   "ppt/slides/_rels/slide1.xml.rels", "ppt/slides/slide.xml", "ppt/slides/slidex.xml",
                   "ppt/notesSlides/notesSlide1.xml", "ppt/slides/slide002.xml", "PPT/SLIDES/SLIDE3.XML",
                   "ppt/slides/slide100000000000000000001.xml"}),
              QStringList({"ppt/slides/slide1.xml", "ppt/slides/slide002.xml", "ppt/slides/slide9.xml",
                           "ppt/slides/slide10.xml", "ppt/slides/slide100000000000000000001.xml"}));
}

TEST(PresentationXDocument, ReadsTheSlidesInOrderWithoutNotes)
{
    // "Pay" and "roll" are two runs of one paragraph and must join without a gap, or a number
    // split over runs would not be found whole. The a:br becomes a line feed inside the same item,
    // not a new item.
    const QByteArray slide1 = Slide(Shape("<a:p><a:r><a:rPr lang=\"en\"/><a:t>Pay</a:t></a:r><a:r><a:t>roll</a:t>"
                                          "</a:r></a:p><a:p><a:r><a:t>card 4111 1111 &amp; 1234</a:t></a:r>"
                                          "<a:br/><a:r><a:t>line two</a:t></a:r></a:p>"));
    // A table in a graphic frame and a group hold paragraphs too.
    const QByteArray slide2 = Slide(
        "<p:grpSp>" + Shape("<a:p><a:r><a:t>grouped</a:t></a:r></a:p>") +
        "</p:grpSp><p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody><a:p><a:r><a:t>cell"
        "</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>");
    // On a slide the text of a field counts like that of a run, so the slide number 10 is expected
    // in the body.
    const QByteArray slide10 = Slide(Shape("<a:p><a:fld type=\"slidenum\"><a:t>10</a:t></a:fld></a:p>"));
    const QByteArray notes = Slide(Shape("<a:p><a:r><a:t>secret note 4111111111119999</a:t></a:r></a:p>"));
    TPresentationXDocument doc;
    // The archive holds slide 10 first and slide 1 last, so the expected order can't come from the
    // order of the entries.
    qvtest::LoadDocument(doc, qvtest::BuildZip({ZipEntry("[Content_Types].xml", "<Types/>"),
                                                ZipEntry("ppt/slides/slide10.xml", slide10),
                                                ZipEntry("ppt/notesSlides/notesSlide1.xml", notes),
                                                ZipEntry("ppt/slides/slide2.xml", slide2, false),
                                                ZipEntry("ppt/slides/slide1.xml", slide1)})
                                  .bytes);
    // Each paragraph is one item, and an empty item closes each slide: two paragraphs and "" for
    // slide 1, the same for slide 2, then "10" and "". The text of the notes page appears nowhere.
    EXPECT_EQ(Items(doc), QStringList({"Payroll", "card 4111 1111 & 1234\nline two", "", "grouped", "cell", "",
                                       "10", ""}));
}

QByteArray Rels(const QByteArray &relationships)
{
    return "<?xml version=\"1.0\"?><Relationships xmlns=\"x\">" + relationships + "</Relationships>";
}

// Puts each story on one line as "name: item|item", so that one comparison checks the order of the
// stories, their names and where their items divide.
QStringList StoryTexts(const TMSWBaseDocument &doc)
{
    QStringList out;
    for (const TDocumentStory &story : doc.Stories())
        out.append(story.Name + ": " + story.Text.Items().join("|"));
    return out;
}

// Slide 1 points to notesSlide2 and slide 2 to notesSlide1, so following the slides gives another
// order than following the part numbers. notesSlide3 belongs to no slide and comes after those
// that do.
TEST(PresentationXDocument, NotesAndCommentsInSlideOrderThenTheRest)
{
    const char *notesType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";
    const char *commentsType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
    const char *modernType = "http://schemas.microsoft.com/office/2018/10/relationships/comments";
    // Every relationship gets the same Id, so the parts have to be found by Type and Target.
    // Targets are relative to the slide's folder: from ppt/slides, "../comments/comment1.xml" is
    // ppt/comments/comment1.xml.
    auto rel = [](const char *type, const char *target) {
        return QByteArray("<Relationship Id=\"r\" Type=\"") + type + "\" Target=\"" + target + "\"/>";
    };
    // The notes page's slide number placeholder is no note. A modern comment's replies come before
    // its own text in the part; they are read after it.
    auto notes = [](const QByteArray &text) {
        // The placeholder holds a slidenum field with the text 9. The same kind of field is kept
        // on a slide, so it is the sldNum placeholder type that must keep the 9 out of the notes.
        return Slide("<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"sldNum\" idx=\"5\"/></p:nvPr></p:nvSpPr><p:txBody><a:p>"
                     "<a:fld type=\"slidenum\"><a:t>9</a:t></a:fld></a:p></p:txBody></p:sp>" +
                     Shape("<a:p><a:r><a:t>" + text + "</a:t></a:r></a:p>"));
    };
    // The old comment format has its text directly in p:text, without paragraphs and runs, while
    // the modern one below uses a:p elements like a slide.
    const QByteArray legacy = "<?xml version=\"1.0\"?><p:cmLst xmlns:p=\"p\"><p:cm authorId=\"0\" idx=\"1\">"
                              "<p:pos x=\"10\" y=\"10\"/><p:text>old &amp; kind</p:text></p:cm></p:cmLst>";
    const QByteArray modern =
        "<?xml version=\"1.0\"?><p188:cmLst xmlns:a=\"a\" xmlns:p188=\"m\"><p188:cm id=\"{1}\"><p188:replyLst>"
        "<p188:reply id=\"{2}\"><p188:txBody><a:bodyPr/><a:p><a:r><a:t>a reply</a:t></a:r></a:p></p188:txBody>"
        "</p188:reply></p188:replyLst><p188:txBody><a:bodyPr/><a:p><a:r><a:t>modern one</a:t></a:r></a:p>"
        "</p188:txBody></p188:cm></p188:cmLst>";
    TPresentationXDocument doc;
    qvtest::LoadDocument(
        doc, qvtest::BuildZip(
                 {ZipEntry("ppt/slides/slide1.xml", Slide(Shape("<a:p><a:r><a:t>one</a:t></a:r></a:p>"))),
                  ZipEntry("ppt/slides/slide2.xml", Slide(Shape("<a:p><a:r><a:t>two</a:t></a:r></a:p>"))),
                  ZipEntry("ppt/slides/_rels/slide1.xml.rels",
                           Rels(rel(notesType, "../notesSlides/notesSlide2.xml") +
                                rel(modernType, "../comments/modernComment_100_1.xml"))),
                  ZipEntry("ppt/slides/_rels/slide2.xml.rels",
                           Rels(rel(commentsType, "../comments/comment1.xml") +
                                rel(notesType, "../notesSlides/notesSlide1.xml"))),
                  ZipEntry("ppt/notesSlides/notesSlide1.xml", notes("second slide's note")),
                  ZipEntry("ppt/notesSlides/notesSlide2.xml", notes("first slide's note")),
                  ZipEntry("ppt/notesSlides/notesSlide3.xml", notes("no slide's note")),
                  ZipEntry("ppt/comments/comment1.xml", legacy),
                  ZipEntry("ppt/comments/modernComment_100_1.xml", modern),
                  ZipEntry("ppt/slideLayouts/slideLayout1.xml", Slide(Shape("<a:p><a:r><a:t>layout</a:t></a:r></a:p>"))),
                  ZipEntry("docProps/core.xml", "<cp:coreProperties><dc:title>Deck</dc:title></cp:coreProperties>")})
                 .bytes);
    EXPECT_EQ(Items(doc), QStringList({"one", "", "two", ""}));
    // The modern comment hangs on slide 1 and the old one on slide 2, so they come in that order,
    // in one story for both formats. The layout's text is expected neither here nor in the body.
    EXPECT_EQ(StoryTexts(doc), QStringList({"notes: first slide's note|second slide's note|no slide's note",
                                            "comments: modern one|a reply|old & kind", "properties: Deck"}));
}

TEST(PresentationXDocument, ContentGivenTwiceIsReadOnce)
{
    // Choice and Fallback hold the same content for newer and older programs; reading both would
    // give "new" and "old". The last shape checks that entities are decoded once, as text:
    // &lt;b&gt; becomes the characters <b> and not an element, and &#x31; becomes 1.
    const QByteArray slide =
        Slide("<mc:AlternateContent xmlns:mc=\"m\"><mc:Choice Requires=\"p14\">" +
              Shape("<a:p><a:r><a:t>new</a:t></a:r></a:p>") + "</mc:Choice><mc:Fallback>" +
              Shape("<a:p><a:r><a:t>old</a:t></a:r></a:p>") + "</mc:Fallback></mc:AlternateContent>" +
              Shape("<a:p><a:r><a:t>A &lt;b&gt; &#x31;</a:t></a:r></a:p>"));
    TPresentationXDocument doc;
    qvtest::LoadDocument(doc, qvtest::BuildZip({ZipEntry("ppt/slides/slide1.xml", slide)}).bytes);
    EXPECT_EQ(Items(doc), QStringList({"new", "A <b> 1", ""}));
}

TEST(PresentationXDocument, WhatIsNoPackageFailsWithADocumentError)
{
    // One reader takes all three loads, so a failed load must leave it able to read the next
    // package.
    TPresentationXDocument doc;
    EXPECT_TRUE(qvtest::LoadFails(doc, "not a zip at all"));
    // A ZIP archive has its directory at the end, so the first 40 bytes begin like a real package
    // but can't be opened as one.
    EXPECT_TRUE(qvtest::LoadFails(doc, qvtest::BuildZip({ZipEntry("ppt/slides/slide1.xml", Slide(""))}).bytes.left(40)));
    // A package without slides has no text.
    qvtest::LoadDocument(doc, qvtest::BuildZip({ZipEntry("ppt/presentation.xml", "<p:presentation/>")}).bytes);
    // Not even the empty item that closes a slide may be there.
    EXPECT_TRUE(Items(doc).isEmpty());
}

TEST(OpenOfficePresentation, ReadsThePagesWithoutTheNotes)
{
    const QByteArray content =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"><office:body><office:presentation>
<draw:page draw:name="page1"><draw:frame><draw:text-box><text:p>Payroll</text:p><text:p>card 4111 1111 1111 1234</text:p></draw:text-box></draw:frame>
<presentation:notes><draw:frame><draw:text-box><text:p>note 4111111111119999</text:p></draw:text-box></draw:frame></presentation:notes></draw:page>
<draw:page draw:name="page2"><draw:frame><draw:text-box><text:p>second</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body></office:document-content>)";
    TOpenOfficePresentation doc;
    qvtest::LoadDocument(doc, qvtest::BuildZip({ZipEntry("mimetype", "application/vnd.oasis.opendocument.presentation", false),
                                                ZipEntry("content.xml", content)})
                                  .bytes);
    // Looks for single items instead of comparing the whole list, which leaves open what the
    // reader puts between pages.
    const QStringList items = Items(doc);
    EXPECT_TRUE(items.contains("card 4111 1111 1111 1234"));
    EXPECT_TRUE(items.contains("second"));
    // Joins the items first, so that "note" is also found inside a longer item; the joined text is
    // printed on failure.
    EXPECT_FALSE(items.join("|").contains("note")) << items.join("|").toStdString();
    EXPECT_LT(items.indexOf("Payroll"), items.indexOf("second"));
}

} // namespace
