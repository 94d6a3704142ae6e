// File names as bytes: the text that stands for any name gives its bytes back, and printing a
// name on a terminal escapes what could move the cursor or pass for a line of its own.

#include "platform/FileNames.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The bytes come from string literals given without a length, so no row can hold a zero byte. The
// name field becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
struct NameCase {
    const char *name;
    QByteArray bytes;
    QString text;
};

class FileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(FileNameTest, DecodesAndEncodesBack)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(DecodeFileName(c.bytes), c.text);
    EXPECT_EQ(EncodeFileName(c.text), c.bytes);
}

// A byte that is not part of valid UTF-8 becomes the lone surrogate U+DC00 plus that byte, so 0xE9
// gives U+DCE9. The overlong C0 AF must not turn into a slash. ED A0 80 gives three units, because
// a single surrogate could not be told from an escaped byte when encoding back.
INSTANTIATE_TEST_SUITE_P(
    Table, FileNameTest,
    testing::Values(NameCase{"Ascii", "a/b.txt", "a/b.txt"},
                    NameCase{"Utf8", "caf\xc3\xa9/\xf0\x9f\x98\x80.txt", u"caf\u00e9/\U0001F600.txt"_qs},
                    NameCase{"Latin1Bytes", "d\xe9j\xe0", QString("d") + QChar(0xDCE9) + "j" + QChar(0xDCE0)},
                    NameCase{"TruncatedSequence", "a\xc3", QString("a") + QChar(0xDCC3)},
                    NameCase{"OverlongSlash", "\xc0\xaf", QString(QChar(0xDCC0)) + QChar(0xDCAF)},
                    NameCase{"EncodedSurrogate", "\xed\xa0\x80",
                             QString(QChar(0xDCED)) + QChar(0xDCA0) + QChar(0xDC80)},
                    NameCase{"BeyondUnicode", "\xf4\x90\x80\x80",
                             QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80)}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST(EscapeForTerminal, EscapesWhatCouldFoolTheReader)
{
    struct Case {
        QString in;
        QString out;
    };
    // The backslash is doubled so that a name containing the typed characters \x1b differs from an
    // escaped control byte. U+DCFF prints as \xff, the byte it stands for, while printable text
    // beyond ASCII stays as it is.
    for (const Case &c : {Case{"plain name.txt", "plain name.txt"}, Case{"a\nb\r\tc", "a\\nb\\r\\tc"},
                          Case{"\x1b[2J", "\\x1b[2J"}, Case{"back\\slash", "back\\\\slash"},
                          Case{QString("x") + QChar(0xDCFF), "x\\xff"},
                          Case{u"evil\u202Etxt.exe"_qs, "evil\\u{202e}txt.exe"},
                          Case{u"\u0085next"_qs, "\\x85next"}, Case{u"caf\u00e9 \U0001F600"_qs, u"caf\u00e9 \U0001F600"_qs}})
        EXPECT_EQ(EscapeForTerminal(c.in), c.out) << c.in.toStdString();
}

} // namespace
