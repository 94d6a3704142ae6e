#include "core/Formats/FormatHandlers.h"

#include "core/Scan/ScanBudget.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::HandlerRecorder;

namespace {

struct RtfFindCase {
    const char *name;
    QByteArray bytes;
    int findings;
};

class RtfHandlerTest : public testing::TestWithParam<RtfFindCase> {};

TEST_P(RtfHandlerTest, FindsTheNumberInTheText)
{
    const RtfFindCase &c = GetParam();
    const IExtensionHandlerPtr h = std::make_shared<TRtfHandler>();
    HandlerRecorder rec;
    qvtest::CheckBytes(*h, ".rtf", "/d/a.rtf", c.bytes, qvtest::CardEndingIn("1234"), rec);
    // One scanning report comes first, then one finding for each expected match; a failure
    // anywhere would break the equality.
    std::vector<TPrivacyScanStatus> expected{drScanning};
    for (int i = 0; i < c.findings; ++i)
        expected.push_back(drFound);
    EXPECT_EQ(rec.statuses(), expected);
    h->Finalize();
    h->Finalize(); // once per extension: harmless again
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtfHandlerTest,
    testing::Values(
        RtfFindCase{"InRtf", R"({\rtf1\ansi{\fonttbl{\f0 A;}}\f0 card {\b 4111} 1111 1111 1234\par})", 1},
        RtfFindCase{"SplitByAParagraph", R"({\rtf1 card 41111111\par 11111234})", 0},
        RtfFindCase{"OnlyInAHiddenDestination", R"({\rtf1 {\*\generator 4111111111111234;} x})", 0},
        // The document's title is a property a person sees: found like the body.
        RtfFindCase{"OnlyInTheTitle", R"({\rtf1 {\info{\title 4111111111111234}} x})", 1},
        RtfFindCase{"OnlyInAFooter", R"({\rtf1 {\footer \pard 4111 1111 1111 1234\par} x})", 1},
        RtfFindCase{"PlainTextInAnRtfFile", "notes\r\ncard 4111-1111-1111-1234\r\n", 1},
        RtfFindCase{"UnbalancedBraces", R"({\rtf1 {{card 4111111111111234)", 1}),
    [](const testing::TestParamInfo<RtfFindCase> &info) { return std::string(info.param.name); });

TEST(RtfHandler, TooDeepNestingIsOneFailedReport)
{
    const IExtensionHandlerPtr h = std::make_shared<TRtfHandler>();
    HandlerRecorder rec;
    // The depth of 200000 is what fails here, not the missing closing braces, which the
    // UnbalancedBraces case above tolerates.
    qvtest::CheckBytes(*h, ".rtf", "/d/deep.rtf", "{\\rtf1 " + QByteArray(200000, '{'),
                       qvtest::CardEndingIn("1234"), rec);
    EXPECT_EQ(rec.summary(), QStringList({"scanning:/d/deep.rtf", "failed:/d/deep.rtf"}));
}

TEST(RtfHandler, ExtractsTheLibreOfficeSample)
{
    const IExtensionHandlerPtr h = std::make_shared<TRtfHandler>();
    auto &text = dynamic_cast<TTextBasedFormatHandler &>(*h);
    const QStringList lines =
        text.ExtractLines(".rtf", QString(QV_FIXTURES_DIR) + "/text/libreoffice.rtf", nullptr);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[1], "Card: 4111 1111 1111 1234");
    EXPECT_EQ(lines[8], "Account summary 9999"); // the title, after the body
}

struct RtfStoryCase {
    const char *name;
    QByteArray rtf;
    QStringList shown; // as extract shows it
};

class RtfStoryTest : public testing::TestWithParam<RtfStoryCase> {};

// Every text a word processor shows outside the body's flow comes after the body under its
// story's heading; the body reads on around it.
TEST_P(RtfStoryTest, ShowsEachStoryAfterTheBody)
{
    TRtfHandler h;
    QBuffer buf;
    buf.setData(GetParam().rtf);
    buf.open(QIODevice::ReadOnly);
    EXPECT_EQ(h.ExtractShownLines(".rtf", "/d/a.rtf", &buf), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtfStoryTest,
    testing::Values(
        RtfStoryCase{"Header",
                     R"({\rtf1 {\header \pard\plain Head 1\par}Body\par})",
                     {"Body", "==> headers <==", "Head 1"}},
        RtfStoryCase{"FirstPageFooterAndLeftHeader",
                     R"({\rtf1 {\footerf \pard Foot {\b 2}\par}{\headerl L\par}Body})",
                     {"Body", "==> headers <==", "L", "==> footers <==", "Foot 2"}},
        RtfStoryCase{"Footnote",
                     R"({\rtf1 Body{\super\chftn}{\footnote\pard\plain{\super\chftn} Note 3} on.})",
                     {"Body on.", "==> footnotes <==", "Note 3"}},
        RtfStoryCase{"Endnote",
                     R"({\rtf1 Body{\footnote\ftnalt\pard\plain{\super\chftn} End 4} on.})",
                     {"Body on.", "==> endnotes <==", "End 4"}},
        // The author's initials and name, then the annotation's text; its date stays out.
        RtfStoryCase{
            "Annotation",
            R"({\rtf1 Body{\*\atnid JR}{\*\atnauthor Jane Roe}\chatn{\*\annotation{\*\atndate 12345678})"
            R"(\pard\plain Remark 5}.})",
            {"Body.", "==> comments <==", "JR", "Jane Roe", "Remark 5"}},
        // The text box's text once: the shape's fallback drawing is not read again.
        RtfStoryCase{"TextBox",
                     R"({\rtf1 {\shp{\*\shpinst{\sp{\sn shapeType}{\sv 202}}{\shptxt \pard Box 6\par}})"
                     R"({\shprslt{\*\do\dobxcolumn{\dptxbx{\pard Box 6\par}}}}}Body})",
                     {"Body", "==> text boxes <==", "Box 6"}},
        RtfStoryCase{"InformationTexts",
                     R"({\rtf1 {\info{\title T 7}{\author Jane}{\keywords k1 k2}{\comment c1}{\doccomm dc})"
                     R"({\*\company Acme}{\creatim\yr2024\mo1\dy2}{\*\password 00001234}}Body})",
                     {"Body", "==> properties <==", "T 7", "Jane", "k1 k2", "c1", "dc", "Acme"}},
        // A property without a value adds nothing.
        RtfStoryCase{"UserProperties",
                     R"({\rtf1 {\*\userprops {\propname Client}\proptype30{\staticval 078-05-1120})"
                     R"({\propname Empty}\proptype30{\staticval }}Body})",
                     {"Body", "==> properties <==", "Client: 078-05-1120"}},
        // A destination holding only breaks adds nothing.
        RtfStoryCase{"EmptyHeader", R"({\rtf1 {\header \pard\par}Body})", {"Body"}},
        // Line breaks and tabs as a person sees them, in the body and in a story.
        RtfStoryCase{"BreaksAndTabs",
                     R"({\rtf1 one\line two\tab three\par{\footer a\line b\tab c}})",
                     {"one", "two\tthree", "==> footers <==", "a", "b\tc"}},
        // A document cut short inside a footnote keeps what the footnote read.
        RtfStoryCase{"CutInsideAFootnote",
                     R"({\rtf1 Body{\footnote Note 8)",
                     {"Body", "==> footnotes <==", "Note 8"}}),
    [](const testing::TestParamInfo<RtfStoryCase> &info) { return std::string(info.param.name); });

// A document written by LibreOffice with a text in every story.
TEST(RtfHandler, ExtractsTheStoriesOfALibreOfficeDocument)
{
    TRtfHandler h;
    const QStringList shown =
        h.ExtractShownLines(".rtf", QString(QV_FIXTURES_DIR) + "/text/libreoffice_stories.rtf", nullptr);
    EXPECT_EQ(shown, QStringList({"Body first paragraph continues.",
                                  "Second paragraph here.",
                                  "Commented word.",
                                  "Last paragraph.",
                                  "==> headers <==",
                                  "Header text 2001",
                                  "==> footers <==",
                                  "Footer card 4111 1111 1111 1234",
                                  "==> footnotes <==",
                                  "Footnote text 3001",
                                  "==> endnotes <==",
                                  "Endnote text 3002",
                                  "==> comments <==",
                                  "Jane Roe",
                                  "Comment text 4001",
                                  "==> text boxes <==",
                                  "Text box 5001",
                                  "==> properties <==",
                                  "Statement title 1001",
                                  "Subject 1002",
                                  "keyword1003",
                                  "Description 1004",
                                  "Jane Roe",
                                  "Client: Client 1005"}));
    // The number in the footer is found at the file's own location.
    HandlerRecorder rec;
    h.CheckFile(".rtf", QString(QV_FIXTURES_DIR) + "/text/libreoffice_stories.rtf", {}, nullptr,
                qvtest::CardEndingIn("1234"), rec.callback());
    EXPECT_EQ(rec.statuses(), (std::vector<TPrivacyScanStatus>{drScanning, drFound}));
}

} // namespace

namespace {

// A document of several blocks: a picture of `pictureBytes` hex digits, then `text`.
QByteArray LargeRtf(qsizetype pictureBytes, const QByteArray &text)
{
    return "{\\rtf1\\ansi {\\pict\\pngblip " + QByteArray(pictureBytes, 'a') + "}" + text + "\\par}";
}

} // namespace

// The file is read in blocks: what matters to the budget is the text made of it, not the
// file's size; a number lying across two blocks is still one number.
TEST(RtfHandler, LargeFilesAreReadInBlocksWithinTheBudget)
{
    const IExtensionHandlerPtr h = std::make_shared<TRtfHandler>();
    TScanLimits limits;
    limits.MaxInflatedBytes = 64 * 1024;
    const TScopedScanLimits scoped(limits);
    {
        // 3 MiB of picture data and the card number straddling the 64 KiB block boundaries
        // wherever they fall: found, within a budget far below the file's size.
        HandlerRecorder rec;
        qvtest::CheckBytes(*h, ".rtf", "/d/big.rtf",
                           LargeRtf(3 * 1024 * 1024 - 7, "card 4111 1111 1111 1234"),
                           qvtest::CardEndingIn("1234"), rec);
        EXPECT_EQ(rec.summary(), QStringList({"scanning:/d/big.rtf", "found:/d/big.rtf"}));
    }
    {
        // More text than the budget: one failed report for the file.
        HandlerRecorder rec;
        qvtest::CheckBytes(*h, ".rtf", "/d/text.rtf",
                           LargeRtf(10, QByteArray(40000, 'x') + " 4111111111111234"),
                           qvtest::CardEndingIn("1234"), rec);
        EXPECT_EQ(rec.summary(), QStringList({"scanning:/d/text.rtf", "failed:/d/text.rtf"}));
    }
}
