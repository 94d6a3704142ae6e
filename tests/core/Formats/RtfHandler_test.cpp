/*
 * Feeds RTF bytes to the handler and compares the complete sequence of reports, so that a missing
 * finding, an extra one or an unexpected failure all show. A sample file is also extracted
 * directly to check its lines.
 */
#include "core/Formats/FormatHandlers.h"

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

// Formatting groups do not interrupt a number, but a paragraph break does: "41111111" and
// "11111234" end up on separate lines and match nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, RtfHandlerTest,
    testing::Values(
        RtfFindCase{"InRtf", R"({\rtf1\ansi{\fonttbl{\f0 A;}}\f0 card {\b 4111} 1111 1111 1234\par})", 1},
        RtfFindCase{"SplitByAParagraph", R"({\rtf1 card 41111111\par 11111234})", 0},
        RtfFindCase{"OnlyInAHiddenDestination", R"({\rtf1 {\info{\title 4111111111111234}} x})", 0},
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
    // Asserted before the list is indexed below.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[1], "Card: 4111 1111 1111 1234");
}

} // namespace
