// PowerPoint 97-2003 presentations in a scan: the three extensions, what extract shows, numbers
// in the slides and the notes found at the file's location, a damaged file reported once.

#include "core/Formats/FormatHandlers.h"
#include "core/Scan/HandlerTable.h"

#include "CfbWriter.h"
#include "FormatTestSupport.h"
#include "PptWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::HandlerRecorder;

namespace {

const QString kFixture = QString(QV_FIXTURES_DIR) + "/presentation/libreoffice.ppt";

// The counterpart of qvtest::CardEndingIn for social security numbers: "1120" is meant to match
// 078-05-1120 in the notes.
TSearchItems SsnEndingIn(const QString &last4)
{
    TPrivacySearchItem item;
    item.ItemType = ptSocialSecurity;
    item.setText(last4);
    return {item};
}

class PowerPointExtensionTest : public testing::TestWithParam<const char *> {};

// A presentation, a show and a template are the same file: each is read the same way.
TEST_P(PowerPointExtensionTest, ShowsTheSlidesThenTheNotes)
{
    RegisterFormatHandlers();
    const QString ext = GetParam();
    // The lookup goes through the table, so an extension that is not registered, or has a handler
    // of another kind, gives null and stops the test at the assertion.
    auto h = std::dynamic_pointer_cast<TTextBasedFormatHandler>(GetExtensionHandler("talk" + ext));
    ASSERT_TRUE(h);
    // Eleven lines without headings: eight from the slides, two from the notes, and the title once
    // more from the properties.
    EXPECT_EQ(
        qvtest::ExtractFromBytes(*h, ext, qvtest::ReadFile(kFixture)),
        QStringList({"Quarterly review", "Opening remarks", "Agenda for the meeting", "Payroll details",
                     "Employee card 4111 1111 1111 1234", "Paid monthly", "Closing",
                     u"Loose text box with \u00DCn\u00EFc\u00F8d\u00E9"_qs,
                     "Remember the SSN 078-05-1120 of the clerk", "Last speaker note", "Quarterly review"}));
    // The path passed below is made up, so the text has to come from this buffer, which must be
    // open before the handler reads it.
    QBuffer buf;
    buf.setData(qvtest::ReadFile(kFixture));
    buf.open(QIODevice::ReadOnly);
    const QStringList shown = h->ExtractShownLines(ext, "/p/talk" + ext, &buf);
    // The eleven lines above plus two headings. The notes heading follows the eight slide lines at
    // index 8, two notes take 9 and 10, and the properties heading is at 11. Asserting the size
    // first keeps the indexes in range.
    ASSERT_EQ(shown.size(), 13);
    EXPECT_EQ(shown[8], "==> notes <==");
    EXPECT_EQ(shown[9], "Remember the SSN 078-05-1120 of the clerk");
    EXPECT_EQ(shown[11], "==> properties <==");
}

INSTANTIATE_TEST_SUITE_P(Extensions, PowerPointExtensionTest, testing::Values(".ppt", ".pps", ".pot"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Skips the leading dot, which a test name may not contain: ".ppt"
                             // becomes "ppt".
                             return std::string(info.param + 1);
                         });

struct PptScanCase {
    const char *name;
    QByteArray bytes;
    TSearchItems items;
    // Every report expected, in order, each as its status, a colon and the path.
    QStringList reports;
};

class PowerPointScanTest : public testing::TestWithParam<PptScanCase> {
protected:
    TScopedHandlerTable m_table;
};

TEST_P(PowerPointScanTest, Reports)
{
    const IExtensionHandlerPtr h = std::make_shared<TOfficeHandler>();
    HandlerRecorder rec;
    // The recorder takes in every report, and the whole list is compared, so a second failure or
    // an extra hit fails the case.
    qvtest::CheckBytes(*h, ".ppt", "/p/talk.ppt", GetParam().bytes, GetParam().items, rec);
    EXPECT_EQ(rec.summary(), GetParam().reports);
}

QByteArray DamagedPpt()
{
    using namespace qvtest;
    PptSlide s;
    // The sound shape comes first, so its card is read before the damage is met. The second
    // shape's record announces 1,000 bytes but only 4 follow; their count is given explicitly
    // because the literal contains zero bytes.
    s.shapes << PptShape(PptTextChars("card 4111 1111 1111 1234"))
             << PptShape(PptU16(0) + PptU16(0x0FA0) + PptU32(1000) + QByteArray("a\0b\0", 4));
    const PptFile f = BuildPpt({s});
    // The compound file around the streams is well formed, so the failure comes from the record
    // inside and not from the container, unlike in the cut files below.
    return BuildCfb(
               {{"PowerPoint Document", false, f.document, -1}, {"Current User", false, f.currentUser, -1}})
        .bytes;
}

// GoogleTest builds these values when it registers the tests, after kFixture has been initialised,
// so the fixture is read even if the cases are filtered out. The cut files search for the same
// card as NumberOnASlide, so the absent "found" shows that no slide text was scanned.
// NotAPresentation holds the card as plain text and still gives no hit: bytes that are no
// presentation are not searched as raw text.
INSTANTIATE_TEST_SUITE_P(
    Table, PowerPointScanTest,
    testing::Values(PptScanCase{"NumberOnASlide",
                                qvtest::ReadFile(kFixture),
                                qvtest::CardEndingIn("1234"),
                                {"scanning:/p/talk.ppt", "found:/p/talk.ppt"}},
                    PptScanCase{"NumberInTheNotes",
                                qvtest::ReadFile(kFixture),
                                SsnEndingIn("1120"),
                                {"scanning:/p/talk.ppt", "found:/p/talk.ppt"}},
                    // A file cut short: its compound file cannot be read; one failed report.
                    PptScanCase{"CutInHalf",
                                qvtest::ReadFile(kFixture).left(qvtest::ReadFile(kFixture).size() / 2),
                                qvtest::CardEndingIn("1234"),
                                {"scanning:/p/talk.ppt", "failed:/p/talk.ppt"}},
                    PptScanCase{"CutToItsHeader",
                                qvtest::ReadFile(kFixture).left(4096),
                                qvtest::CardEndingIn("1234"),
                                {"scanning:/p/talk.ppt", "failed:/p/talk.ppt"}},
                    // A damaged record: what was read is scanned, then the file fails once.
                    PptScanCase{"DamagedRecord",
                                DamagedPpt(),
                                qvtest::CardEndingIn("1234"),
                                {"scanning:/p/talk.ppt", "found:/p/talk.ppt", "failed:/p/talk.ppt"}},
                    PptScanCase{"NotAPresentation",
                                "card 4111 1111 1111 1234",
                                qvtest::CardEndingIn("1234"),
                                {"scanning:/p/talk.ppt", "failed:/p/talk.ppt"}}),
    [](const testing::TestParamInfo<PptScanCase> &info) { return std::string(info.param.name); });

} // namespace
