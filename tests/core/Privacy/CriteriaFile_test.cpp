/*
 * Checks that the list of search criteria and its file criterias.ini stay in step. The list is
 * shared by the whole process and loaded when first asked for, and adding or removing a record
 * writes the file at once. The tests therefore go two ways: they change the list and compare the
 * file's bytes, or write a file and look at the list loaded from it. Dropping the list between the
 * two steps stands for a new run of the program. The later tests cover the copies handed to a
 * scan, the fixed-size text fields, and the labels and names of the criterion types.
 */
#include "core/Privacy/CriteriaFile.h"

#include "core/Common/LangText.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Every test works on its own data folder and starts with the list unloaded.
class CriteriaTest : public testing::Test {
protected:
    // The folder is set before the list is dropped, so the next access loads from this test's
    // folder. Without the second step the records of the test before would still be there.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetUserDataFolder(m_dir.path());
        ForgetCriteriaList();
    }
    // Runs before m_dir is deleted, so no list outlives the folder it was loaded from.
    void TearDown() override { ForgetCriteriaList(); }

    QString file() const { return m_dir.path() + "/criterias.ini"; }
    // Puts the UTF-8 byte order mark in front, as the program's own saved files have it.
    void writeIni(const QByteArray &utf8) { qvtest::WriteFile(file(), "\xEF\xBB\xBF" + utf8); }

    // Loads the file afresh, as the next run of the program would.
    TCriteriaList &reload()
    {
        // The list owns its records, so pointers got from AddCriterion must not be used after
        // this.
        ForgetCriteriaList();
        return GetCriteriaList();
    }

    // Builds a record that is not yet in the list. AddCriterion takes it over and returns a plain
    // pointer to it, or null if it could not be saved.
    static std::unique_ptr<TPrivacySearchItem> Make(TPrivacySearchItemType type, const QString &text,
                                                    const QString &description = {}, bool enabled = true)
    {
        auto item = std::make_unique<TPrivacySearchItem>();
        item->ItemType = type;
        item->setText(text);
        item->setDescription(description);
        item->Enabled = enabled;
        return item;
    }

    QTemporaryDir m_dir;
};

TEST_F(CriteriaTest, MissingFileGivesEmptyList)
{
    EXPECT_TRUE(GetCriteriaList().empty());
    // Reading alone must not create the file.
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(CriteriaFileName(), QDir(m_dir.path()).filePath("criterias.ini"));
}

TEST_F(CriteriaTest, SavesSectionsInListOrderAsUtf8WithBomAndCrLf)
{
    AddCriterion(Make(ptCreditCard, "1234", "my card"));
    AddCriterion(Make(ptSpainDNI, "678Z", QString::fromUtf16(u"Ausweis \u00E4"), false));
    // The comparison is byte for byte, so key order, line ends and the byte order mark are all
    // part of the format. The numbers are the enum values, 2 for the credit card and 9 for the
    // Spanish DNI, and the letter U+00E4 is written as the UTF-8 bytes C3 A4.
    EXPECT_EQ(qvtest::ReadFile(file()),
              QByteArray("\xEF\xBB\xBF"
                         "[0]\r\nType=2\r\nText=1234\r\nDescription=my card\r\n"
                         "Enabled=1\r\n"
                         "[1]\r\nType=9\r\nText=678Z\r\nDescription=Ausweis \xC3\xA4\r\n"
                         "Enabled=0\r\n"));
    // Without the reload the checks below would see the records still in memory and say nothing
    // about the file.
    const TCriteriaList &list = reload();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->ItemType, ptCreditCard);
    EXPECT_EQ(list[0]->text(), "1234");
    EXPECT_EQ(list[0]->description(), "my card");
    EXPECT_TRUE(list[0]->Enabled);
    EXPECT_EQ(list[1]->description(), QString::fromUtf16(u"Ausweis \u00E4"));
    EXPECT_FALSE(list[1]->Enabled);
}

TEST_F(CriteriaTest, SectionsLoadInFileOrderAndAreRenumberedOnSave)
{
    // Only sections named by a plain number count, so "x" and "-1" are passed over. The numbers do
    // not sort the list: [2] stands first in the file and becomes entry 0.
    writeIni("[2]\r\nType=1\r\nText=AAAA\r\n"
             "[x]\r\nType=1\r\nText=XXXX\r\n"
             "[-1]\r\nType=1\r\nText=MINUS\r\n"
             "[0]\r\nType=3\r\nText=BBBB\r\n");
    TCriteriaList &list = GetCriteriaList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->text(), "AAAA");
    EXPECT_EQ(list[1]->text(), "BBBB");
    // Saving numbers the sections by list position, so AAAA moves from [2] to [0] and BBBB from
    // [0] to [1].
    ASSERT_TRUE(SaveCriteria());
    const QByteArray saved = qvtest::ReadFile(file());
    EXPECT_TRUE(saved.contains("[0]\r\nType=1\r\nText=AAAA\r\n"));
    EXPECT_TRUE(saved.contains("[1]\r\nType=3\r\nText=BBBB\r\n"));
    // Sections that were skipped on loading are not kept for the next save, so they are gone from
    // the file.
    EXPECT_FALSE(saved.contains("XXXX"));
    EXPECT_FALSE(saved.contains("[2]"));
}

TEST_F(CriteriaTest, LoadingRulesForValues)
{
    const QByteArray text60 = QByteArray(60, 'T');
    const QByteArray desc300 = QByteArray(300, 'd');
    // Two of the seven sections are dropped, so section n ends up at position n - 2: [2] is
    // list[0] and [6] is list[4]. For type 300 only the low byte is kept, and 300 - 256 = 44.
    writeIni("[0]\r\nType=2\r\nText=\r\n"               // empty text: dropped
             "[1]\r\nType=2\r\nDescription=no text\r\n" // missing text: dropped
             "[2]\r\nType=44\r\nText=T44\r\n"           // kept as 44
             "[3]\r\nType=300\r\nText=T300\r\n"         // low byte: 44
             "[4]\r\nText=NOTYPE\r\nEnabled=abc\r\n"    // type 0; Enabled not a number: true
             "[5]\r\nType=1\r\nText=" +
             text60 + "\r\nDescription=" + desc300 +
             "\r\nEnabled=0\r\n"
             "[6]\r\nType=1\r\nText=FIVE\r\nEnabled=5\r\n");
    const TCriteriaList &list = GetCriteriaList();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]->ItemType, 44);
    EXPECT_EQ(list[1]->ItemType, 44);
    EXPECT_EQ(list[1]->text(), "T300");
    EXPECT_EQ(list[2]->ItemType, ptCustom);
    EXPECT_TRUE(list[2]->Enabled);
    // The 60 characters are cut to the 51 that the text field holds, and the 300 of the
    // description to 251. The record is kept, not refused.
    EXPECT_EQ(list[3]->text(), QString(51, 'T'));
    EXPECT_EQ(list[3]->description(), QString(251, 'd'));
    EXPECT_FALSE(list[3]->Enabled);
    // A number other than 0 counts as enabled, here 5.
    EXPECT_TRUE(list[4]->Enabled);
    // A type outside the known range is kept as it is and only its label falls back.
    EXPECT_EQ(TypeLabel(list[0]->ItemType), "Other");
    EXPECT_EQ(TypeShortLabel(list[0]->ItemType), "Other");
}

TEST_F(CriteriaTest, DeletingTheLastCriterionRemovesTheFile)
{
    // The file is there straight after the call, with no separate save.
    TPrivacySearchItem *a = AddCriterion(Make(ptCreditCard, "1234"));
    ASSERT_TRUE(QFile::exists(file()));
    RemoveCriterion(a);
    EXPECT_TRUE(GetCriteriaList().empty());
    // An empty list is stored as no file at all, not as an empty one.
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(reload().empty());
}

TEST_F(CriteriaTest, RemoveGoesByIdentityNotByContent)
{
    // The two records are equal in every field, so only their addresses tell them apart.
    TPrivacySearchItem *first = AddCriterion(Make(ptCreditCard, "1234", "first"));
    TPrivacySearchItem *second = AddCriterion(Make(ptCreditCard, "1234", "first"));
    RemoveCriterion(second);
    ASSERT_EQ(GetCriteriaList().size(), 1u);
    // Compares addresses: a search by content would have taken out the first record and left the
    // second.
    EXPECT_EQ(GetCriteriaList()[0].get(), first);
    // A record that is not in the list changes nothing.
    TPrivacySearchItem stranger = *first;
    // The stranger is a copy on the stack with the same content as the first record, so a removal
    // by content would leave the list empty here.
    RemoveCriterion(&stranger);
    EXPECT_EQ(GetCriteriaList().size(), 1u);
    EXPECT_EQ(reload().size(), 1u);
}

// A data folder that cannot be written: the list keeps what the file keeps, and the error says
// which file and why.
TEST_F(CriteriaTest, AFailedSaveLeavesTheListAsTheFileIs)
{
    TPrivacySearchItem *kept = AddCriterion(Make(ptCreditCard, "1234", "kept"));
    ASSERT_NE(kept, nullptr);
    qvtest::WriteFile(m_dir.path() + "/plain", "x");
    // CriteriaFileName follows the data folder, so the message expected below names the new path.
    // The list in memory is kept across the change of folder.
    SetUserDataFolder(m_dir.path() + "/plain/sub"); // below a plain file: no folder can be made

    QString error;
    // The new record must leave the list again when it cannot be saved, or memory would hold a
    // criterion that the file lacks.
    EXPECT_EQ(AddCriterion(Make(ptSocialSecurity, "6789"), &error), nullptr);
    EXPECT_TRUE(error.startsWith("cannot lock " + CriteriaFileName() + ": the folder cannot be written"))
        << error.toStdString();
    ASSERT_EQ(GetCriteriaList().size(), 1u);
    EXPECT_EQ(GetCriteriaList()[0].get(), kept);

    // Cleared so that the text checked next can only come from the removal.
    error.clear();
    EXPECT_FALSE(RemoveCriterion(kept, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(GetCriteriaList().size(), 1u);
    EXPECT_EQ(GetCriteriaList()[0].get(), kept); // put back, the same record
    EXPECT_EQ(kept->description(), "kept");

    SetUserDataFolder(m_dir.path());
    // With the old folder back the same pointer still names the record, and the removal goes
    // through to the file.
    EXPECT_TRUE(RemoveCriterion(kept, &error));
    EXPECT_TRUE(reload().empty());
}

TEST_F(CriteriaTest, SearchItemsHoldTheEnabledCriteriaOnly)
{
    AddCriterion(Make(ptCreditCard, "1111", "described", false));
    AddCriterion(Make(ptSocialSecurity, "2222", "described"));
    AddCriterion(Make(ptCustom, "3333", "", true));
    const TSearchItems items = BuildSearchItems();
    ASSERT_EQ(items.size(), 2);
    // The disabled record is left out and the others keep their list order.
    EXPECT_EQ(items[0].ItemType, ptSocialSecurity);
    EXPECT_EQ(items[0].text(), "2222");
    // The scan gets reduced copies with type and text only. The description is empty and Enabled
    // is false even though the record itself is enabled, so code that uses these items must not
    // test that flag.
    EXPECT_TRUE(items[0].description().isEmpty());
    EXPECT_FALSE(items[0].Enabled);
    EXPECT_EQ(items[1].text(), "3333");
    // The disabled one stays in the list and the file.
    EXPECT_EQ(reload().size(), 3u);

    // Changes the records in memory without saving, which is enough because the items are built
    // from the list and not from the file.
    for (auto &record : GetCriteriaList())
        record->Enabled = false;
    EXPECT_TRUE(BuildSearchItems().isEmpty());
}

TEST_F(CriteriaTest, FixedTextFieldsCutAndTerminate)
{
    TPrivacySearchItem item;
    item.setText(QString(60, 'x'));
    EXPECT_EQ(item.text(), QString(51, 'x'));
    // A shorter text after a longer one must end at its own length, with none of the old
    // characters showing behind it.
    item.setText("ab");
    EXPECT_EQ(item.text(), "ab");
    // Exactly the longest description that fits, so nothing is cut.
    item.setDescription(QString(251, 'y'));
    EXPECT_EQ(item.description().size(), 251);
    item.setDescription("");
    EXPECT_EQ(item.description(), "");
}

TEST_F(CriteriaTest, LabelsComeFromTheLanguageFile)
{
    EXPECT_EQ(TypeLabel(ptCreditCard), "Last 4 digits of credit card");
    EXPECT_EQ(TypeShortLabel(ptCreditCard), "Credit card");
    EXPECT_EQ(TypeLabel(ptBankAccount), "Last digits of bank account");
    EXPECT_EQ(TypeShortLabel(ptCanadaSIN), "Canadian SIN");
    // A value outside the enum still has a label, so callers need no range check of their own.
    EXPECT_EQ(TypeLabel(static_cast<TPrivacySearchItemType>(200)), "Other");

    QTemporaryDir program;
    // Holds only the two credit card texts, so the other labels have to come from the built-in
    // ones.
    qvtest::WriteFile(program.path() + "/English.ini",
                      "\xEF\xBB\xBF[Privacy]\r\nIDCard=Karte\r\nIDCardShort=K\r\n");
    LoadLanguageFile(program.path(), 1);
    EXPECT_EQ(TypeLabel(ptCreditCard), "Karte");
    EXPECT_EQ(TypeShortLabel(ptCreditCard), "K");
    EXPECT_EQ(TypeLabel(ptSocialSecurity), "Last 4 digits of social security");
    // The texts belong to the whole process, so leaving them changed would reach the tests that
    // run afterwards.
    LoadLanguageFile(program.path(), 0); // back to the built-in texts
    EXPECT_EQ(TypeLabel(ptCreditCard), "Last 4 digits of credit card");
}

struct NameCase {
    const char *text;
    int expected; // -1: not a type
};

class TypeNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(TypeNameTest, Parses)
{
    const auto parsed = ParseTypeName(QString::fromLatin1(GetParam().text));
    if (GetParam().expected < 0)
        EXPECT_FALSE(parsed.has_value());
    else
        EXPECT_EQ(parsed, std::optional<TPrivacySearchItemType>(
                              static_cast<TPrivacySearchItemType>(GetParam().expected)));
}

// Names are matched without regard to case. A number must be written in its plain form and lie
// between 0 and 12, so "002", "+2" and " 2" are refused although a lenient conversion would read
// each as 2.
INSTANTIATE_TEST_SUITE_P(
    Table, TypeNameTest,
    testing::Values(NameCase{"custom", 0}, NameCase{"social-security", 1}, NameCase{"credit-card", 2},
                    NameCase{"bank-account", 3}, NameCase{"nz-nhi", 4}, NameCase{"nz-ird", 5},
                    NameCase{"uk-nin", 6}, NameCase{"fr-insee", 7}, NameCase{"de-tin", 8},
                    NameCase{"es-dni", 9}, NameCase{"it-fiscal", 10}, NameCase{"au-tfn", 11},
                    NameCase{"ca-sin", 12}, NameCase{"Credit-Card", 2}, NameCase{"0", 0}, NameCase{"12", 12},
                    NameCase{"13", -1}, NameCase{"-1", -1}, NameCase{"+2", -1}, NameCase{" 2", -1},
                    NameCase{"", -1}, NameCase{"creditcard", -1}, NameCase{"002", -1}));

TEST(TypeName, RoundTripsEveryType)
{
    for (int i = 0; i < kPrivacySearchItemTypeCount; ++i) {
        const auto type = static_cast<TPrivacySearchItemType>(i);
        EXPECT_EQ(ParseTypeName(TypeName(type)), std::optional<TPrivacySearchItemType>(type));
    }
    // An unknown type is written as "custom", so it does not survive the round trip: 44 comes back
    // as 0.
    EXPECT_EQ(TypeName(static_cast<TPrivacySearchItemType>(44)), "custom");
}

} // namespace
