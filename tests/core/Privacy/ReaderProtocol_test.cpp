// The messages between the scan and its reader processes: what one side writes the other reads
// back, and bytes that are not such a message are refused whatever they hold.

#include "core/Privacy/ReaderProtocol.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(ReaderProtocolTest, ASetupAndAFileRequestReadBackAsWritten)
{
    TReaderSetup setup;
    setup.Ocr = false;
    setup.MoreAddressSpace = qint64(3) << 30;
    for (const auto &[type, text, enabled] :
         {std::tuple{ptCreditCard, "1234", true}, std::tuple{ptCustom, "a\xC3\xA9z\xF0\x9F\x98\x80", false},
          std::tuple{TPrivacySearchItemType(200), "9999", true}}) {
        TPrivacySearchItem item;
        item.ItemType = type;
        item.setText(QString::fromUtf8(text));
        item.Enabled = enabled;
        setup.SearchItems.append(item);
    }
    setup.Charsets = {"ARMSCII-8", "EUC-TW"};
    const TReaderSetup back = DecodeSetup(EncodeSetup(setup));
    EXPECT_EQ(back.Charsets, setup.Charsets);
    EXPECT_FALSE(back.Ocr);
    EXPECT_EQ(back.MoreAddressSpace, setup.MoreAddressSpace);
    ASSERT_EQ(back.SearchItems.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(back.SearchItems[i].ItemType, setup.SearchItems[i].ItemType);
        EXPECT_EQ(back.SearchItems[i].Enabled, setup.SearchItems[i].Enabled);
        EXPECT_EQ(back.SearchItems[i].text(), setup.SearchItems[i].text());
    }

    TFileRequest request;
    request.Extension = QStringLiteral(".tar.gz");
    request.Path =
        QStringLiteral("/home/u/b\xE4ck up.tar.gz") + QChar(0xDC80); // a lone surrogate: bytes not UTF-8
    request.OpenError = QStringLiteral("Permission denied");
    request.HasDescriptor = false;
    request.Limits.MaxMilliseconds = 7000;
    request.Limits.MaxMemoryBytes = 12345;
    request.Limits.Ocr = false;
    const TFileRequest got = DecodeFileRequest(EncodeFileRequest(request));
    EXPECT_EQ(got.Extension, request.Extension);
    EXPECT_EQ(got.Path, request.Path);
    EXPECT_EQ(got.OpenError, request.OpenError);
    EXPECT_FALSE(got.HasDescriptor);
    EXPECT_EQ(got.Limits.MaxMilliseconds, 7000);
    EXPECT_EQ(got.Limits.MaxMemoryBytes, 12345);
    EXPECT_EQ(got.Limits.MaxInflatedBytes, request.Limits.MaxInflatedBytes);
    EXPECT_FALSE(got.Limits.Ocr);
    EXPECT_EQ(got.Limits.Cancel, nullptr);
}

QByteArray Request()
{
    TFileRequest request;
    request.Extension = QStringLiteral(".txt");
    request.Path = QStringLiteral("/a.txt");
    request.HasDescriptor = true;
    return EncodeFileRequest(request);
}

struct Malformed {
    const char *what;
    QByteArray bytes;
};

class MalformedRequestTest : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedRequestTest, IsRefused)
{
    EXPECT_THROW(DecodeFileRequest(GetParam().bytes), EReaderMessage) << GetParam().what;
}

QByteArray With(qsizetype at, char value)
{
    QByteArray b = Request();
    b[at] = value;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, MalformedRequestTest,
    ::testing::Values(Malformed{"empty", QByteArray()}, Malformed{"another kind", With(0, char(rmSetup))},
                      Malformed{"cut short", Request().chopped(1)},
                      Malformed{"bytes after its end", Request() + 'x'},
                      // The first bound's last byte: its sign.
                      Malformed{"a negative bound", With(8, char(0x80))},
                      // The flag at the end, neither 0 nor 1.
                      Malformed{"a flag that is neither", With(Request().size() - 1, 2)},
                      // The extension's length (after 6 bounds and the flag) far beyond the bytes.
                      Malformed{"a text longer than the message", With(1 + 6 * 8 + 1 + 3, char(0x7f))}));

TEST(ReaderProtocolTest, ASetupWithTooManyCriteriaIsRefused)
{
    QByteArray b = EncodeSetup(TReaderSetup{});
    // The count of criteria is the last four bytes of a setup without any.
    b[b.size() - 2] = char(0x10);
    EXPECT_THROW(DecodeSetup(b), EReaderMessage);
}

} // namespace

namespace {

TEST(ReaderProtocolTest, LinesReadBackAsWrittenAndACountBeyondTheBytesIsRefused)
{
    const TLinesMessage lines{true,
                              true,
                              QStringLiteral("/a.zip/b.txt"),
                              {QStringLiteral("one"), QString(), QStringLiteral("\u00e9")}};
    const TLinesMessage back = DecodeLines(EncodeLines(lines));
    EXPECT_TRUE(back.Member);
    EXPECT_TRUE(back.Continued);
    EXPECT_EQ(back.Location, lines.Location);
    EXPECT_EQ(back.Lines, lines.Lines);

    QByteArray none = EncodeLines(TLinesMessage{});
    // The count of lines is the last four bytes of a message without any.
    none[none.size() - 1] = char(0x7f);
    EXPECT_THROW(DecodeLines(none), EReaderMessage);
}

} // namespace

namespace {

// A character set's name travels only as the C library's conversions could know it: anything
// else, a path above all, is refused on either side.
TEST(ReaderProtocolTest, ACharsetNameReadsBackAndAnythingElseIsRefused)
{
    for (const char *name :
         {"ARMSCII-8", "EUC-TW", "ISO_8859-1:1987", "IBM-1047", "x-mac-roman", "ISO-IR-100(A)"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsCharsetName(name));
        EXPECT_EQ(DecodeCharset(EncodeCharset(name)), QByteArray(name));
    }
    for (const QByteArray &name :
         {QByteArray(), QByteArray("../../etc/passwd"), QByteArray("UTF-8//TRANSLIT"), QByteArray("A B"),
          QByteArray("\xc3\xa9"), QByteArray(65, 'A')}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(IsCharsetName(name));
        EXPECT_THROW(DecodeCharset(EncodeCharset(name)), EReaderMessage);
    }
    // A name as text beyond Latin-1, and a setup asking for more than its bound.
    QByteArray wide = EncodeCharset("AB");
    wide[wide.size() - 1] = char(0x01); // 'B' becomes U+0142
    EXPECT_THROW(DecodeCharset(wide), EReaderMessage);
    TReaderSetup setup;
    for (qsizetype i = 0; i <= kMaxExtraCharsets; ++i)
        setup.Charsets.append("CP" + QByteArray::number(1000 + i));
    EXPECT_THROW(DecodeSetup(EncodeSetup(setup)), EReaderMessage);
    setup.Charsets.removeLast();
    EXPECT_EQ(DecodeSetup(EncodeSetup(setup)).Charsets.size(), kMaxExtraCharsets);
}

} // namespace
