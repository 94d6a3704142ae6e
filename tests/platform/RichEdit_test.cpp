/*
 * Tests the conversion of RTF to text, from bytes in memory and from a QIODevice. A table of small
 * inputs goes through RtfBytesToPlainText one rule at a time, and sample files go through
 * RtfToPlainText and are compared line by line. Two tests in between cover group depth, the
 * stream's start position and a device that is not open. The last test feeds a device that gives
 * one byte a read to RtfToStories and expects the same stories as RtfBytesToStories makes from
 * memory.
 */
#include "platform/CodePage.h"
#include "platform/RichEdit.h"
#include "platform/TextCodec.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores, or GoogleTest refuses it.
struct RtfCase {
    const char *name;
    // Built from a C string, so the input ends at the first zero byte: a case cannot hold one this
    // way.
    QByteArray rtf;
    std::u16string text;
};

class RtfTextTest : public testing::TestWithParam<RtfCase> {};

TEST_P(RtfTextTest, GivesTheVisibleText)
{
    const RtfCase &c = GetParam();
    // Bytes with no declared code page, such as \'e9 in HexInAnsiByDefault, are decoded by the
    // ANSI code page, so under another one the expected U+00E9 would not come out. The check is
    // made for each case, so it also skips those that hold plain ASCII.
    if (AnsiCodePage() != 1252)
        GTEST_SKIP() << "the expected texts assume the ANSI code page 1252 (QUORVANE_ACP=1252)";
    EXPECT_EQ(RtfBytesToPlainText(c.rtf), QString::fromStdU16String(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtfTextTest,
    testing::Values(RtfCase{"Paragraphs", R"({\rtf1\ansi a\par b\line c\par})", u"a\r\nb\r\nc\r\n"},
                    RtfCase{"WordDelimiterSpaceIsEaten", R"({\rtf1 \b bold\b0  plain})", u"bold plain"},
                    RtfCase{"Tab", R"({\rtf1 a\tab b})", u"a\tb"},
                    RtfCase{"TableCellsAndRows",
                            R"({\rtf1 \trowd\cellx100\cellx200 a\cell b\cell\row c\cell d\cell\row})",
                            u"a\tb\t\r\nc\td\t\r\n"},
                    RtfCase{"EscapedBracesAndBackslash", R"({\rtf1 \{x\}\\y})", u"{x}\\y"},
                    RtfCase{"BackslashLineEndIsAParagraph", "{\\rtf1 a\\\nb}", u"a\r\nb"},
                    RtfCase{"FileLineEndsMeanNothing", "{\\rtf1 41111111\r\n11111234}", u"4111111111111234"},
                    RtfCase{"Destinations",
                            R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red1;}{\stylesheet{\s0 Normal;}})"
                            R"({\info{\title T}{\author A}}{\*\generator G;}{\header H}{\footer F}x})",
                            u"x"},
                    RtfCase{"PictureWithBinaryData", "{\\rtf1 a{\\pict\\bin4 }{}}}b}", u"ab"},
                    RtfCase{"BinaryLargerThanTheFile", "{\\rtf1 a\\bin999999 bcd", u"a"},
                    RtfCase{"BinaryWithoutLength", "{\\rtf1 a\\bin b}", u"ab"},
                    RtfCase{"HexInAnsiByDefault", R"({\rtf1 caf\'e9})", u"caf\u00E9"},
                    RtfCase{"HexInTheDeclaredCodePage", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})",
                            u"\u041F\u0440\u0438"},
                    RtfCase{"HexInTheFontsCharset",
                            R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f1\fcharset204 X;}}\f1 \'cf \f0 \'cf})",
                            u"\u041F \u00CF"},
                    RtfCase{"DoubleByteCodePage", R"({\rtf1\ansi\ansicpg932 \'82\'a0})", u"\u3042"},
                    RtfCase{"UnknownCodePageFallsBackToAnsi", R"({\rtf1\ansi\ansicpg99999 \'e9})", u"\u00E9"},
                    RtfCase{"BrokenHex", R"({\rtf1 a\'zb\'4})", u"azb\u0004"},
                    RtfCase{"UnicodeWithFallback", R"({\rtf1 Caf\u233\'e9 x})", u"Caf\u00E9 x"},
                    RtfCase{"UnicodeNegative", R"({\rtf1 \u-3913?})", u"\uF0B7"},
                    RtfCase{"UnicodeSurrogatePair", R"({\rtf1 \u55348?\u56606?})", u"\U0001D11E"},
                    RtfCase{"UnicodeOutOfRange", R"({\rtf1 \u99999999?x})", u"\uFFFDx"},
                    RtfCase{"UcTwoSkipsTwo", R"({\rtf1\uc2 \u233ab c})", u"\u00E9 c"},
                    RtfCase{"UcZeroSkipsNothing", R"({\rtf1\uc0 \u233 e})", u"\u00E9e"},
                    RtfCase{"UcIsScopedToItsGroup", R"({\rtf1 {\uc2 \u233xx}\u233yz})", u"\u00E9\u00E9z"},
                    RtfCase{"FallbackEndsAtAGroupEnd", R"({\rtf1\uc3 {\u233a}b})", u"\u00E9b"},
                    RtfCase{"FieldShowsItsResultOnly",
                            R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})", u"link"},
                    RtfCase{"ListNumberIsNotText", R"({\rtf1 {\listtext 1.\tab}item})", u"item"},
                    RtfCase{"SpecialCharacters",
                            R"({\rtf1 a\~b\-c\_d\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
                            u"a\u00A0b\u00ADc\u2011d\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
                    RtfCase{"UnbalancedClosingEndsTheDocument", R"({\rtf1 a}}b)", u"a"},
                    RtfCase{"UnbalancedOpeningKeepsTheText", R"({\rtf1 a{\b b{\i c)", u"abc"},
                    RtfCase{"TruncatedControlWord", "{\\rtf1 a\\", u"a"},
                    RtfCase{"HugeParameter", R"({\rtf1\fs99999999999999999999 a\u-99999999999999 b})",
                            u"a\uFFFD"},
                    RtfCase{"NotRtfIsPlainText", "4111 1111 1111 1234\r\nrtf", u"4111 1111 1111 1234\r\nrtf"},
                    RtfCase{"NotRtfUtf8Mark", "\xEF\xBB\xBF{\\rtf1 \xC3\xA9}", u"{\\rtf1 \u00E9}"},
                    RtfCase{"NotRtfAnsi", "caf\xE9", u"caf\u00E9"}, RtfCase{"Empty", "", u""}),
    [](const testing::TestParamInfo<RtfCase> &info) { return std::string(info.param.name); });

TEST(RtfText, DeepNestingFailsInsteadOfOverflowing)
{
    // The outer brace counts as one level, so this input nests exactly kMaxRtfGroupDepth groups,
    // the deepest that must still convert.
    const QByteArray ok = "{\\rtf1 " + QByteArray(kMaxRtfGroupDepth - 1, '{') + "x" +
                          QByteArray(kMaxRtfGroupDepth - 1, '}') + "}";
    EXPECT_EQ(RtfBytesToPlainText(ok), "x");
    // The groups are never closed: the depth alone must raise the error, before the end of the
    // input matters.
    const QByteArray deep = "{\\rtf1 " + QByteArray(100000, '{') + "x";
    EXPECT_THROW(RtfBytesToPlainText(deep), ERichEditError);
}

TEST(RtfText, ReadsTheStreamFromItsStartAndRefusesUnreadableOnes)
{
    QBuffer buf;
    // QBuffer takes new data only while closed, so this comes before open().
    buf.setData("{\\rtf1 abc\\par def}");
    buf.open(QIODevice::ReadOnly);
    // Position 7 is just past "{\rtf1 ". A conversion starting there would not see the RTF
    // signature and would return the control words as plain text.
    buf.seek(7);
    EXPECT_EQ(RtfToPlainText(buf), "abc\r\ndef");
    // Never opened, so it cannot be read; the result must be an exception, not an empty text.
    QBuffer closed;
    EXPECT_THROW(RtfToPlainText(closed), ERichEditError);
    ReleaseRichEditConverter();
    ReleaseRichEditConverter(); // nothing to release: harmless any number of times
}

struct SampleCase {
    const char *file;
    std::vector<std::u16string> lines;
};

class RtfSampleTest : public testing::TestWithParam<SampleCase> {};

// Files written by other programs give the text a reader sees.
TEST_P(RtfSampleTest, GivesTheDocumentsText)
{
    const SampleCase &c = GetParam();
    QFile f(QString(QV_FIXTURES_DIR) + "/text/" + c.file);
    // An ASSERT, so that a missing sample stops the test here instead of also failing the
    // comparison.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList expected;
    for (const auto &l : c.lines)
        expected << QString::fromStdU16String(l);
    EXPECT_EQ(SplitLines(RtfToPlainText(f)), expected);
}

// The two samples expect different table text. In the first, a row is one line with a tab after
// each cell. In the second, a line break ends the cell's text before its tab, so the tab opens the
// next line: "Kind", then "\tNumber", then "\t".
INSTANTIATE_TEST_SUITE_P(
    Samples, RtfSampleTest,
    testing::Values(SampleCase{"libreoffice.rtf",
                               {u"Account summary", u"Card: 4111 1111 1111 1234",
                                u"Name\tCaf\u00E9 \u00DCn\u00EFc\u00F8d\u00E9 \u20AC \u2013 "
                                u"\u041F\u0440\u0438\u0432\u0435\u0442",
                                u"Line one", u"Line two", u"SSN\t078-05-1120\t",
                                u"IBAN\tGB29 NWBK 6016 1331 9268 19\t", u"Last paragraph."}},
                    SampleCase{"pandoc.rtf",
                               {u"Account summary", u"Card: 4111 1111 1111 1234",
                                u"Name Caf\u00E9 \u00DCn\u00EFc\u00F8d\u00E9 \u20AC \u2013 "
                                u"\u041F\u0440\u0438\u0432\u0435\u0442 \U0001D11E",
                                u"Line one", u"Line two", u"Kind", u"\tNumber", u"\t", u"SSN",
                                u"\t078-05-1120", u"\t", u"IBAN", u"\tGB29 NWBK 6016 1331 9268 19", u"\t",
                                u"", u"Last paragraph with a link."}}),
    [](const testing::TestParamInfo<SampleCase> &info) {
        // Test names may not hold a dot, so "libreoffice.rtf" gives "libreoffice". Two samples
        // must therefore differ before their first dot.
        return QString(info.param.file).section('.', 0, 0).toStdString();
    });

} // namespace

namespace {

// A stream that hands out at most one byte a read, as a pipe or an archive member may.
class TrickleDevice : public QIODevice {
public:
    // Opens itself, so a new object can be read at once.
    explicit TrickleDevice(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    // Sequential, so the reader can neither seek back nor learn the full size beforehand.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        // The end is reported as an empty read, not as the error value -1.
        if (m_pos >= m_data.size() || max <= 0)
            return 0;
        *out = m_data[m_pos++];
        return 1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    // Kept here because QIODevice holds pos() at 0 for a sequential device.
    qsizetype m_pos = 0;
};

} // namespace

// Read a byte at a time, the content gives the same stories as from memory: the start is
// recognised, control words, parameters and escapes are whole across reads.
TEST(RtfText, StreamReadInPiecesGivesTheSameStories)
{
    const QByteArray rtf =
        R"({\rtf1\ansi\ansicpg1251 \'cf\u-3913?x\fs-20 y{\footer f\par}{\info{\title t}}})";
    TrickleDevice trickle(rtf);
    // Sums what the callback reports. The body has 4 characters, the footer and the title 3 each,
    // as CR and LF count separately: 10 in total.
    qint64 made = 0;
    const TRtfDocument streamed = RtfToStories(trickle, [&made](qint64 n) { made += n; });
    const TRtfDocument whole = RtfBytesToStories(rtf);
    // With both results equal, the checks below on the one from memory hold for the streamed one
    // too.
    EXPECT_EQ(streamed.Stories, whole.Stories);
    EXPECT_EQ(whole[TRtfStory::Body], u"\u041F\uF0B7xy"_qs);
    EXPECT_EQ(whole[TRtfStory::Footers], "f\r\n");
    EXPECT_EQ(whole[TRtfStory::Properties], "t\r\n");
    // Every character made is reported once.
    EXPECT_EQ(made, 4 + 3 + 3);

    // The literal is split because "caf" are hex digits and would otherwise be read as part of the
    // \xBF escape. Both the mark and the two bytes of U+00E9 arrive over several reads.
    TrickleDevice plain("\xEF\xBB\xBF"
                        "caf\xC3\xA9\r\nline two"); // UTF-8 with its mark
    EXPECT_EQ(RtfToStories(plain)[TRtfStory::Body], u"caf\u00E9\r\nline two"_qs);
}
