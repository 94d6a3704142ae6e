// The ignore list: keys, case, the file and its older form, and several threads at once.

#include "FakeHandler.h"
#include "TestSupport.h"

#include "core/Common/LangText.h"
#include "core/Privacy/IgnoreList.h"
#include "core/Privacy/ScanThread.h"
#include "platform/CodePage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace qv;
using qvtest::MakeFinding;

namespace {

// Runs the ignore list through its free functions, with real files in a temporary data folder. The
// list is shared by the whole process: it is read from the file on first use, answered from memory
// after that, and written out again when a key is added or removed. Because of this the fixture
// points the data folder elsewhere and forgets the loaded list around each test. Tests write or
// read the file directly to see what was loaded or saved. The last suite needs no file: it splits
// a key back into location, value and type, using the user's criteria.
class IgnoreListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        saved = UserDataFolder();
        SetUserDataFolder(tmp.path());
        // Must follow the change of folder: the next use of the list then reads from the new
        // folder, and no keys of an earlier test stay in memory.
        ForgetIgnoreList();
    }
    void TearDown() override
    {
        ForgetIgnoreList();
        SetUserDataFolder(saved);
    }
    QString File() const { return tmp.path() + QStringLiteral("/ignorelist.txt"); }

    // Deleted with the fixture object, which is after TearDown has pointed the data folder back to
    // the saved one.
    QTemporaryDir tmp;
    QString saved;
};

TEST_F(IgnoreListTest, KeyIsLocationValueAndTypeNumber)
{
    // The parts are joined without separators: archive, a slash, the member, then "1234" and the
    // type number 2. The third case ends in "4321" and the two-digit type 12, so a key alone does
    // not show where its location ends.
    EXPECT_EQ(IgnoreKey(*MakeFinding("/a/b.zip", "1234", ptCreditCard, "docs/x.txt")),
              "/a/b.zip/docs/x.txt12342");
    EXPECT_EQ(IgnoreKey(*MakeFinding("/a/c.txt", "ABCDE", ptCustom)), "/a/c.txtABCDE0");
    EXPECT_EQ(IgnoreKey(*MakeFinding("/a/c.txt", "4321", ptCanadaSIN)), "/a/c.txt432112");
}

TEST_F(IgnoreListTest, WrittenAsUtf8WithMarkAndCrLf)
{
    EXPECT_TRUE(AddToIgnoreList(*MakeFinding("/home/ü/a.txt", "1234", ptCreditCard)));
    EXPECT_TRUE(AddToIgnoreList(*MakeFinding("/home/u/b.zip", "12AB", ptEnglandNIN, "m.txt")));
    // Compares the whole file after two saves: the mark stands once at the start, not once per
    // save, and the last key has its line end too.
    EXPECT_EQ(qvtest::ReadFile(File()), QByteArray("\xEF\xBB\xBF/home/\xC3\xBC/a.txt12342\r\n"
                                                   "/home/u/b.zip/m.txt12AB6\r\n"));
}

// Linux names are case-sensitive: an ignored Report.txt says nothing of report.txt. The value
// and the type compare as before, the value without regard to case.
TEST_F(IgnoreListTest, LocationsCompareExactlyValuesWithoutCaseAndNothingIsAddedTwice)
{
    AddToIgnoreList(*MakeFinding("/Home/A.TXT", "ab12", ptCustom));
    struct Case {
        const char *location;
        const char *value;
        TPrivacySearchItemType type;
        bool ignored;
    };
    for (const Case &c : {Case{"/Home/A.TXT", "AB12", ptCustom, true}, Case{"/Home/A.TXT", "ab12", ptCustom, true},
                          Case{"/home/a.txt", "AB12", ptCustom, false}, Case{"/Home/A.txt", "ab12", ptCustom, false},
                          Case{"/Home/A.TXT", "AB12", ptCreditCard, false},
                          Case{"/home/b.txt", "AB12", ptCustom, false}})
        EXPECT_EQ(IsIgnored(*MakeFinding(c.location, c.value, c.type)), c.ignored) << c.location << " " << c.value;
    // Adding a key that is already there counts as success. Only the value's case differs here, so
    // the first spelling, "ab12", stays; the next line differs in its location and becomes a
    // second key.
    EXPECT_TRUE(AddToIgnoreList(*MakeFinding("/Home/A.TXT", "AB12", ptCustom)));
    EXPECT_TRUE(AddToIgnoreList(*MakeFinding("/home/A.TXT", "AB12", ptCustom)));
    EXPECT_EQ(IgnoreListKeys(), (QStringList{"/Home/A.TXTab120", "/home/A.TXTAB120"}));
}

TEST_F(IgnoreListTest, LoadedOncePerRun)
{
    qvtest::WriteFile(File(), "\xEF\xBB\xBF/x/a.txt12342\r\n");
    LoadIgnoreList();
    EXPECT_TRUE(IsIgnored(*MakeFinding("/x/a.txt", "1234", ptCreditCard)));
    // Changes the file behind the loaded list. The old key must go on matching and the new one
    // must not, until the list is forgotten.
    qvtest::WriteFile(File(), "\xEF\xBB\xBF/x/b.txt12342\r\n");
    LoadIgnoreList(); // does nothing the second time
    EXPECT_TRUE(IsIgnored(*MakeFinding("/x/a.txt", "1234", ptCreditCard)));
    EXPECT_FALSE(IsIgnored(*MakeFinding("/x/b.txt", "1234", ptCreditCard)));
    ForgetIgnoreList();
    // No load is called for here: the lookup itself reads the file after the list was forgotten.
    EXPECT_TRUE(IsIgnored(*MakeFinding("/x/b.txt", "1234", ptCreditCard)));
}

// One stored form of the same two keys; the name becomes the last part of the test's name.
struct EncodedList {
    const char *name;
    QByteArray bytes;
};

class IgnoreListEncodingTest : public IgnoreListTest, public ::testing::WithParamInterface<EncodedList> {};

TEST_P(IgnoreListEncodingTest, ReadsEveryFormTheFileMayHave)
{
    qvtest::WriteFile(File(), GetParam().bytes);
    EXPECT_TRUE(IsIgnored(*MakeFinding(QStringLiteral("/d/caf\u00e9.txt"), "1234", ptCreditCard)));
    EXPECT_TRUE(IsIgnored(*MakeFinding("/d/z.txt", "9999", ptCustom)));
    // Exactly two: the blank line in the "lf_only" form must not become a key.
    EXPECT_EQ(IgnoreListKeys().size(), 2);
}

// Builds the bytes by hand: the mark FF FE, then each 16-bit unit with its low byte first, so
// U+00E9 becomes E9 00.
QByteArray Utf16LE(const QString &s)
{
    QByteArray out("\xFF\xFE");
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Only the "ansi" form has no mark at its start. "lf_only" also leaves out the line end after the
// last key, which must still be read.
INSTANTIATE_TEST_SUITE_P(
    Forms, IgnoreListEncodingTest,
    ::testing::Values(
        EncodedList{"ansi", EncodeAnsi(u"/d/caf\u00e9.txt12342\r\n/d/z.txt99990\r\n")},
        EncodedList{"utf8", QByteArray("\xEF\xBB\xBF/d/caf\xC3\xA9.txt12342\r\n/d/z.txt99990\r\n")},
        EncodedList{"lf_only", QByteArray("\xEF\xBB\xBF/d/caf\xC3\xA9.txt12342\n\n/d/z.txt99990")},
        EncodedList{"utf16", Utf16LE(QStringLiteral("/d/caf\u00e9.txt12342\r\n/d/z.txt99990\r\n"))}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(IgnoreListTest, AddingBeforeAnyScanKeepsTheKeysOfTheFile)
{
    qvtest::WriteFile(File(), "\xEF\xBB\xBF/old/a.txt12342\r\n");
    // Nothing has loaded the list yet, so the add has to read the file first; saving only the new
    // key would lose the old one.
    AddToIgnoreList(*MakeFinding("/new/b.txt", "5678", ptSocialSecurity));
    EXPECT_EQ(qvtest::ReadFile(File()), QByteArray("\xEF\xBB\xBF/old/a.txt12342\r\n/new/b.txt56781\r\n"));
}

TEST_F(IgnoreListTest, AFailedSaveIsReportedAndTheKeyKeptForThisRun)
{
    // Loads while the folder is still good, so that only the save can fail below.
    LoadIgnoreList();
    // A data folder below a plain file cannot be created, so nothing can be written there.
    qvtest::WriteFile(tmp.path() + QStringLiteral("/plain"), "x");
    SetUserDataFolder(tmp.path() + QStringLiteral("/plain/sub"));
    QString error;
    EXPECT_FALSE(AddToIgnoreList(*MakeFinding("/new/b.txt", "5678", ptSocialSecurity), &error));
    // The reason after the colon comes from the failed write and may vary, so only the beginning
    // is compared.
    EXPECT_TRUE(error.startsWith("cannot write " + IgnoreListFileName() + ": ")) << error.toStdString();
    EXPECT_TRUE(IsIgnored(*MakeFinding("/new/b.txt", "5678", ptSocialSecurity)));
}

TEST_F(IgnoreListTest, RemovingAKeyRewritesTheFileAndTheFindingIsReportedAgain)
{
    qvtest::WriteFile(File(), "\xEF\xBB\xBF/old/a.txt12342\r\n/old/b.txt56781\r\n/old/c.txtABCD0\r\n");
    QString error;
    EXPECT_TRUE(RemoveFromIgnoreList(QStringLiteral("/old/b.txt56781"), &error)) << error.toStdString();
    EXPECT_EQ(qvtest::ReadFile(File()), QByteArray("\xEF\xBB\xBF/old/a.txt12342\r\n/old/c.txtABCD0\r\n"));
    EXPECT_FALSE(IsIgnored(*MakeFinding("/old/b.txt", "5678", ptSocialSecurity)));
    // The keys after the removed one are still found (the lookup follows their new places).
    EXPECT_TRUE(IsIgnored(*MakeFinding("/old/c.txt", "abcd", ptCustom)));
    // Only an exact key is taken off.
    EXPECT_FALSE(RemoveFromIgnoreList(QStringLiteral("/old/C.TXTABCD0"), &error));
    // The refused key differs from a listed one only in the case of its location, and the list is
    // left as it was.
    EXPECT_TRUE(error.contains("not on the ignore list")) << error.toStdString();
    EXPECT_EQ(IgnoreListKeys(), (QStringList{"/old/a.txt12342", "/old/c.txtABCD0"}));
}

TEST_F(IgnoreListTest, AFailedRemovalSaysWhyAndKeepsTheKey)
{
    qvtest::WriteFile(File(), "\xEF\xBB\xBF/old/a.txt12342\r\n");
    // Needed before the folder changes: otherwise the key would be looked for below the plain file
    // and the removal would fail for another reason.
    LoadIgnoreList();
    qvtest::WriteFile(tmp.path() + QStringLiteral("/plain"), "x");
    SetUserDataFolder(tmp.path() + QStringLiteral("/plain/sub"));
    QString error;
    EXPECT_FALSE(RemoveFromIgnoreList(QStringLiteral("/old/a.txt12342"), &error));
    EXPECT_TRUE(error.startsWith("cannot write " + IgnoreListFileName() + ": ")) << error.toStdString();
    // Memory must still agree with the file that could not be rewritten, so the finding stays
    // ignored.
    EXPECT_TRUE(IsIgnored(*MakeFinding("/old/a.txt", "1234", ptCreditCard)));
    EXPECT_EQ(IgnoreListKeys(), QStringList{"/old/a.txt12342"});
}

TEST_F(IgnoreListTest, SeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                // Thread and round number make each location different, such as "/t3/f7.txt", so 4
                // threads with 50 rounds give 200 keys and none is dropped as a duplicate.
                const auto item =
                    MakeFinding(QStringLiteral("/t%1/f%2.txt").arg(t).arg(i), "1234", ptCreditCard);
                AddToIgnoreList(*item);
                EXPECT_TRUE(IsIgnored(*item));
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(IgnoreListKeys().size(), 200);
    // The first count comes from memory, the second from the file: a save that overwrote a newer
    // one with fewer keys would show only here.
    ForgetIgnoreList();
    EXPECT_EQ(IgnoreListKeys().size(), 200);
}

} // namespace

namespace {

// A list past the size the program reads is used as far as it is read, never written over,
// and the user is told why new findings cannot be ignored.
TEST_F(IgnoreListTest, AListTooLongToReadIsUsedAsFarAsReadAndNeverWrittenOver)
{
    QByteArray big("\xEF\xBB\xBF/first.txt12340\r\n");
    const QByteArray line = "/" + QByteArray(150, 'p') + ".txt12340\r\n";
    // Each line is 162 bytes, so the loop stops at most that far past 16 MiB (16,777,216 bytes).
    // The key looked up below is the first line, well inside the part that is read.
    while (big.size() <= (16 << 20))
        big += line;
    qvtest::WriteFile(File(), big);
    EXPECT_TRUE(IsIgnored(*MakeFinding("/first.txt", "1234", ptCustom)));
    EXPECT_FALSE(AddToIgnoreList(*MakeFinding("/new.txt", "1234", ptCustom)));
    EXPECT_EQ(qvtest::ReadFile(File()).size(), big.size());
    EXPECT_TRUE(IgnoreListProblem().contains("larger than 16 MiB")) << IgnoreListProblem().toStdString();
    // The problem belongs to the list as it was loaded; with the list forgotten and a short file
    // in place it must be gone.
    ForgetIgnoreList();
    qvtest::WriteFile(File(), "\xEF\xBB\xBF/first.txt12340\r\n");
    EXPECT_TRUE(IgnoreListProblem().isEmpty());
}

} // namespace

namespace {

struct DescribeCase {
    const char *name;
    const char *key;
    const char *location; // expected; null: the key is not explained
    const char *value;
    TPrivacySearchItemType type;
};

class DescribeIgnoreKeyTest : public testing::TestWithParam<DescribeCase> {};

// The criteria a user has: a card ending 1234, an account ending 123412, an SSN ending 6789, a
// UK NIN ending AB12, and two of their own ending 1234 and 991234.
TEST_P(DescribeIgnoreKeyTest, TheCriteriaTellWhereTheLocationEnds)
{
    // Each pair stands for one possible ending, the value followed by the type number: the card
    // gives "12342", the bank account "1234123".
    const std::vector<std::pair<TPrivacySearchItemType, QString>> criteria{
        {ptCreditCard, "1234"}, {ptBankAccount, "123412"}, {ptSocialSecurity, "6789"},
        {ptEnglandNIN, "AB12"}, {ptCustom, "1234"},        {ptCustom, "991234"}};
    const DescribeCase &c = GetParam();
    const TIgnoredFinding f = DescribeIgnoreKey(QString::fromUtf8(c.key), criteria);
    EXPECT_EQ(f.Key, QString::fromUtf8(c.key));
    // For a key that no criterion explains, the whole key is given as the location and the value
    // stays empty. The type is not compared then, so the ptCustom in those cases is only a filler.
    if (!c.location) {
        EXPECT_FALSE(f.Known);
        EXPECT_EQ(f.Location, QString::fromUtf8(c.key));
        EXPECT_TRUE(f.Value.isEmpty());
        return;
    }
    EXPECT_TRUE(f.Known);
    EXPECT_EQ(f.Location, QString::fromUtf8(c.location));
    EXPECT_EQ(f.Value, QString::fromUtf8(c.value));
    EXPECT_EQ(f.Type, c.type);
}

// In "LongestEndingWins" the ending "12340" would leave "/x/f99", while "9912340" leaves "/x/f".
// "CaseIgnored" expects the value as the key spells it, "ab12", not the criterion's "AB12". In
// "NothingBeforeTheEnding" the card's ending fits the whole key, but no location would remain, so
// the key counts as unexplained.
INSTANTIATE_TEST_SUITE_P(
    Keys, DescribeIgnoreKeyTest,
    testing::Values(DescribeCase{"Card", "/home/u/a.txt12342", "/home/u/a.txt", "1234", ptCreditCard},
                    DescribeCase{"Member", "/home/u/b.zip/in/c.txt67891", "/home/u/b.zip/in/c.txt", "6789",
                                 ptSocialSecurity},
                    DescribeCase{"Account", "/x/file1234123", "/x/file", "123412", ptBankAccount},
                    // Both "1234" + "0" and "991234" + "0" end it: the longer ending is taken.
                    DescribeCase{"LongestEndingWins", "/x/f9912340", "/x/f", "991234", ptCustom},
                    DescribeCase{"CaseIgnored", "/x/nin.txtab126", "/x/nin.txt", "ab12", ptEnglandNIN},
                    DescribeCase{"NoCriterionFits", "/x/old.txt55550", nullptr, nullptr, ptCustom},
                    DescribeCase{"NothingBeforeTheEnding", "12342", nullptr, nullptr, ptCustom}),
    [](const testing::TestParamInfo<DescribeCase> &info) { return std::string(info.param.name); });

} // namespace
