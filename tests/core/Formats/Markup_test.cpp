#include "core/Formats/Markup.h"
#include "core/Formats/FormatHandlers.h"
#include "platform/CodePage.h"

#include "FormatTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::HandlerRecorder;

namespace {

// ---- the tag lists ----------------------------------------------------------------------------

TEST(TagLists, AreTheCompiledInListsInTheirOrder)
{
    // The names are what stands between the angle brackets, so a closing tag carries its slash.
    // Opening "p" is absent, which is why only the end of a paragraph breaks the line.
    EXPECT_EQ(LineBreakTags(),
              QStringList({"/password", "/passwd", "/pswd", "listsection", "/listname", "/w:p", "/p", "br"}));
    // Pairs in a list, not a map: "a href" occurs twice, and both entries and their positions are
    // kept.
    const auto repl = ReplacementTags();
    ASSERT_EQ(repl.size(), 6);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(repl[i].second, "password: ") << repl[i].first.toStdString();
    EXPECT_EQ(repl[0].first, "password");
    EXPECT_EQ(repl[3].first, "title");
    EXPECT_EQ(repl[4].first, "a href");
    EXPECT_EQ(repl[5].first, "a href");
}

TEST(TagLists, ResourcesAreUtf8WithMarkAndCrLf)
{
    // Equal counts of LF and CR LF mean that no line ends in a lone LF.
    for (const char *name : {":/taglists/nextlinelist", ":/taglists/list"}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << name;
        EXPECT_TRUE(bytes.endsWith("\r\n")) << name;
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << name;
    }
}

// ---- the stripper -----------------------------------------------------------------------------

struct StripCase {
    // Used as the suffix of the test's name, so it must be unique in the table and made of letters
    // and digits only.
    const char *name;
    const char16_t *marker; // nullptr: none
    std::u16string text;
    std::u16string expected;
};

class StripTagsTest : public testing::TestWithParam<StripCase> {};

TEST_P(StripTagsTest, GivesTheVisibleText)
{
    const StripCase &c = GetParam();
    // Without a marker StripTags gets a null string and the text counts from its first character.
    const QString marker = c.marker ? QString::fromUtf16(c.marker) : QString();
    EXPECT_EQ(StripTags(marker, QString::fromStdU16String(c.text)), QString::fromStdU16String(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StripTagsTest,
    testing::Values(
        StripCase{"Empty", nullptr, u"", u""},
        StripCase{"BreakTagStartsALine", nullptr, u"1234<br>5678", u"1234\r\n5678"},
        StripCase{"InlineTagJoinsTheRun", nullptr, u"1234<b>5678</b>", u"12345678"},
        StripCase{"ClosingParagraphBreaks", nullptr, u"<p class=\"x\">ab</p>cd</P>", u"ab\r\ncd\r\n"},
        StripCase{"WordParagraphBreaks", nullptr, u"<w:p>ab</w:p>cd", u"ab\r\ncd"},
        StripCase{"BreakTagWithAttributesBreaks", nullptr, u"abc<br />def", u"abc\r\ndef"},
        StripCase{"NoBreakBeforeAnythingWritten", nullptr, u"<br><br>abc", u"abc"},
        StripCase{"NoBreakRightAfterALineBreak", nullptr, u"abc\r\n<br>def", u"abc\rdef"},
        StripCase{"BreakTagsInARowEachBreak", nullptr, u"abc<br><br>def", u"abc\r\n\r\ndef"},
        StripCase{"ReplacementTags", nullptr, u"<PassWord>1<pswd>2<passwd>3",
                  u"password: 1password: 2password: 3"},
        StripCase{"ClosingTitleIsNothing", nullptr, u"<title>T</title>x", u"password: Tx"},
        StripCase{"ATagWithOnlyHref", nullptr, u"x<a href>y", u"x<a href=y"},
        StripCase{"ALinkWithAnAddressIsDropped", nullptr, u"x<a href=\"http://e\">y</a>", u"xy"},
        StripCase{"BodyMarkerDropsTheHead", u"<body", u"<head><title>T</title></head><body>text</body>",
                  u"text"},
        StripCase{"CapitalBodyIsNotTheMarker", u"<body",
                  u"<HTML><HEAD><TITLE>T</TITLE></HEAD><BODY>text</BODY>", u"password: Ttext"},
        StripCase{"ThreeEmptyLinesCollapse", nullptr, u"<a>abc</a>\r\n\r\n\r\n\r\n<b>def</b>", u"abc\rdef"},
        StripCase{"FirstThreeCharactersAlwaysWritten", nullptr, u"\r\n\r\n\r\nab", u"\r\n\rab"},
        StripCase{"TabsVanishAfterThree", nullptr, u"4111\t1111\t1111\t1234", u"4111111111111234"},
        StripCase{"TabWithinTheFirstThreeStays", nullptr, u"a\tb\tc", u"a\tbc"},
        StripCase{"LessThanAtTheEndBeforeABreak", nullptr, u"abc <\r\nnext", u"abc \rnext"},
        StripCase{"LessThanAtTheVeryEnd", nullptr, u"abc<", u"abc"},
        StripCase{"LessThanBeforeAnotherTag", nullptr, u"1 < 2 <b>3", u"1  2 3"},
        StripCase{"GreaterThanAloneIsText", nullptr, u"a > b", u"a > b"},
        StripCase{"EmptyTag", nullptr, u"a<>b", u"ab"},
        StripCase{"MarkerThatDoesNotOccur", u"<body", u"<p>a</p>", u"a\r\n"},
        StripCase{"EmptyBreakElementBreaks", nullptr, u"SSN 123-45-6789<br/>Jane", u"SSN 123-45-6789\r\nJane"},
        StripCase{"BreakWithAttributesBreaks", nullptr, u"SSN 123-45-6789<BR class=\"x\">Jane",
                  u"SSN 123-45-6789\r\nJane"},
        StripCase{"NameThatOnlyBeginsWithBrIsInline", nullptr, u"12<brx>34", u"1234"},
        StripCase{"DivsAreLines", nullptr, u"<div>SSN 123-45-6789</div><div>Jane</div>",
                  u"SSN 123-45-6789\r\nJane\r\n"},
        StripCase{"HeadingAndParagraph", nullptr, u"<h2 id=\"a\">Title</h2><p>Body 1234</p>",
                  u"Title\r\nBody 1234\r\n"},
        StripCase{"ListItems", nullptr, u"<ul><li>one 1234</li><li>two</li></ul>", u"one 1234\r\ntwo\r\n"},
        StripCase{"TableCellsAreLines", nullptr, u"<table><tr><td>1234</td><th>5678</th></tr><tr><td>x</td></tr></table>",
                  u"1234\r\n5678\r\nx\r\n"},
        StripCase{"BlockquoteAndPreLines", nullptr, u"<blockquote>q</blockquote><pre>x\n12\n3456</pre>",
                  u"q\r\nx\n12\n3456\r\n"},
        StripCase{"ShortLinesKeepTheirBreaks", nullptr, u"x\n12\n3456", u"x\n12\n3456"},
        StripCase{"BlockBreaksDoNotPile", nullptr, u"<div><p>a</p></div>\n<div>\n<p>b</p></div>",
                  u"a\r\nb\r\n"}),
    [](const testing::TestParamInfo<StripCase> &info) { return std::string(info.param.name); });

TEST(StripTags, SurvivesMegabytesOfNestedAndUnclosedTags)
{
    // Deeply nested tags: every one is dropped, the text inside survives.
    QString nested;
    for (int i = 0; i < 200000; ++i)
        nested += "<div>";
    nested += "4111 1111 1111 1234";
    for (int i = 0; i < 200000; ++i)
        nested += "</div>";
    EXPECT_EQ(StripTags(u"<body", nested), "4111 1111 1111 1234\r\n");

    // A million "<" without any ">" and a single unclosed "<" before a megabyte of text.
    EXPECT_EQ(StripTags({}, QString(1 << 20, '<') + "x"), "x");
    const QString tail(1 << 20, 'a');
    EXPECT_EQ(StripTags({}, "<" + tail), tail);
    // A megabyte-long tag.
    EXPECT_EQ(StripTags({}, "a<" + tail + ">b"), "ab");
}

// ---- the handlers -----------------------------------------------------------------------------

IExtensionHandlerPtr MarkupHandlerFor(const char *ext)
{
    // Wrapped in a QByteArray so that the text is compared and not the pointers.
    if (QByteArray(ext) == ".xml")
        return std::make_shared<TXmlHandler>();
    return std::make_shared<THtmlHandler>();
}

struct HandlerCase {
    const char *name;
    const char *ext;
    // A case with NUL bytes needs the explicit length, since a plain literal would end at the
    // first NUL. "<body>ab", the NUL and "<p>cd" make 8 + 1 + 5 = 14.
    QByteArray bytes;
    QStringList lines;
};

class MarkupHandlerTest : public testing::TestWithParam<HandlerCase> {};

TEST_P(MarkupHandlerTest, ExtractsTheLines)
{
    const HandlerCase &c = GetParam();
    // Skips the whole table, including the cases that carry a byte-order mark or are plain ASCII.
    if (AnsiCodePage() != 1252)
        GTEST_SKIP() << "the expected texts assume the ANSI code page 1252 (QUORVANE_ACP=1252)";
    const IExtensionHandlerPtr h = MarkupHandlerFor(c.ext);
    // A cast to a reference throws if the handler is not text based, so the test fails instead of
    // using a null pointer.
    auto &text = dynamic_cast<TTextBasedFormatHandler &>(*h);
    EXPECT_EQ(qvtest::ExtractFromBytes(text, c.ext, c.bytes), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkupHandlerTest,
    testing::Values(
        HandlerCase{"HtmlFromBody",
                    ".html",
                    "<html><head><title>x</title></head>\n<body><p>a</p>\n<p>b</p></body>",
                    {"a", "b"}},
        HandlerCase{
            "HtmlUtf8Mark", ".htm", "\xEF\xBB\xBF<body>\xC3\xA9t\xC3\xA9<br>x", {u"\u00E9t\u00E9"_qs, "x"}},
        HandlerCase{"HtmlAnsi", ".html", "<body>caf\xE9", {u"caf\u00E9"_qs}},
        HandlerCase{"HtmlNulIsKept", ".html", QByteArray("<body>ab\0<p>cd", 14), {QString::fromLatin1("ab\0", 3), "cd"}},
        // Lone LFs become CR LF when the file is read, then a run of them collapses to one CR.
        HandlerCase{"XmlEmptyLinesCollapse", ".xml", "<r><a>abc</a>\n\n\n\n<b>def</b></r>", {"abc", "def"}},
        HandlerCase{"XmlFromTheFirstCharacter",
                    ".xml",
                    "<?xml version=\"1.0\"?><title>t</title><body>b</body>",
                    {"password: tb"}},
        HandlerCase{"XmlUtf16Mark", ".xml", QByteArray("\xFF\xFE<\0a\0>\0x\0<\0/\0a\0>\0", 18), {"x"}}),
    [](const testing::TestParamInfo<HandlerCase> &info) { return std::string(info.param.name); });

struct FindCase {
    const char *name;
    const char *ext;
    QByteArray bytes;
    // Counts the reports after the first one, which announces the scan.
    int findings;
};

class MarkupFindTest : public testing::TestWithParam<FindCase> {};

TEST_P(MarkupFindTest, FindsNumbersTheMarkupSplitsOrNot)
{
    const FindCase &c = GetParam();
    const IExtensionHandlerPtr h = MarkupHandlerFor(c.ext);
    HandlerRecorder rec;
    // The path is only a label for the reports; the content comes from the bytes.
    qvtest::CheckBytes(*h, c.ext, "/d/f" + QString(c.ext), c.bytes, qvtest::CardEndingIn("1234"), rec);
    ASSERT_FALSE(rec.reports.empty());
    EXPECT_EQ(rec.reports.front().status, drScanning);
    // A failure would be counted here too; the status check in the loop tells it from a finding.
    EXPECT_EQ(qsizetype(rec.reports.size() - 1), c.findings);
    for (size_t i = 1; i < rec.reports.size(); ++i) {
        EXPECT_EQ(rec.reports[i].status, drFound);
        EXPECT_EQ(rec.reports[i].item->Location(), "/d/f" + QString(c.ext));
    }
}

// Inline tags and tabs vanish, so the four groups join to 4111111111111234 and match. "<br>"
// leaves 41111111 and 11111234 on separate lines, neither of them a card number. With a capital
// BODY the marker is not met, the head stays, and the number in the title is found.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkupFindTest,
    testing::Values(
        FindCase{"SplitByInlineMarkup", ".html", "<body>card <b>4111</b>1111<i>1111</i>1234</body>", 1},
        FindCase{"SplitByALineBreakTag", ".html", "<body>card 41111111<br>11111234</body>", 0},
        FindCase{"SplitByTabs", ".xml", "<c>4111\t1111\t1111\t1234</c>", 1},
        FindCase{"OnlyInTheHead", ".html", "<head><title>4111111111111234</title></head><body> x", 0},
        FindCase{"InTheHeadOfCapitalBody", ".html", "<HEAD><TITLE>4111111111111234</TITLE></HEAD><BODY> x",
                 1}),
    [](const testing::TestParamInfo<FindCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A page written by LibreOffice: the head is dropped, paragraphs and table cells are lines. The
// page is UTF-8 without a byte-order mark, so its accented letters are read in the ANSI code page.
TEST(HtmlHandler, ExtractsTheLibreOfficeSample)
{
    const IExtensionHandlerPtr h = std::make_shared<THtmlHandler>();
    auto &text = dynamic_cast<TTextBasedFormatHandler &>(*h);
    // With no device given, the handler reads the file at the path.
    const QStringList lines =
        text.ExtractLines(".html", QString(QV_FIXTURES_DIR) + "/text/libreoffice.html", nullptr);
    // Plain ASCII lines, so the comparison holds under any ANSI code page. The card number is
    // split over two lines here, as the page has it.
    const QStringList ascii = {"Account summary", "Card: 4111 1111", "1111 1234"};
    // Stops the test before `last()` could be called on an empty list.
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines.mid(1, 3), ascii);
    EXPECT_FALSE(lines.join("\n").contains("9999")) << "the title is in the head";
    EXPECT_TRUE(lines.contains("078-05-1120"));
    EXPECT_EQ(lines.last(), "Last paragraph.");
}

} // namespace
