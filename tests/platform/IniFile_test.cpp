/*
 * Drives the INI reader and writer through text in memory and through real files in temporary
 * folders. Text enters by parse, load or writeString and leaves by the read calls, toBytes or
 * save, with sections kept in order of first appearance. Lookups ignore case, while listed and
 * written names keep the spelling that came first. The tests share no state: they build their own
 * IniFile objects, and those that touch the disk use a QTemporaryDir of their own.
 */
#include "platform/IniFile.h"

#include "TestSupport.h"


#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(IniFile, ReadsByTheLineRules)
{
    IniFile ini;
    // CRLF, a lone LF and a lone CR all end a line here. Blanks around names and values are
    // dropped, and a line splits at its first equals sign, so eq=a=b gives the value a=b. Text
    // after a closing bracket is ignored, which makes "[second]trailing" the section second.
    ini.parse(u"ignored=before any section\r\n"
              u"  [ First ]  \r\n"
              u"; a comment\r\n"
              u"  Key = some value  \r\n"
              u"NoEquals\r\n"
              u"eq=a=b\r\n"
              u"Empty=\r\n"
              u"\r\n"
              u"[second]trailing\n"
              u"x=1\r"
              u"[FIRST]\n"
              u"more=yes\n"
              u"[unclosed\n"
              u"y=2\n");
    EXPECT_EQ(ini.sectionNames(), QStringList({"First", "second"}));
    EXPECT_EQ(ini.readString(u"first", u"KEY"), QStringLiteral("some value"));
    EXPECT_EQ(ini.readString(u"First", u"eq"), QStringLiteral("a=b"));
    EXPECT_TRUE(ini.hasKey(u"First", u"Empty"));
    // A key with nothing after the equals sign is present, so its empty value wins over the
    // default.
    EXPECT_EQ(ini.readString(u"First", u"Empty", QStringLiteral("default")), QString(""));
    EXPECT_FALSE(ini.hasKey(u"First", u"NoEquals"));
    EXPECT_FALSE(ini.hasKey(u"First", u"ignored"));
    // a repeated section name continues the earlier section
    EXPECT_EQ(ini.readString(u"first", u"more"), QStringLiteral("yes"));
    // "[unclosed" is not a header: its key falls into the section before it
    EXPECT_EQ(ini.readString(u"first", u"y"), QStringLiteral("2"));
    EXPECT_EQ(ini.readString(u"second", u"x"), QStringLiteral("1"));
    EXPECT_EQ(ini.readString(u"nope", u"x", QStringLiteral("fb")), QStringLiteral("fb"));
}

struct IntCase {
    const char16_t *value;
    int expected;
};

class IniReadIntegerTest : public testing::TestWithParam<IntCase> {};

TEST_P(IniReadIntegerTest, ParsesOrFallsBack)
{
    IniFile ini;
    ini.writeString(u"s", u"k", QString::fromUtf16(GetParam().value));
    EXPECT_EQ(ini.readInteger(u"s", u"k", -7), GetParam().expected);
}

// Both 0x and $ mark hexadecimal: 0x2A is 2 * 16 + 10 = 42 and $10 is 16. 1.5 falls back instead
// of being cut to 1, and 99999999999 falls back because it is beyond 2147483647. No readable row
// yields -7, so that result proves the fallback.
INSTANTIATE_TEST_SUITE_P(Table, IniReadIntegerTest,
                         testing::Values(IntCase{u"42", 42}, IntCase{u"-3", -3}, IntCase{u"0x2A", 42},
                                         IntCase{u"$10", 16}, IntCase{u"", -7}, IntCase{u"1.5", -7},
                                         IntCase{u"abc", -7}, IntCase{u"99999999999", -7}));

TEST(IniFile, WritesInOrderWithTheChosenLayout)
{
    IniFile ini;
    ini.writeString(u"0", u"Type", QStringLiteral("2"));
    // The literal is split before the 4 because a hex escape takes in all hex digits that follow
    // it.
    ini.writeString(u"0", u"Text", QString::fromUtf8("12\xC3\x9F" "4"));
    ini.writeString(u"1", u"Type", QStringLiteral("0"));
    ini.writeString(u"0", u"type", QStringLiteral("3")); // replaces, keeps the first spelling
    EXPECT_EQ(ini.toBytes(), QByteArray("\xEF\xBB\xBF[0]\r\nType=3\r\nText=12\xC3\x9F" "4\r\n\r\n[1]\r\nType=0\r\n\r\n"));
    IniFile::WriteOptions plain;
    plain.byteOrderMark = false;
    plain.crlf = false;
    plain.blankLineAfterSection = false;
    EXPECT_EQ(ini.toBytes(plain), QByteArray("[0]\nType=3\nText=12\xC3\x9F" "4\n[1]\nType=0\n"));
}

TEST(IniFile, EraseAndDeleteKeepTheRest)
{
    IniFile ini;
    ini.parse(u"[a]\nk=1\nj=2\n[b]\nk=3\n[c]\nk=4\n");
    ini.eraseSection(u"B");
    ini.deleteKey(u"a", u"K");
    EXPECT_EQ(ini.sectionNames(), QStringList({"a", "c"}));
    EXPECT_EQ(ini.keys(u"a"), QStringList({"j"}));
    EXPECT_EQ(ini.readString(u"c", u"k"), QStringLiteral("4"));
    // Writing to an erased section makes a new one at the end; its old place between a and c is
    // not kept.
    ini.writeString(u"b", u"n", QStringLiteral("5"));
    EXPECT_EQ(ini.sectionNames(), QStringList({"a", "c", "b"}));
}

TEST(IniFile, LoadsEveryEncodingAndSurvivesBadFiles)
{
    QTemporaryDir dir;
    const QString text = QString::fromUtf8("[S]\r\nName=Gr\xC3\xBC\xC3\x9F" "e\r\n");
    QByteArray utf16le("\xFF\xFE");
    for (QChar c : text)
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    // Without the two mark bytes, load has to recognise UTF-16 from the content alone.
    QByteArray utf16NoMark = utf16le.mid(2);

    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"utf8", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf16le", utf16le},
        {"utf16-no-mark", utf16NoMark},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        qvtest::WriteFile(path, c.bytes);
        IniFile ini;
        ASSERT_TRUE(ini.load(path)) << c.name;
        EXPECT_EQ(ini.readString(u"s", u"name"), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e")) << c.name;
    }

    // binary rubbish and a missing file: empty, no crash
    QByteArray rubbish;
    // 7919 is odd, so the low byte runs through all 256 values, zero included, before it repeats.
    for (int i = 0; i < 100000; ++i)
        rubbish.append(char((i * 7919) & 0xFF));
    qvtest::WriteFile(dir.filePath(QStringLiteral("bin")), rubbish);
    IniFile bin;
    // Senseless content still counts as loaded; only the missing file below gives false.
    EXPECT_TRUE(bin.load(dir.filePath(QStringLiteral("bin"))));
    IniFile missing;
    EXPECT_FALSE(missing.load(dir.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(missing.isEmpty());
}

TEST(IniFile, LongLinesAndHugeFilesAreBounded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.ini"));
    // The padding alone is as long as the read limit, so the last section starts beyond it
    // whatever the limit is. Cutting the input is not a failure: load still returns true and keeps
    // what came before.
    QByteArray bytes("[s]\r\nlong=");
    bytes.append(QByteArray(1024 * 1024, 'v'));
    bytes.append("\r\nafter=1\r\n");
    // padded well past the read limit: what lies beyond it is not read
    bytes.append(QByteArray(IniFile::kMaxFileBytes, ' '));
    bytes.append("\r\n[late]\r\nk=1\r\n");
    qvtest::WriteFile(path, bytes);
    IniFile ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.readString(u"s", u"long").size(), 1024 * 1024);
    EXPECT_EQ(ini.readString(u"s", u"after"), QStringLiteral("1"));
    EXPECT_FALSE(ini.hasSection(u"late"));
}

TEST(IniFile, ManySectionsLoadInFileOrder)
{
    QString text;
    // The names count down from 100000 to 1, so a result sorted by name or number would fail the
    // checks on the first and last entry.
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("[%1]\nType=1\n").arg(100000 - i);
    IniFile ini;
    ini.parse(text);
    const QStringList names = ini.sectionNames();
    ASSERT_EQ(names.size(), 100000);
    EXPECT_EQ(names.first(), QStringLiteral("100000"));
    EXPECT_EQ(names.last(), QStringLiteral("1"));
}

TEST(IniFile, SaveRoundTrips)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rt.ini"));
    IniFile ini;
    ini.writeString(u"Privacy", u"IDCard", QString::fromUtf8("Karte \xE2\x82\xAC"));
    ASSERT_TRUE(ini.save(path));
    IniFile back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.readString(u"privacy", u"idcard"), QString::fromUtf8("Karte \xE2\x82\xAC"));
}

} // namespace
