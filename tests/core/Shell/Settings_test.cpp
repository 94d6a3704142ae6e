/*
 * Checks that typed settings survive the trip through a registry-like store kept in a file, and
 * that reads fall back when a value is absent or of another kind. The tests point XDG_CONFIG_HOME
 * at a temporary folder, place values through KeyStore or as a whole file, and read them with the
 * Reg functions; the write tests go the other way and inspect the stored value. Tables of cases
 * cover the kinds a read may meet. The web addresses and the size limit are tested on the same
 * store, the addresses also for the copy that stays loaded between two loads.
 */
#include "core/Shell/Settings.h"

#include "platform/KeyStore.h"

#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <optional>

using namespace qv;

namespace {

// KeyStore takes the root and the path as one string, while the Reg functions take them apart. The
// first test below ties the two forms together, so that store() and the functions under test mean
// the same key.
const QString kFullKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Quorvane");

// Builds a value from a bare type number and raw bytes, for registry types that the tables want to
// see refused even though their bytes would make a plausible value.
RegValue Other(quint32 type, const QByteArray &bytes)
{
    RegValue v;
    v.kind = RegValueKind::Other;
    v.type = type;
    v.bytes = bytes;
    return v;
}

// Gives a test its own store, which starts without a file. The member order matters: config is
// initialised from dir.path(), so dir has to be declared first.
class SettingsStore : public testing::Test {
protected:
    QTemporaryDir dir;
    qvtest::EnvGuard config{"XDG_CONFIG_HOME", dir.path().toUtf8()};

    QString storePath() const { return dir.path() + QStringLiteral("/Quorvane/registry.reg"); }
    // Writes past the functions under test, so a read test does not depend on RegWrite. The ASSERT
    // only leaves this helper: on a failure the test is marked failed but goes on.
    void store(const QString &name, const RegValue &v)
    {
        ASSERT_TRUE(KeyStore::WriteValue(kFullKey, name, v));
    }
    // Returns the value with its kind, which lets the write tests tell a dword from a binary value
    // that would read back the same.
    std::optional<RegValue> stored(const QString &name) const { return KeyStore::ReadValue(kFullKey, name); }
};

TEST(Settings, KeyPathIsTheRegistryPathWithABackslash)
{
    EXPECT_EQ(SettingsKeyPath(), QStringLiteral("SOFTWARE\\Quorvane"));
    EXPECT_EQ(RegFullKeyPath(HKEY_CURRENT_USER, SettingsKeyPath()), kFullKey);
}

// ---- Integer and Boolean reads ----------------------------------------------------------------

struct ReadCase {
    const char *label;
    std::optional<RegValue> value; // none: the value is absent
    qint32 integer;
    bool boolean;
};

// GoogleTest finds this overload through the namespace of ReadCase and prints the label instead of
// the raw bytes of the parameter. The overloads for the other case types do the same.
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.label;
}

class SettingsRead : public SettingsStore, public testing::WithParamInterface<ReadCase> {};

// Reads the same stored value as an integer and as a Boolean, so that both agree on what counts as
// a value. The extra value Other creates the key first; the "absent" row therefore tests a missing
// value and not a missing key.
TEST_P(SettingsRead, IntegerAndBoolTakeOnlyDwordsElseTheFallback)
{
    const ReadCase &c = GetParam();
    store("Other", RegValue::DWord(77)); // the key exists either way
    if (c.value)
        store("IDScanFound", *c.value);
    EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanFound"), c.integer);
    EXPECT_EQ(RegReadBool(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanFound"), c.boolean);
    // the same through another spelling of the key and value
    EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, "software\\QUORVANE", "idscanfound"), c.integer);
}

// The kind decides, not the content: the binary row holds the very bytes of a little-endian dword
// 42 and still gives 0. A dword is taken as signed, so 0xFFFFFFFF reads as -1, and any non-zero
// number is true. The byte arrays are given their length because a literal with zeros inside would
// otherwise end at the first one.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsRead,
    testing::Values(ReadCase{"absent", std::nullopt, 0, false},
                    ReadCase{"dword_42", RegValue::DWord(42), 42, true},
                    ReadCase{"dword_zero", RegValue::DWord(0), 0, false},
                    ReadCase{"dword_two_is_true", RegValue::DWord(2), 2, true},
                    ReadCase{"dword_all_ones_is_minus_one", RegValue::DWord(0xFFFFFFFFu), -1, true},
                    ReadCase{"string_digits", RegValue::String("42"), 0, false},
                    ReadCase{"string_true", RegValue::String("1"), 0, false},
                    ReadCase{"binary_four_bytes", RegValue::Binary(QByteArray("\x2a\0\0\0", 4)), 0, false},
                    ReadCase{"big_endian_dword_type", Other(5, QByteArray("\0\0\0\x2a", 4)), 0, false},
                    ReadCase{"qword_type", Other(11, QByteArray("\x01\0\0\0\0\0\0\0", 8)), 0, false}));

// Three reads on a profile without a store must leave no trace. The date's result is ignored here,
// as only the side effect counts. RegValueExists behaves differently and does create the key, as a
// later test shows.
TEST_F(SettingsStore, ReadsOfAMissingKeyGiveFallbacksAndCreateNothing)
{
    EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "Language"), 0);
    EXPECT_FALSE(RegReadBool(HKEY_CURRENT_USER, SettingsKeyPath(), "InstallStat"));
    RegReadDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanDate");
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, SettingsKeyPath()));
    EXPECT_FALSE(QFileInfo::exists(storePath()));
}

struct StringCase {
    const char *label;
    std::optional<RegValue> value;
    QString expected;
};

void PrintTo(const StringCase &c, std::ostream *os)
{
    *os << c.label;
}

class SettingsReadString : public SettingsStore, public testing::WithParamInterface<StringCase> {};

// The fallback is a visible word, so a stored empty string, which must win over it, can be told
// from a missing value.
TEST_P(SettingsReadString, OnlyAStringValueReplacesTheFallback)
{
    const StringCase &c = GetParam();
    store("Other", RegValue::DWord(1));
    if (c.value)
        store("StatsHost", *c.value);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, SettingsKeyPath(), "StatsHost", "fallback"), c.expected);
}

// The last row holds UTF-16 text with its terminator, yet its type is 2 and not the plain string
// type, so it gives the fallback too.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsReadString,
    testing::Values(StringCase{"absent", std::nullopt, "fallback"},
                    StringCase{"text", RegValue::String("stats.example:8080"), "stats.example:8080"},
                    StringCase{"empty_text_is_a_value", RegValue::String(""), ""},
                    StringCase{"dword", RegValue::DWord(5), "fallback"},
                    StringCase{"binary", RegValue::Binary("ab"), "fallback"},
                    StringCase{"expand_sz_type", Other(2, QByteArray("a\0\0\0", 4)), "fallback"}));

// ---- Date-time reads ----------------------------------------------------------------------

struct DateReadCase {
    const char *label;
    std::optional<RegValue> value;
    std::optional<double> expected; // none: the current date and time
};

void PrintTo(const DateReadCase &c, std::ostream *os)
{
    *os << c.label;
}

class SettingsReadDateTime : public SettingsStore, public testing::WithParamInterface<DateReadCase> {};

// The fallback is the current time, which no table can hold. The read is therefore bracketed by
// two calls of Now() and has to lie between them, both ends included.
TEST_P(SettingsReadDateTime, OnlyAnEightByteBinaryIsADateElseNow)
{
    const DateReadCase &c = GetParam();
    store("Other", RegValue::DWord(1));
    if (c.value)
        store("LastScanDate", *c.value);
    const DateTime before = DateTime::Now();
    const DateTime got = RegReadDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), "LastScanDate");
    const DateTime after = DateTime::Now();
    if (c.expected) {
        // Compares the representation and not the number, so a date that was rounded on the way
        // would fail.
        EXPECT_TRUE(got.SameBits(DateTime{*c.expected})) << got.days;
    } else {
        EXPECT_LE(before.days, got.days);
        EXPECT_LE(got.days, after.days);
    }
}

// Length and kind must both fit. The nine-byte row is a valid date with one zero byte added, and
// the last row holds the right eight bytes under type 11; both give the current time. The fraction
// is the part of the day, so 45000.25 means six in the morning.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsReadDateTime,
    testing::Values(
        DateReadCase{"eight_bytes", RegValue::Binary(DateTime{45000.25}.ToBytes()), 45000.25},
        DateReadCase{"eight_bytes_before_1899", RegValue::Binary(DateTime{-1.25}.ToBytes()), -1.25},
        DateReadCase{"absent", std::nullopt, std::nullopt},
        DateReadCase{"four_bytes", RegValue::Binary(QByteArray("\0\0\x80\x3f", 4)), std::nullopt},
        DateReadCase{"nine_bytes", RegValue::Binary(DateTime{45000.25}.ToBytes() + '\0'), std::nullopt},
        DateReadCase{"empty_binary", RegValue::Binary(QByteArray()), std::nullopt},
        DateReadCase{"dword", RegValue::DWord(45000), std::nullopt},
        DateReadCase{"string", RegValue::String("2024-01-01"), std::nullopt},
        DateReadCase{"eight_bytes_of_another_type", Other(11, DateTime{45000.25}.ToBytes()), std::nullopt}));

// Unlike the table above, nothing was stored before, so here the key and the file are missing as
// well as the value.
TEST_F(SettingsStore, DateTimeFallbackIsNowEvenWithoutAnyStore)
{
    const DateTime before = DateTime::Now();
    const DateTime got = RegReadDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanDate");
    EXPECT_LE(before.days, got.days);
    EXPECT_LE(got.days, DateTime::Now().days);
}

// ---- Writes -----------------------------------------------------------------------------------

TEST_F(SettingsStore, WritesCreateTheKeyAndStoreTheRightKinds)
{
    RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanFound", -5);
    // A negative number is stored as its two's complement: -5 becomes 2^32 - 5, which is
    // 0xFFFFFFFB, and the next line reads it back as -5.
    EXPECT_EQ(stored("IDScanFound"), RegValue::DWord(0xFFFFFFFBu));
    EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanFound"), -5);

    RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), "InstallStat", true);
    EXPECT_EQ(stored("InstallStat"), RegValue::DWord(1));
    RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), "InstallStat", false);
    EXPECT_EQ(stored("InstallStat"), RegValue::DWord(0));

    RegWriteDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), "LastScanDate", DateTime{1.0});
    // The date is stored as the eight bytes of its double in little-endian order. 1.0 is
    // 0x3FF0000000000000, so its two non-zero bytes come last.
    EXPECT_EQ(stored("LastScanDate"), RegValue::Binary(QByteArray("\0\0\0\0\0\0\xf0\x3f", 8)));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, SettingsKeyPath()));
}

// A write has to replace the kind along with the content. If the old kind stayed, the integer
// would keep reading as 0 and the date as the current time.
TEST_F(SettingsStore, AWriteReplacesAValueOfTheWrongKind)
{
    store("IDScanFound", RegValue::String("seven"));
    store("LastScanDate", RegValue::Binary(QByteArray("\x01\x02\x03\x04")));
    RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanFound", 7);
    RegWriteDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), "LastScanDate", DateTime{2.5});
    EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanFound"), 7);
    EXPECT_EQ(RegReadDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), "LastScanDate").days, 2.5);
}

// The parameter is the bit pattern of a double, not the double itself: a NaN is unequal to itself
// and -0.0 equals 0.0, so comparing numbers would fail on the one and miss a lost sign on the
// other.
class SettingsDateRoundTrip : public SettingsStore, public testing::WithParamInterface<quint64> {};

TEST_P(SettingsDateRoundTrip, WrittenAndReadBackBitForBit)
{
    const DateTime written{std::bit_cast<double>(GetParam())};
    RegWriteDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanDate", written);
    const DateTime read = RegReadDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanDate");
    EXPECT_EQ(std::bit_cast<quint64>(read.days), GetParam());
}

// The rows take a current time, a fraction with many digits, a negative date, a negative zero and
// a NaN. A store that went through decimal text or through arithmetic could change some of these.
INSTANTIATE_TEST_SUITE_P(Table, SettingsDateRoundTrip,
                         testing::Values(std::bit_cast<quint64>(DateTime::Now().days),
                                         std::bit_cast<quint64>(45123.000000123456789),
                                         std::bit_cast<quint64>(-693593.5), std::bit_cast<quint64>(-0.0),
                                         quint64(0x7ff4000000000001ULL))); // a signalling NaN

TEST_F(SettingsStore, FailedWritesAreSilent)
{
    // A regular file stands where the configuration folder should be, so no folder or store can be
    // created below it. The second guard overrides the fixture's variable for the rest of this
    // test.
    qvtest::WriteFile(dir.path() + "/not-a-folder", "x");
    const qvtest::EnvGuard blocked("XDG_CONFIG_HOME", (dir.path() + "/not-a-folder").toUtf8());
    RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanFound", 3);
    RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), "InstallStat", true);
    RegWriteDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), "LastScanDate", DateTime{1.0});
    // The writes return nothing, so their failure shows only here: the reads give their fallbacks
    // of 0 and false instead of 3 and true.
    EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "IDScanFound"), 0);
    EXPECT_FALSE(RegReadBool(HKEY_CURRENT_USER, SettingsKeyPath(), "InstallStat"));
    // and a key that cannot be created does not exist
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, SettingsKeyPath(), "Language"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, SettingsKeyPath()));
}

// ---- Existence --------------------------------------------------------------------------------

TEST_F(SettingsStore, ValueExistsOnAFreshProfileCreatesTheEmptyKey)
{
    // The order of these three calls is the point: the key is missing, asking for one of its
    // values answers false, and after that the key exists. Any earlier RegValueExists call would
    // spoil the first check.
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, SettingsKeyPath()));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, SettingsKeyPath(), "Language"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, SettingsKeyPath()));
    RegDocument doc;
    // Loads the file itself to show that the new key is really on disk, as the only key and
    // without values.
    ASSERT_EQ(KeyStore::Load(storePath(), doc), KeyStore::FileState::Ok);
    EXPECT_EQ(doc.KeyPaths(), QStringList({kFullKey}));
    EXPECT_TRUE(doc.ValueNames(kFullKey).isEmpty());

    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, SettingsKeyPath(), "Language"));
    RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), "Language", 1);
    // Written as "Language" and found as "language": value names are compared without case.
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, SettingsKeyPath(), "language"));
}

TEST_F(SettingsStore, ValueExistsWhateverItsKind)
{
    store("HomePageURL", Other(2, QByteArray("\x25\0\0\0", 4)));
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, SettingsKeyPath(), "HomePageURL"));
}

// The file names only the deepest key. Its parents must count as existing all the same, in any
// spelling of their letters.
TEST_F(SettingsStore, KeyExistsLooksAtPathsWithoutCase)
{
    qvtest::WriteFile(storePath(), "Windows Registry Editor Version 5.00\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Software\\Tarrowind\\Ostrela\\Options]\r\n");
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Tarrowind\\Ostrela"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, "software\\tarrowind"));
    // "Ostrel" is the beginning of "Ostrela" but not a whole part of the path, so comparing plain
    // string prefixes would give a wrong yes.
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Tarrowind\\Ostrel"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, SettingsKeyPath()));
}

// ---- Web addresses ----------------------------------------------------------------------------

struct AddressCase {
    const char *label;
    QByteArray file; // empty: no store file
    QString home;
    QString support;
};

void PrintTo(const AddressCase &c, std::ostream *os)
{
    *os << c.label;
}

// The built-in addresses as QString. fromUtf16 without a length reads up to the terminating zero.
const QString kHome = QString::fromUtf16(kDefaultHomePageURL);
const QString kSupport = QString::fromUtf16(kDefaultSupportURL);

class SettingsWebAddresses : public SettingsStore, public testing::WithParamInterface<AddressCase> {};

// Each of the two addresses falls back by itself. Afterwards the store must be as it was before:
// still missing, or the same byte for byte, so the read may neither create nor rewrite it.
TEST_P(SettingsWebAddresses, StringsReplaceTheBuiltInAddressesAndNothingIsCreated)
{
    const AddressCase &c = GetParam();
    if (!c.file.isEmpty())
        qvtest::WriteFile(storePath(), c.file);
    const WebAddresses a = ReadWebAddresses();
    EXPECT_EQ(a.homePage, c.home);
    EXPECT_EQ(a.support, c.support);
    if (c.file.isEmpty())
        EXPECT_FALSE(QFileInfo::exists(storePath()));
    else
        EXPECT_EQ(qvtest::ReadFile(storePath()), c.file);
}

// These files begin directly with a key line, without the "Windows Registry Editor" heading, and
// are still read. An empty string counts as an address and replaces the built-in one, while a
// dword and an expandable string (the hex(2) row) do not. The damaged row has a value before any
// key line, and nothing is taken from it.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsWebAddresses,
    testing::Values(
        AddressCase{"no_store", "", kHome, kSupport},
        AddressCase{"other_key_only", "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n\"HomePageURL\"=\"x\"\n", kHome,
                    kSupport},
        AddressCase{"both_strings",
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\n\"HomePageURL\"=\"https://h.example/\"\n"
                    "\"SupportURL\"=\"https://s.example/\"\n",
                    "https://h.example/", "https://s.example/"},
        AddressCase{"home_only",
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\n\"homepageurl\"=\"https://h.example/\"\n",
                    "https://h.example/", kSupport},
        AddressCase{"empty_string_is_still_a_string",
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\n\"SupportURL\"=\"\"\n", kHome, ""},
        AddressCase{"other_kinds_keep_the_built_in",
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\n\"HomePageURL\"=dword:00000001\n"
                    "\"SupportURL\"=hex(2):68,00,00,00\n",
                    kHome, kSupport},
        AddressCase{"damaged_store", "\"HomePageURL\"=\"https://h.example/\"\n", kHome, kSupport}));

// HomePageURL and SupportURL answer from what LoadWebAddresses last read, so changing the file in
// between must have no effect. An address missing from the file is the built-in one after loading.
TEST_F(SettingsStore, LoadedAddressesStayUntilTheNextLoad)
{
    qvtest::WriteFile(storePath(),
                      "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\n\"HomePageURL\"=\"https://h.example/\"\n");
    LoadWebAddresses();
    EXPECT_EQ(HomePageURL(), QStringLiteral("https://h.example/"));
    EXPECT_EQ(SupportURL(), kSupport);
    // read once: a later change of the store is not seen
    qvtest::WriteFile(storePath(),
                      "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\n\"HomePageURL\"=\"https://new.example/\"\n");
    EXPECT_EQ(HomePageURL(), QStringLiteral("https://h.example/"));

    // Loading without a store must drop the earlier address and not keep it. It also leaves the
    // built-in addresses loaded at the end of this test.
    QFile::remove(storePath());
    LoadWebAddresses();
    EXPECT_EQ(HomePageURL(), kHome);
}

// The size limit reads back as written, a dword below 4 GiB and a string of digits above.
TEST_F(SettingsStore, TheSizeLimitReadsBackAsWrittenAtEverySize)
{
    // The sizes sit around the places where a 32-bit number goes wrong: 0x80000000 would turn
    // negative if read as signed, 0xFFFFFFFF is the largest dword and 0x100000000 the first size
    // that needs the string form. The last one is 5 TiB.
    for (const qint64 bytes : {qint64(1), qint64(1048576), qint64(0x7FFFFFFF), qint64(0x80000000),
                               qint64(0xFFFFFFFF), qint64(0x100000000), qint64(5) << 40}) {
        ASSERT_TRUE(WriteMaxFileSize(bytes));
        EXPECT_EQ(ReadMaxFileSize(), bytes) << bytes;
    }
    // A negative limit is stored as 0. The value before it was the 5 TiB string, so this also
    // shows the stored kind going back from string to dword.
    ASSERT_TRUE(WriteMaxFileSize(-3));
    EXPECT_EQ(ReadMaxFileSize(), 0);
    EXPECT_TRUE(qvtest::ReadFile(storePath()).contains("\"MaxFileSize\"=dword:00000000"));
}

} // namespace
