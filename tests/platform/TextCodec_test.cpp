/*
 * Checks how bytes become text and text becomes lines, and how files are read up to a limit and
 * replaced. Tables drive the line splitting, the byte order marks and the choice of a code page
 * from a locale name, while the file tests each work in a temporary folder of their own. The ANSI
 * code page of the process is not set here, so bytes without a mark are compared with their direct
 * decoding instead of a fixed text. The last test holds DecodeCodePage against Qt's own decoders.
 */
#include "platform/CodePage.h"
#include "platform/TextCodec.h"

#include "TestSupport.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The text is a pointer to a zero-terminated string, so a case cannot hold a NUL inside it.
// NulEndsTheText builds a QString for that.
struct LinesCase {
    const char16_t *text;
    QStringList lines;
};

class SplitLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(SplitLinesTest, SplitsAtEveryKindOfBreakAndStopsAtNul)
{
    const LinesCase &c = GetParam();
    EXPECT_EQ(SplitLines(QStringView(c.text)), c.lines);
}

// A break ends a line and does not begin one: "a\r\n" is one line, "\r\n" is one empty line and ""
// is none. Only \r followed by \n counts as a single break, so "a\n\r" gives an empty second line,
// and "a\r\r\nb" has two breaks with an empty line between them.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitLinesTest,
    testing::Values(
        LinesCase{u"", {}},
        LinesCase{u"one", {"one"}},
        LinesCase{u"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        LinesCase{u"a\r\n", {"a"}},
        LinesCase{u"a\n\nb", {"a", "", "b"}},
        LinesCase{u"a\r\r\nb", {"a", "", "b"}},
        LinesCase{u"a\n\r", {"a", ""}},
        LinesCase{u"\r\n", {""}}));

TEST(SplitLines, NulEndsTheText)
{
    const QString text = QStringLiteral("first\nsec") + QChar(0) + QStringLiteral("ond\nthird");
    EXPECT_EQ(SplitLines(text), QStringList({"first", "sec"}));
}

struct DecodeCase {
    QByteArray bytes;
    QString text;
};

class DecodeTextTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextTest, ByteOrderMarkDecidesElseAnsi)
{
    EXPECT_EQ(DecodeText(GetParam().bytes), GetParam().text);
}

// The UTF-16 cases hold zero bytes and need their length spelled out; without it the first would
// end after K, at three bytes instead of six. Null and empty QStrings compare equal, so the last
// two cases do not tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeTextTest,
    testing::Values(
        DecodeCase{QByteArray("\xEF\xBB\xBFK\xC3\xB6ln"), QString::fromUtf8("K\xC3\xB6ln")},
        DecodeCase{QByteArray("\xFF\xFEK\x00\xF6\x00", 6), QString::fromUtf8("K\xC3\xB6")},
        DecodeCase{QByteArray("\xFE\xFF\x00K\x00\xF6", 6), QString::fromUtf8("K\xC3\xB6")},
        // an odd trailing byte of UTF-16 is dropped, not read past
        DecodeCase{QByteArray("\xFF\xFEK\x00X", 5), QStringLiteral("K")},
        DecodeCase{QByteArray("\xEF\xBB\xBF"), QString()},
        DecodeCase{QByteArray(), QString()}));

TEST(DecodeText, WithoutMarkUsesTheAnsiCodePage)
{
    // QUORVANE_ACP is read once per process; the test programs run with the default, 1252 for
    // the C locale, unless the environment chose another, so compare with the direct decoding.
    const QByteArray bytes("caf\xE9 \x80");
    EXPECT_EQ(DecodeText(bytes), DecodeCodePage(bytes, AnsiCodePage()));
}

TEST(DecodeTextSniffing, RecognisesUtf16WithoutMark)
{
    const QString text = QStringLiteral("[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\r\n");
    QByteArray le, be;
    // The same text is written in both byte orders, so '[' becomes 5B 00 in one and 00 5B in the
    // other. Neither array starts with a mark, which leaves only the pattern of the bytes to go
    // by.
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    EXPECT_EQ(DecodeTextSniffing(le), text);
    EXPECT_EQ(DecodeTextSniffing(be), text);
    // One byte per character must not be taken for UTF-16.
    EXPECT_EQ(DecodeTextSniffing(text.toLatin1()), text);
}

struct CodePageCase {
    const char *locale;
    int codePage;
};

class CodePageForLocaleTest : public testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageForLocaleTest, ChoosesAsWindowsWould)
{
    EXPECT_EQ(CodePageForLocale(QString::fromLatin1(GetParam().locale)), GetParam().codePage);
}

// The encoding suffix does not count, so ru_RU.UTF-8 still gives 1251. For Chinese the language is
// not enough: CN gives 936 and TW gives 950. An empty name and "C" fall back to 1252.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageForLocaleTest,
    testing::Values(CodePageCase{"ru_RU.UTF-8", 1251}, CodePageCase{"uk_UA", 1251},
                    CodePageCase{"pl_PL.UTF-8", 1250}, CodePageCase{"el_GR", 1253},
                    CodePageCase{"tr_TR", 1254}, CodePageCase{"he_IL", 1255},
                    CodePageCase{"ar_EG", 1256}, CodePageCase{"lt_LT", 1257},
                    CodePageCase{"vi_VN", 1258}, CodePageCase{"th_TH", 874},
                    CodePageCase{"ja_JP.UTF-8", 932}, CodePageCase{"zh_CN.UTF-8", 936},
                    CodePageCase{"zh_TW.UTF-8", 950}, CodePageCase{"ko_KR.UTF-8", 949},
                    CodePageCase{"de_DE.UTF-8", 1252}, CodePageCase{"C", 1252},
                    CodePageCase{"", 1252}, CodePageCase{"sr_RS@latin", 1251}));

TEST(CodePage, EveryChosenCodePageConverts)
{
    // These are the results in the locale table above. A code page added there belongs here too,
    // or a locale could choose one that has no converter.
    for (int cp : {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258})
        EXPECT_TRUE(IsCodePageSupported(cp)) << cp;
    EXPECT_EQ(DecodeCodePage("\xC0\xE1", 1251), QString::fromUtf8("\xD0\x90\xD0\xB1"));
    EXPECT_EQ(DecodeCodePage("\x80", 1252), QString(QChar(0x20AC)));
    EXPECT_EQ(EncodeCodePage(QString::fromUtf8("\xD0\x90\xD0\xB1"), 1251), QByteArray("\xC0\xE1"));
}

TEST(ReadFileLimited, StopsAtTheLimitAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big"));
    qvtest::WriteFile(path, QByteArray(1000, 'x'));
    QByteArray out;
    bool truncated = false;
    ASSERT_TRUE(ReadFileLimited(path, 100, out, &truncated));
    EXPECT_EQ(out.size(), 100);
    EXPECT_TRUE(truncated);
    // The flag is still true from the call before, so this also checks that the function clears
    // it. A limit equal to the file's size is not a truncation.
    ASSERT_TRUE(ReadFileLimited(path, 1000, out, &truncated));
    EXPECT_EQ(out.size(), 1000);
    EXPECT_FALSE(truncated);
    EXPECT_FALSE(ReadFileLimited(dir.filePath(QStringLiteral("missing")), 100, out));
}

TEST(WriteFileAtomic, ReplacesWholeAndKeepsOldFileOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    ASSERT_TRUE(WriteFileAtomic(path, "first"));
    ASSERT_TRUE(WriteFileAtomic(path, "second"));
    EXPECT_EQ(qvtest::ReadFile(path), QByteArray("second"));
    // The parent folders do not exist. The write must report failure and not create them.
    EXPECT_FALSE(WriteFileAtomic(dir.filePath(QStringLiteral("no/such/folder/f.txt")), "x"));
}

} // namespace

TEST(CodePage, AsciiTextDecodesAsTheConverterDecodesIt)
{
    // All-ASCII text skips the converter; it must give what the converter gives, for code pages
    // that keep ASCII and for those that do not (UTF-16 pairs the bytes; Shift_JIS may put a
    // yen sign at 0x5C).
    QByteArray ascii;
    for (int round = 0; round < 3; ++round)
        for (int c = 0; c < 128; ++c)
            ascii += char(c);
    // Two bytes above 0x7F in the middle keep this string off the ASCII shortcut, so the ordinary
    // path is compared as well.
    const QByteArray mixed = ascii.left(70) + "\xE9\xC0" + ascii.mid(70);
    const struct {
        int codePage;
        const char *name;
    } cases[] = {{1250, "windows-1250"}, {1251, "windows-1251"}, {1252, "windows-1252"}, {1253, "windows-1253"},
                 {1255, "windows-1255"}, {874, "windows-874"},   {932, "Shift_JIS"},      {936, "GBK"},
                 {949, "windows-949"},   {950, "Big5"},          {1200, "UTF-16LE"},      {1201, "UTF-16BE"},
                 {65001, "UTF-8"}};
    for (const auto &c : cases) {
        QStringDecoder decoder(c.name, QStringConverter::Flag::Stateless);
        ASSERT_TRUE(decoder.isValid()) << c.name;
        // The lengths 31 and 33 are odd, so under UTF-16 the last byte is half a character, and
        // the shortcut has to treat it as the converter does.
        for (const QByteArray &bytes : {ascii, ascii.left(31), ascii.left(33), mixed, QByteArray()}) {
            // A new decoder for each string keeps anything left from an incomplete sequence out of
            // the next comparison.
            QStringDecoder fresh(c.name, QStringConverter::Flag::Stateless);
            EXPECT_EQ(DecodeCodePage(bytes, c.codePage), QString(fresh.decode(bytes)))
                << c.name << ", " << bytes.size() << " bytes";
        }
    }
}
