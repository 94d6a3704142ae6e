/*
 * Exercises a registry-like store at two levels: RegDocument, which turns .reg text into keys and
 * values and back in memory, and KeyStore, which keeps such a document in a file. The document
 * tests run tables of texts and names through Parse, SetValue and ToText without touching the
 * disk. The file tests share a fixture that points XDG_CONFIG_HOME at a temporary folder, put a
 * file there where they need one, and then read and write through KeyStore. They follow what
 * becomes of the file: rewritten, moved aside as registry.reg.corrupt-*, or left alone. Two tests
 * start a helper program, to write as another user or from two processes at once.
 */
#include "platform/KeyStore.h"
#include "platform/TextCodec.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Quorvane");

// Builds a value of a type that has no kind of its own here, such as 2, 7 or 11. The type number
// stays beside the raw bytes, because the text form needs it: type 2 is written as hex(2).
RegValue Other(quint32 type, const QByteArray &bytes)
{
    RegValue v;
    v.kind = RegValueKind::Other;
    v.type = type;
    v.bytes = bytes;
    return v;
}

// ---- Parsing ------------------------------------------------------------------------------

struct Expected {
    // Key and name may be spelled in another case than in the text, since lookups ignore case.
    QString key;
    QString name;
    RegValue value;
};

struct GoodTextCase {
    const char *label;
    QString text;
    // Only the values to look up; further ones in the document would not be noticed.
    std::vector<Expected> values;
};

// GoogleTest finds this by the argument's type and prints the label in failure messages instead of
// the whole case.
void PrintTo(const GoodTextCase &c, std::ostream *os)
{
    *os << c.label;
}

class RegDocumentParses : public testing::TestWithParam<GoodTextCase> {};

TEST_P(RegDocumentParses, FindsEveryValueWithItsKind)
{
    const GoodTextCase &c = GetParam();
    RegDocument doc;
    ASSERT_TRUE(doc.Parse(c.text));
    for (const Expected &e : c.values) {
        const RegValue *v = doc.Value(e.key, e.name);
        // Value returns null for a missing entry, so the test has to stop here before the pointer
        // is followed.
        ASSERT_NE(v, nullptr) << e.name.toStdString();
        EXPECT_EQ(*v, e.value) << e.name.toStdString();
    }
}

// Names that differ only in case are one entry: [A\B] and [a\b] merge, and "X"=dword:3 replaces
// the earlier "x"=dword:1. In strings only the backslash and the quote are escaped, so a backslash
// before n stays as it is. Typed hex becomes a plain kind where there is one: hex(4):2a,00,00,00
// is read lowest byte first as 42, and hex(1):48,00,69,00,00,00 is UTF-16 "Hi" without its
// terminator. Types 0, 2 and 11 (hex b) keep their raw bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, RegDocumentParses,
    testing::Values(
        GoodTextCase{"regedit_export",
                     "Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\r\n"
                     "\"Language\"=dword:0000002a\r\n"
                     "\"Url\"=\"https://a.example/\"\r\n"
                     "\"Date\"=hex:00,00,00,00,00,00,f0,3f\r\n",
                     {{kKey, "Language", RegValue::DWord(42)},
                      {kKey, "url", RegValue::String("https://a.example/")},
                      {kKey, "DATE", RegValue::Binary(QByteArray("\0\0\0\0\0\0\xf0\x3f", 8))}}},
        GoodTextCase{"no_header_lone_cr_and_comments",
                     "; hand-written\r[hkey_current_user\\software\\quorvane]\r  \"A\" = dword:FFFFFFFF  \r",
                     {{kKey, "a", RegValue::DWord(0xFFFFFFFFu)}}},
        GoodTextCase{"regedit4_header_short_dword",
                     "REGEDIT4\n[K]\n\"a\"=dword:7\n",
                     {{"k", "A", RegValue::DWord(7)}}},
        GoodTextCase{
            "escapes_and_unnamed_value",
            "[K]\n@=\"C:\\\\dir \\\"q\\\" \\n\"\n\"na\\\"me\"=\"\"\n",
            {{"K", "", RegValue::String("C:\\dir \"q\" \\n")}, {"K", "na\"me", RegValue::String("")}}},
        GoodTextCase{"continued_hex",
                     "[K]\n\"B\"=hex:01,02,\\\n    03,04,\\\n  05\n\"After\"=dword:00000001\n",
                     {{"K", "B", RegValue::Binary(QByteArray("\x01\x02\x03\x04\x05"))},
                      {"K", "After", RegValue::DWord(1)}}},
        GoodTextCase{"typed_hex_forms",
                     "[K]\n\"sz\"=hex(1):48,00,69,00,00,00\n\"dw\"=hex(4):2a,00,00,00\n"
                     "\"exp\"=hex(2):25,00,00,00\n\"qw\"=hex(b):01,00,00,00,00,00,00,00\n\"none\"=hex(0):\n"
                     "\"empty\"=hex:\n",
                     {{"K", "sz", RegValue::String("Hi")},
                      {"K", "dw", RegValue::DWord(42)},
                      {"K", "exp", Other(2, QByteArray("\x25\0\0\0", 4))},
                      {"K", "qw", Other(11, QByteArray("\x01\0\0\0\0\0\0\0", 8))},
                      {"K", "none", Other(0, QByteArray())},
                      {"K", "empty", RegValue::Binary(QByteArray())}}},
        GoodTextCase{"repeated_key_lines_merge_and_last_value_wins",
                     "[A\\B]\n\"x\"=dword:1\n[C]\n\"y\"=dword:2\n[a\\b]\n\"X\"=dword:3\n\"z\"=dword:4\n",
                     {{"A\\B", "x", RegValue::DWord(3)},
                      {"a\\B", "z", RegValue::DWord(4)},
                      {"C", "y", RegValue::DWord(2)}}}));

TEST(RegDocument, DeletionLinesRemoveValuesAndKeysWithTheirSubkeys)
{
    RegDocument doc;
    // Lines take effect in order: [A] is opened again to delete "gone", and [-a\sub] removes A\Sub
    // despite its other spelling. The value after the deleted key is accepted by the parser but
    // must not bring that key back.
    ASSERT_TRUE(
        doc.Parse(u"[A]\n\"keep\"=dword:1\n\"gone\"=dword:2\n[A\\Sub]\n\"s\"=dword:3\n[AB]\n\"ab\"=dword:4\n"
                  u"[A]\n\"gone\"=-\n[-a\\sub]\n\"ignored\"=dword:5\n"));
    EXPECT_NE(doc.Value(u"A", u"keep"), nullptr);
    EXPECT_EQ(doc.Value(u"A", u"gone"), nullptr);
    EXPECT_FALSE(doc.KeyExists(u"A\\Sub"));
    // AB begins with the same letter as A but is a key of its own, so nothing done to A or its
    // subkeys may touch it.
    EXPECT_NE(doc.Value(u"AB", u"ab"), nullptr);
    EXPECT_EQ(doc.KeyPaths(), QStringList({"A", "AB"}));
}

TEST(RegDocument, AKeyExistsWhenItOrASubkeyIsListed)
{
    RegDocument doc;
    ASSERT_TRUE(doc.Parse(u"[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\n"));
    // Only the full path is listed; its parents exist because of it.
    EXPECT_TRUE(doc.KeyExists(u"hkey_current_user\\software"));
    EXPECT_TRUE(doc.KeyExists(u"HKEY_CURRENT_USER\\SOFTWARE\\QUORVANE"));
    // A match has to end at a backslash or at the end of the path, so the beginning of a name is
    // not enough.
    EXPECT_FALSE(doc.KeyExists(u"HKEY_CURRENT_USER\\SOFTWARE\\Quorv"));
    EXPECT_FALSE(doc.KeyExists(u"HKEY_CURRENT_USER\\SOFTWARE\\Quorvane\\Sub"));
}

struct BadTextCase {
    const char *label;
    QString text;
};

void PrintTo(const BadTextCase &c, std::ostream *os)
{
    *os << c.label;
}

class RegDocumentRejects : public testing::TestWithParam<BadTextCase> {};

// Most of these texts start with a sound [K] line, and some with a sound value as well. A failure
// further down must discard what was already taken in, so that a caller never works with half a
// document.
TEST_P(RegDocumentRejects, AndIsLeftEmpty)
{
    RegDocument doc;
    EXPECT_FALSE(doc.Parse(GetParam().text));
    EXPECT_TRUE(doc.KeyPaths().isEmpty());
    EXPECT_FALSE(doc.KeyExists(u"K"));
}

// A dword takes one to eight hex digits: 7 passes in the table of good texts, while 000000001
// fails here for its ninth digit although its value would fit. A backslash at the end of a hex
// line promises another line, so a text that stops there counts as cut off.
INSTANTIATE_TEST_SUITE_P(
    Table, RegDocumentRejects,
    testing::Values(BadTextCase{"nonsense_line", "[K]\n\"a\"=dword:1\nhello world\n"},
                    BadTextCase{"value_before_any_key", "\"a\"=dword:1\n[K]\n"},
                    BadTextCase{"header_not_first", "[K]\nWindows Registry Editor Version 5.00\n"},
                    BadTextCase{"unclosed_string", "[K]\n\"a\"=\"abc\n"},
                    BadTextCase{"text_after_string", "[K]\n\"a\"=\"abc\" x\n"},
                    BadTextCase{"unclosed_name", "[K]\n\"a=dword:1\n"},
                    BadTextCase{"unquoted_name", "[K]\na=dword:1\n"},
                    BadTextCase{"no_equals", "[K]\n\"a\" dword:1\n"},
                    BadTextCase{"dword_too_long", "[K]\n\"a\"=dword:000000001\n"},
                    BadTextCase{"dword_not_hex", "[K]\n\"a\"=dword:0000000g\n"},
                    BadTextCase{"dword_empty", "[K]\n\"a\"=dword:\n"},
                    BadTextCase{"hex_one_digit", "[K]\n\"a\"=hex:01,2\n"},
                    BadTextCase{"hex_trailing_comma", "[K]\n\"a\"=hex:01,02,\n"},
                    BadTextCase{"hex_bad_type", "[K]\n\"a\"=hex(zz):01\n"},
                    BadTextCase{"unknown_kind", "[K]\n\"a\"=qword:01\n"},
                    BadTextCase{"ends_inside_continuation", "[K]\n\"a\"=hex:01,02,\\\n  03,\\\n"},
                    BadTextCase{"unclosed_key", "[K\n"}, BadTextCase{"empty_key", "[]\n"},
                    BadTextCase{"nul_inside", QStringLiteral("[K]\n\"a\"=dword:1\n") + QChar(0) + "x"}));

TEST(RegDocument, WritesTheRegeditFormat)
{
    RegDocument doc;
    doc.SetValue(kKey, "Language", RegValue::DWord(1));
    doc.SetValue(kKey, "Url", RegValue::String("a\\b\"c"));
    doc.SetValue(kKey, "", RegValue::String("default"));
    doc.SetValue(kKey, "Date", RegValue::Binary(QByteArray("\0\0\0\0\0\0\xf0\x3f", 8)));
    doc.SetValue("HKEY_CURRENT_USER\\Other", "Exp", Other(2, QByteArray("\x25\0", 2)));
    // Keys and values come out in the order they were first set, not sorted, with LF line ends and
    // an empty line before each key. The value with the empty name is written as @, a dword is
    // padded to eight digits, and a\b"c gains a backslash before its backslash and its quote.
    EXPECT_EQ(doc.ToText(), QStringLiteral("Windows Registry Editor Version 5.00\n"
                                           "\n"
                                           "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\n"
                                           "\"Language\"=dword:00000001\n"
                                           "\"Url\"=\"a\\\\b\\\"c\"\n"
                                           "@=\"default\"\n"
                                           "\"Date\"=hex:00,00,00,00,00,00,f0,3f\n"
                                           "\n"
                                           "[HKEY_CURRENT_USER\\Other]\n"
                                           "\"Exp\"=hex(2):25,00\n"));
}

TEST(RegDocument, EveryKindSurvivesWritingAndReadingBack)
{
    // 300 bytes at two digits and a comma each need about 900 characters, so the writer has to
    // continue the value over several lines to stay below the 80 checked further down.
    QByteArray big;
    for (int i = 0; i < 300; ++i)
        big.append(static_cast<char>(i * 7));
    RegDocument doc;
    // A line break inside quotes would end the line, and Parse refuses a text that contains a NUL,
    // so such a string cannot be written as it stands. Only the way there and back is checked, not
    // the form chosen.
    doc.SetValue("K", "line breaks", RegValue::String(QStringLiteral("a\r\nb\rc\n") + QChar(0) + "d"));
    // The last character lies outside the 16-bit range and takes two QChars.
    doc.SetValue("K", "unicode",
                 RegValue::String(QString::fromUtf8("K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x98\x80")));
    // The string is two backslashes, a quote and a backslash. Left unescaped, the last one would
    // swallow the closing quote.
    doc.SetValue("K", "backslashes", RegValue::String("\\\\\"\\"));
    // The highest bit is set, so a detour through a signed number would show.
    doc.SetValue("K", "dword", RegValue::DWord(0x80000000u));
    doc.SetValue("K", "big", RegValue::Binary(big));
    doc.SetValue("K\\Sub", "qword", Other(11, QByteArray("12345678")));
    const QString text = doc.ToText();
    for (const QString &line : SplitLines(text))
        EXPECT_LT(line.size(), 80) << line.toStdString();

    RegDocument back;
    ASSERT_TRUE(back.Parse(text)) << text.toStdString();
    EXPECT_EQ(back.KeyPaths(), doc.KeyPaths());
    for (const QString &key : doc.KeyPaths()) {
        EXPECT_EQ(back.ValueNames(key), doc.ValueNames(key));
        for (const QString &name : doc.ValueNames(key)) {
            ASSERT_NE(back.Value(key, name), nullptr);
            EXPECT_EQ(*back.Value(key, name), *doc.Value(key, name)) << name.toStdString();
        }
    }
    // Writing the parsed document again gives the same text, so repeated loading and saving does
    // not make the file drift in order, spelling or form.
    EXPECT_EQ(back.ToText(), text);
}

struct UnwritableCase {
    const char *label;
    QString path;
    QString name;
};

void PrintTo(const UnwritableCase &c, std::ostream *os)
{
    *os << c.label;
}

class RegDocumentRefuses : public testing::TestWithParam<UnwritableCase> {};

// Such names would make the file unreadable, or read back as something else.
TEST_P(RegDocumentRefuses, NamesTheFileCannotCarry)
{
    const UnwritableCase &c = GetParam();
    RegDocument doc;
    EXPECT_FALSE(doc.SetValue(c.path, c.name, RegValue::DWord(1)));
    // The key must not appear either: in the cases with a bad name the path K is fine, and
    // creating it before checking the name would leave an empty key behind.
    EXPECT_TRUE(doc.KeyPaths().isEmpty());
    // An empty name is valid, so in these cases the path is at fault and CreateKey has to refuse
    // it too. In the others the path is K, which CreateKey may accept.
    if (c.name.isEmpty()) {
        EXPECT_FALSE(doc.CreateKey(c.path));
        EXPECT_TRUE(doc.KeyPaths().isEmpty());
    }
}

// A path -K would be written as [-K], which reads back as the deletion of K. A line break would
// split the key or value line in two, and a NUL makes Parse reject the whole text.
INSTANTIATE_TEST_SUITE_P(
    Table, RegDocumentRefuses,
    testing::Values(UnwritableCase{"empty_path", "", ""}, UnwritableCase{"path_starting_with_dash", "-K", ""},
                    UnwritableCase{"path_starting_with_blank", " K", ""},
                    UnwritableCase{"path_ending_with_tab", "K\t", ""},
                    UnwritableCase{"path_with_line_break", "K\nX", ""},
                    UnwritableCase{"path_with_cr", "K\rX", ""},
                    UnwritableCase{"name_with_line_break", "K", "a\nb"},
                    UnwritableCase{"name_with_nul", "K", QStringLiteral("a") + QChar(0)}));

TEST(RegDocument, KeepsTheFirstSpellingOfNames)
{
    RegDocument doc;
    doc.SetValue("Key\\Path", "Name", RegValue::DWord(1));
    // This finds the existing entry: the value becomes 2 while key and name keep the spelling of
    // the first call.
    doc.SetValue("KEY\\PATH", "NAME", RegValue::DWord(2));
    EXPECT_EQ(doc.KeyPaths(), QStringList({"Key\\Path"}));
    EXPECT_EQ(doc.ValueNames(u"key\\path"), QStringList({"Name"}));
    EXPECT_EQ(doc.Value(u"key\\path", u"name")->dword, 2u);
}

// ---- The store file -------------------------------------------------------------------------

class KeyStoreFile : public testing::Test {
protected:
    // Must stay declared before the guard below, which takes its path: members are built in this
    // order and destroyed in reverse, so the folder outlives the guard.
    QTemporaryDir dir;
    qvtest::EnvGuard config{"XDG_CONFIG_HOME", dir.path().toUtf8()};

    QString storePath() const { return dir.path() + QStringLiteral("/Quorvane/registry.reg"); }
    QStringList asideFiles() const
    {
        // The end of an aside name is left open by the pattern. QDir::System also lists things
        // that are not regular files, such as a FIFO, so one moved aside would not go unnoticed. A
        // folder that does not exist gives an empty list.
        return QDir(dir.path() + QStringLiteral("/Quorvane"))
            .entryList({QStringLiteral("registry.reg.corrupt-*")}, QDir::Files | QDir::System);
    }
};

TEST_F(KeyStoreFile, PathFollowsTheEnvironmentOnEveryCall)
{
    EXPECT_EQ(KeyStore::FilePath(), storePath());
    QTemporaryDir other;
    {
        const qvtest::EnvGuard moved("XDG_CONFIG_HOME", other.path().toUtf8());
        EXPECT_EQ(KeyStore::FilePath(), other.path() + "/Quorvane/registry.reg");
        ASSERT_TRUE(KeyStore::WriteValue(kKey, "x", RegValue::DWord(1)));
        EXPECT_TRUE(QFileInfo::exists(other.path() + "/Quorvane/registry.reg"));
    }
    // With the inner guard gone the path is back in the first folder, where x was never written. A
    // path or content remembered from the earlier calls would show here.
    EXPECT_FALSE(KeyStore::ReadValue(kKey, u"x").has_value());
    // An empty variable counts as not set, so the path falls back to .config under HOME.
    const qvtest::EnvGuard empty("XDG_CONFIG_HOME", "");
    const qvtest::EnvGuard home("HOME", other.path().toUtf8());
    EXPECT_EQ(KeyStore::FilePath(), other.path() + "/.config/Quorvane/registry.reg");
}

TEST_F(KeyStoreFile, WritesCreateTheFileAndReadsFindTheValues)
{
    // A store without a file simply has no keys; this is no error.
    EXPECT_FALSE(KeyStore::KeyExists(kKey));
    ASSERT_TRUE(KeyStore::WriteValue(kKey, "Language", RegValue::DWord(1)));
    ASSERT_TRUE(KeyStore::WriteValue(kKey, "Url", RegValue::String(QString::fromUtf8("\xc3\xa9t\xc3\xa9"))));
    EXPECT_TRUE(KeyStore::KeyExists(u"hkey_current_user\\software\\quorvane"));
    EXPECT_EQ(KeyStore::ReadValue(kKey, u"language"), RegValue::DWord(1));
    EXPECT_EQ(KeyStore::ReadValue(kKey, u"Url"), RegValue::String(QString::fromUtf8("\xc3\xa9t\xc3\xa9")));
    // The file is plain UTF-8 without a byte order mark, and the accented letters stand in it
    // unescaped.
    EXPECT_EQ(qvtest::ReadFile(storePath()), QByteArray("Windows Registry Editor Version 5.00\n\n"
                                                        "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\n"
                                                        "\"Language\"=dword:00000001\n"
                                                        "\"Url\"=\"\xc3\xa9t\xc3\xa9\"\n"));
    ASSERT_TRUE(KeyStore::DeleteValue(kKey, "LANGUAGE"));
    EXPECT_FALSE(KeyStore::ReadValue(kKey, u"Language").has_value());
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(KeyStoreFile, RefusedNamesLeaveTheFileAlone)
{
    EXPECT_FALSE(KeyStore::WriteValue(kKey, "two\nlines", RegValue::DWord(1)));
    // The leading dash would turn the key line into a deletion.
    EXPECT_FALSE(KeyStore::CreateKey("-" + kKey));
    EXPECT_FALSE(QFileInfo::exists(storePath()));
}

TEST_F(KeyStoreFile, ChangesThatChangeNothingDoNotCreateTheFile)
{
    // Deleting a value that is not there succeeds, as the wanted state already holds, and writes
    // nothing.
    EXPECT_TRUE(KeyStore::DeleteValue(kKey, "nothing"));
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    // A new key is a change even without values, so this call does create the file.
    EXPECT_TRUE(KeyStore::CreateKey(kKey));
    EXPECT_TRUE(QFileInfo::exists(storePath()));
    EXPECT_TRUE(KeyStore::KeyExists(kKey));
}

TEST_F(KeyStoreFile, ValuesOfUnknownTypesSurviveRewrites)
{
    qvtest::WriteFile(storePath(), "Windows Registry Editor Version 5.00\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Other]\r\n"
                                   "\"Multi\"=hex(7):61,00,00,00,00,00\r\n"
                                   "; a comment\r\n"
                                   "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\r\n"
                                   "\"Q\"=hex(b):01,02,03,04,05,06,07,08\r\n");
    // Setting one value must carry along what the store has no kind for, here types 7 and 11, in
    // this key and in others. The CRLF line ends and the comment line must not make the file count
    // as damaged.
    ASSERT_TRUE(KeyStore::WriteValue(kKey, "New", RegValue::DWord(5)));
    EXPECT_EQ(KeyStore::ReadValue(u"HKEY_CURRENT_USER\\Other", u"Multi"),
              Other(7, QByteArray("a\0\0\0\0\0", 6)));
    EXPECT_EQ(KeyStore::ReadValue(kKey, u"Q"), Other(11, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08")));
    EXPECT_EQ(KeyStore::ReadValue(kKey, u"New"), RegValue::DWord(5));
    EXPECT_TRUE(asideFiles().isEmpty());
}

// Gives the string's bytes as they lie in memory, which is little-endian order on a little-endian
// machine. The size is doubled because it counts 16-bit units. No byte order mark is added;
// callers put one in front where they want it.
QByteArray Utf16LE(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

// The ö lies outside ASCII, so a file read in the wrong encoding gives a wrong Url rather than
// passing by luck.
const QString kSample = QString::fromUtf8("Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\r\n"
                                          "\"Url\"=\"https://k\xc3\xb6ln.example/\"\r\n"
                                          "\"Found\"=dword:00000003\r\n");

struct ReadableFileCase {
    const char *label;
    QByteArray bytes;
};

void PrintTo(const ReadableFileCase &c, std::ostream *os)
{
    *os << c.label;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class KeyStoreReadsEncodings : public KeyStoreFile, public testing::WithParamInterface<ReadableFileCase> {};

TEST_P(KeyStoreReadsEncodings, AndKeepsTheValuesOnTheNextWrite)
{
    qvtest::WriteFile(storePath(), GetParam().bytes);
    EXPECT_EQ(KeyStore::ReadValue(kKey, u"Url"),
              RegValue::String(QString::fromUtf8("https://k\xc3\xb6ln.example/")));
    EXPECT_EQ(KeyStore::ReadValue(kKey, u"Found"), RegValue::DWord(3));
    // The next write has to start from the values as decoded, whatever the encoding was. If it
    // took the file for damaged, Url and Found would be gone and an aside file would appear.
    ASSERT_TRUE(KeyStore::WriteValue(kKey, "More", RegValue::DWord(9)));
    EXPECT_EQ(KeyStore::ReadValue(kKey, u"Url"),
              RegValue::String(QString::fromUtf8("https://k\xc3\xb6ln.example/")));
    EXPECT_EQ(KeyStore::ReadValue(kKey, u"Found"), RegValue::DWord(3));
    EXPECT_TRUE(asideFiles().isEmpty());
}

// The last case has no byte order mark, so UTF-16 must be recognised from the content itself.
INSTANTIATE_TEST_SUITE_P(Table, KeyStoreReadsEncodings,
                         testing::Values(ReadableFileCase{"utf8", kSample.toUtf8()},
                                         ReadableFileCase{"utf8_with_bom", "\xef\xbb\xbf" + kSample.toUtf8()},
                                         ReadableFileCase{"utf16le_with_bom",
                                                          QByteArray("\xff\xfe") + Utf16LE(kSample)},
                                         ReadableFileCase{"utf16le_without_bom", Utf16LE(kSample)}));

TEST_F(KeyStoreFile, ReadsAValueLineOfAMegabyte)
{
    // The length of a single line is no reason to refuse a file; only its total size is limited.
    const QString longText(1024 * 1024, u'x');
    qvtest::WriteFile(storePath(), ("[" + kKey + "]\n\"Long\"=\"" + longText + "\"\n").toUtf8());
    EXPECT_EQ(KeyStore::ReadValue(kKey, u"Long"), RegValue::String(longText));
}

struct BadFileCase {
    const char *label;
    QByteArray bytes;
};

void PrintTo(const BadFileCase &c, std::ostream *os)
{
    *os << c.label;
}

// A fixed pattern, the same on each run: 17, 148, 23 and so on. As 131 is odd, each run of 256
// bytes contains every byte value once, NUL included.
QByteArray Binary()
{
    QByteArray b;
    for (int i = 0; i < 4096; ++i)
        b.append(static_cast<char>((i * 131 + 17) % 256));
    return b;
}

QByteArray Huge()
{
    // Well-formed, but longer than any store file may be.
    QByteArray b = "[" + kKey.toUtf8() + "]\n\"Url\"=\"x\"\n";
    // One line is 3010 bytes long: 10 for the name and hex:, 999 times 3 for the pairs with
    // commas, and 3 for the last pair and the line end. Repeating the same name is allowed, so the
    // size alone makes the file unacceptable.
    const QByteArray line = "\"Pad\"=hex:" + QByteArray("00,").repeated(999) + "00\n";
    while (b.size() <= KeyStore::kMaxFileBytes)
        b += line;
    return b;
}

class KeyStoreBadFile : public KeyStoreFile, public testing::WithParamInterface<BadFileCase> {};

TEST_P(KeyStoreBadFile, ReadsAsEmptyAndIsKeptAsideBeforeTheNextWrite)
{
    const QByteArray original = GetParam().bytes;
    qvtest::WriteFile(storePath(), original);
    RegDocument doc;
    EXPECT_EQ(KeyStore::Load(storePath(), doc), KeyStore::FileState::Corrupt);
    // Several of these files begin with a sound Url line, yet nothing of it may be read: a damaged
    // file counts as empty as a whole.
    EXPECT_FALSE(KeyStore::ReadValue(kKey, u"Url").has_value());
    EXPECT_FALSE(KeyStore::KeyExists(kKey));
    EXPECT_TRUE(asideFiles().isEmpty()) << "reading alone moves nothing";

    // The first write moves the damaged file aside and starts from an empty document, so
    // afterwards the store holds Fresh and nothing saved from the old content.
    ASSERT_TRUE(KeyStore::WriteValue(kKey, "Fresh", RegValue::DWord(1)));
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    // The aside copy is the old file byte for byte, so its owner can still recover something by
    // hand.
    EXPECT_EQ(qvtest::ReadFile(dir.path() + "/Quorvane/" + aside.first()), original);
    // The same document is loaded again, and its earlier content must not mix with the new.
    EXPECT_EQ(KeyStore::Load(storePath(), doc), KeyStore::FileState::Ok);
    EXPECT_EQ(doc.ValueNames(kKey), QStringList({"Fresh"}));

    // The new file is sound: the next write neither moves it nor loses the value.
    ASSERT_TRUE(KeyStore::WriteValue(kKey, "Second", RegValue::DWord(2)));
    EXPECT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(KeyStore::ReadValue(kKey, u"Fresh"), RegValue::DWord(1));
}

// Cutting the sample at "example" leaves the Url string without its closing quote. The UTF-16
// bytes with their mark are even in number, so taking off three leaves half a character at the
// end.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyStoreBadFile,
    testing::Values(
        BadFileCase{"binary", Binary()},
        BadFileCase{"truncated_in_a_string", kSample.toUtf8().left(kSample.toUtf8().indexOf("example"))},
        BadFileCase{"truncated_in_continued_hex",
                    "[" + kKey.toUtf8() + "]\n\"Url\"=\"x\"\n\"B\"=hex:01,02,\\\n  03,\\\n"},
        BadFileCase{"utf16_cut_to_an_odd_length", (QByteArray("\xff\xfe") + Utf16LE(kSample)).chopped(3)},
        BadFileCase{"megabyte_of_nonsense_on_one_line",
                    "[" + kKey.toUtf8() + "]\n\"Url\"=\"x\"\n" + QByteArray(1024 * 1024, 'z')},
        BadFileCase{"longer_than_the_limit", Huge()}));

TEST_F(KeyStoreFile, TwoDamagedFilesInARowAreBothKept)
{
    qvtest::WriteFile(storePath(), "garbage one\n");
    ASSERT_TRUE(KeyStore::WriteValue(kKey, "a", RegValue::DWord(1)));
    // The second damaged file may follow the first within a moment, so its aside name has to
    // differ even then, or it would replace the first copy.
    qvtest::WriteFile(storePath(), "garbage two\n");
    ASSERT_TRUE(KeyStore::WriteValue(kKey, "b", RegValue::DWord(2)));
    QStringList kept;
    for (const QString &name : asideFiles())
        kept.append(QString::fromUtf8(qvtest::ReadFile(dir.path() + "/Quorvane/" + name)));
    // The order of the aside names says nothing about which file came first, so the contents are
    // sorted before comparing.
    kept.sort();
    EXPECT_EQ(kept, QStringList({"garbage one\n", "garbage two\n"}));
}

TEST_F(KeyStoreFile, AWriteThatWouldExceedTheLimitIsRefused)
{
    ASSERT_TRUE(KeyStore::WriteValue(kKey, "Small", RegValue::DWord(1)));
    const QByteArray before = qvtest::ReadFile(storePath());
    // The 2 MiB of data alone need about 6 MiB as text, since each byte takes two digits and a
    // comma.
    EXPECT_FALSE(KeyStore::WriteValue(kKey, "Big", RegValue::Binary(QByteArray(2 * 1024 * 1024, 'x'))));
    // The refusal must come before the old file is touched, so that the small value is still
    // there.
    EXPECT_EQ(qvtest::ReadFile(storePath()), before);
}

TEST_F(KeyStoreFile, AFileThatCannotBeReadIsNeverWrittenOver)
{
    // The writer runs as an ordinary user (root reads whatever the permissions say), in folders
    // it may enter and write, so that only the unreadable file stands in its way. The writer and
    // its configuration folder sit where that user may reach them, wherever the build is.
    qvtest::OtherUserFolder shared;
    // Running as another user depends on the rights the tests have, so without them the case is
    // skipped and not failed.
    if (!shared.isValid())
        GTEST_SKIP() << "cannot run a program as another user here: " << shared.whyNot().toStdString();
    const QString writer = shared.copyProgram("qv_helper_keystore_writer");
    ASSERT_FALSE(writer.isEmpty());
    const QString config = shared.filePath("config");
    const QString store = config + "/Quorvane/registry.reg";
    qvtest::WriteFile(store, kSample.toUtf8());
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                     QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                     QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(config, all));
    ASSERT_TRUE(QFile::setPermissions(config + "/Quorvane", all));
    // No permission at all, even for the owner. The folders stay open to everyone, so replacing or
    // renaming the file would be possible; the store itself must hold back.
    ASSERT_TRUE(QFile::setPermissions(store, QFileDevice::Permissions()));
    const auto r = shared.runAsUser(writer, {kKey, "x", "1"}, {"XDG_CONFIG_HOME=" + config}, 60000);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // Together with status 1, the message shows that the program ran and its write was refused,
    // rather than that it failed to start.
    EXPECT_TRUE(r.err.contains("writes failed")) << r.err.toStdString();
    // The owner's rights come back first, since the test has to read the file itself.
    ASSERT_TRUE(QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(qvtest::ReadFile(store), kSample.toUtf8());
    EXPECT_TRUE(QDir(config + "/Quorvane")
                    .entryList({QStringLiteral("registry.reg.corrupt-*")}, QDir::Files | QDir::System)
                    .isEmpty());
}

TEST_F(KeyStoreFile, SomethingOtherThanAFileIsNeitherOpenedNorReplaced)
{
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Quorvane"));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so the store
    // has to notice what it is without waiting on it.
    ASSERT_EQ(mkfifo(QFile::encodeName(storePath()).constData(), 0600), 0);
    RegDocument doc;
    EXPECT_EQ(KeyStore::Load(storePath(), doc), KeyStore::FileState::Unreadable); // and does not hang
    EXPECT_FALSE(KeyStore::WriteValue(kKey, "x", RegValue::DWord(1)));
    // The FIFO is still in place: it was neither moved aside like a damaged file nor replaced by a
    // new one.
    EXPECT_TRUE(QFileInfo(storePath()).exists() && !QFileInfo(storePath()).isFile());
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(KeyStoreFile, WritesFailQuietlyWhenTheFolderCannotBeMade)
{
    // The configuration "folder" is a plain file.
    qvtest::WriteFile(dir.path() + "/blocker", "x");
    const qvtest::EnvGuard blocked("XDG_CONFIG_HOME", (dir.path() + "/blocker").toUtf8());
    // No folder can be made below a plain file, so each write has to report failure through its
    // result, and the read finds nothing.
    EXPECT_FALSE(KeyStore::WriteValue(kKey, "x", RegValue::DWord(1)));
    EXPECT_FALSE(KeyStore::CreateKey(kKey));
    EXPECT_FALSE(KeyStore::ReadValue(kKey, u"x").has_value());
}

TEST_F(KeyStoreFile, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kCount = 150;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.path());
    QProcess first, second;
    for (QProcess *p : {&first, &second})
        p->setProcessEnvironment(env);
    const QString helper = qvtest::BinPath("qv_helper_keystore_writer");
    // Both run at the same time on the same key but with names of their own, first0 and so on
    // against second0 and so on, so neither has a reason to replace a value of the other.
    first.start(helper, {kKey, "first", QString::number(kCount)});
    second.start(helper, {kKey, "second", QString::number(kCount)});
    for (QProcess *p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(240000)) << p->errorString().toStdString();
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    RegDocument doc;
    ASSERT_EQ(KeyStore::Load(storePath(), doc), KeyStore::FileState::Ok);
    // If one process loaded the file and the other saved in between, the first one's save would
    // drop that value, and fewer than 300 names would be left.
    EXPECT_EQ(doc.ValueNames(kKey).size(), 2 * kCount);
    for (int i = 0; i < kCount; ++i) {
        for (const char *prefix : {"first", "second"}) {
            const RegValue *v = doc.Value(kKey, QString::fromLatin1(prefix) + QString::number(i));
            ASSERT_NE(v, nullptr) << prefix << i;
            EXPECT_EQ(*v, RegValue::DWord(static_cast<quint32>(i)));
        }
    }
    // The lock is gone once both have ended, and neither took a half-written file of the other for
    // a damaged one.
    EXPECT_FALSE(QFileInfo::exists(storePath() + ".lock"));
    EXPECT_TRUE(asideFiles().isEmpty());
}

} // namespace
