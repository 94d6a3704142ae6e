/*
 * Checks how translated texts are loaded and looked up, what the shipped English file holds, and
 * where the data folder ends up. The lookup tests write language files into a temporary program
 * folder, load one by its number with LoadLanguageFile and compare what ReadLangText answers with
 * the entry or the default. The loaded file is shared by the whole process, so the fixtures empty
 * it in TearDown, and a load must replace whatever was there before. The data folder tests run a
 * helper program instead, with its home and configuration folders set below a temporary directory.
 */
#include "core/Common/LangText.h"

#include "platform/IniFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Starts the file with the same three bytes that the shipped English file must start with.
QByteArray Utf8Bom(const QString &text)
{
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Writes each UTF-16 code unit as two bytes in the order asked for, whatever the byte order of the
// machine. The Cyrillic letter U+041E becomes 1E 04 in little endian and 04 1E in big endian. An
// emoji is two QChars, so it comes out as a surrogate pair of four bytes.
QByteArray Utf16(const QString &text, bool bigEndian, bool mark)
{
    QByteArray out;
    if (mark)
        out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        const char hi = static_cast<char>(c.unicode() >> 8);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

// A program folder of its own; the process-wide language file is emptied again afterwards, so
// no other test sees what one of these loaded.
class LangTextTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
    // could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_bin = m_dir.path() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(m_bin));
    }
    // Number 0 names no file, so this load leaves an empty language file behind.
    void TearDown() override { LoadLanguageFile(QString(), 0); }

    // Takes raw bytes, so each test decides on the encoding and the byte-order mark itself.
    void Ship(const QString &name, const QByteArray &bytes) { qvtest::WriteFile(m_bin + '/' + name, bytes); }

    QTemporaryDir m_dir;
    // One level below m_dir, which leaves room beside it for the share/quorvane folder used as the
    // fallback.
    QString m_bin;
};

// The lines cover the forms a lookup has to cope with: blanks around key and value, an empty
// value, a repeated key, and names beyond ASCII. The last line has two equals signs and splits at
// the first, which leaves "Ärger=ja" as the value.
const QString kFrench = QStringLiteral("; translated texts\r\n"
                                       "[Buttons]\r\n"
                                       "Cancel=Annuler\r\n"
                                       "Ok = D'accord  \r\n"
                                       "Close=\r\n"
                                       "Delete=Supprimer\r\n"
                                       "Delete=second entry is never read\r\n"
                                       "\r\n"
                                       "[Panel3]\r\n"
                                       "Confirmation1a=Vous avez choisi NN fichier(s) %s %d.\r\n"
                                       "[Über]\r\n"
                                       "Ärger=Ärger=ja\r\n");

// The default given for Close is not empty, so an empty answer can only come from the entry
// itself. Only a missing entry may fall back to the default.
TEST_F(LangTextTest, EmptyValueIsKeptNotReplacedByTheDefault)
{
    Ship("French.ini", Utf8Bom(kFrench));
    LoadLanguageFile(m_bin, 2);
    const QString text = ReadLangText("Buttons", "Close", "Close");
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(ReadLangText("Buttons", "Cancel", "Cancel"), QStringLiteral("Annuler"));
}

// The texts are char16_t literals read with QString::fromUtf16, so letters such as Ü do not pass
// through a narrow encoding on their way to the lookup.
struct LookupCase {
    const char *name;
    const char16_t *section;
    const char16_t *key;
    const char16_t *expected; // the default "<default>" means the lookup fell back
};

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time beside the one LangTextTest already has.
class LangTextLookupTest : public LangTextTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(LangTextLookupTest, FindsOrFallsBack)
{
    Ship("French.ini", Utf8Bom(kFrench));
    LoadLanguageFile(m_bin, 2);
    const LookupCase &c = GetParam();
    EXPECT_EQ(
        ReadLangText(QString::fromUtf16(c.section), QString::fromUtf16(c.key), QStringLiteral("<default>")),
        QString::fromUtf16(c.expected));
}

// Section and key match in any case, beyond ASCII too: "über" finds [Über] and "ÄRGER" finds
// Ärger. The line "Ok = D'accord  " is found as OK and loses the blanks on both sides of its
// value. Of the two Delete entries the first one counts. Cancel stands only in [Buttons], so
// asking for it in Panel3 must fall back and not search the other sections.
INSTANTIATE_TEST_SUITE_P(
    Table, LangTextLookupTest,
    testing::Values(LookupCase{"ExactCase", u"Buttons", u"Cancel", u"Annuler"},
                    LookupCase{"SectionOtherCase", u"BUTTONS", u"Cancel", u"Annuler"},
                    LookupCase{"KeyOtherCase", u"buttons", u"cANCEL", u"Annuler"},
                    LookupCase{"NonAsciiNamesOtherCase", u"über", u"ÄRGER", u"Ärger=ja"},
                    LookupCase{"ValueAndKeyTrimmed", u"Buttons", u"OK", u"D'accord"},
                    LookupCase{"FirstOfTwoEntries", u"Buttons", u"Delete", u"Supprimer"},
                    LookupCase{"PlaceholdersUntouched", u"Panel3", u"Confirmation1a",
                               u"Vous avez choisi NN fichier(s) %s %d."},
                    LookupCase{"MissingKey", u"Buttons", u"Yes", u"<default>"},
                    LookupCase{"MissingSection", u"About", u"Cancel", u"<default>"},
                    LookupCase{"CommentIsNoSection", u"; translated texts", u"Cancel", u"<default>"},
                    LookupCase{"KeyOfAnotherSection", u"Panel3", u"Cancel", u"<default>"}),
    [](const testing::TestParamInfo<LookupCase> &info) { return std::string(info.param.name); });

struct NoFileCase {
    const char *name;
    int number;
};

class LangTextNoFileTest : public LangTextTest, public testing::WithParamInterface<NoFileCase> {};

// Every language file exists except German.ini; numbers outside 1..15 name no file at all.
TEST_P(LangTextNoFileTest, EveryLookupAnswersItsDefault)
{
    // Fourteen files hold the same translated entry. If a number outside the range were clamped or
    // wrapped onto one of them, the lookup would answer "translated" and the test would fail.
    for (int n = 1; n <= 15; ++n) {
        if (n != 3)
            Ship(LanguageFileName(n), Utf8Bom(QStringLiteral("[ID]\r\nFail=translated\r\n")));
    }
    // Something loaded before must not linger.
    LoadLanguageFile(m_bin, 1);
    // Has to be fatal: if the first load had found nothing, the default answered below would not
    // show that the second load cleared anything.
    ASSERT_EQ(ReadLangText("ID", "Fail", "default"), QStringLiteral("translated"));

    LoadLanguageFile(m_bin, GetParam().number);
    // Looks at the file object as well as the lookup, since a load that finds nothing must leave
    // an empty file and not the previous one.
    EXPECT_TRUE(LanguageFile().isEmpty());
    EXPECT_EQ(ReadLangText("ID", "Fail", "default"), QStringLiteral("default"));
}

// 3 lies in the range but its file is not there, while 0 and 16 are the nearest numbers outside
// it. -1 and 1 << 30 would show a number used as an index without a check at the lower or the
// upper end.
INSTANTIATE_TEST_SUITE_P(Table, LangTextNoFileTest,
                         testing::Values(NoFileCase{"NumberWithoutFile", 3}, NoFileCase{"Zero", 0},
                                         NoFileCase{"Sixteen", 16}, NoFileCase{"Negative", -1},
                                         NoFileCase{"Huge", 1 << 30}),
                         [](const testing::TestParamInfo<NoFileCase> &info) {
                             return std::string(info.param.name);
                         });

// The first lookup comes before any load in this test, so it also relies on the TearDown of
// earlier tests having emptied the shared file.
TEST_F(LangTextTest, NothingLoadedOrMissingFolderGivesDefaults)
{
    EXPECT_EQ(ReadLangText("Buttons", "OK", "OK"), QStringLiteral("OK"));
    LoadLanguageFile(m_dir.path() + QStringLiteral("/does/not/exist"), 1);
    EXPECT_TRUE(LanguageFile().isEmpty());
    EXPECT_EQ(ReadLangText("Buttons", "OK", "OK"), QStringLiteral("OK"));
}

// The path exists but is a directory, so a check for mere existence would not be enough to take it
// for a language file.
TEST_F(LangTextTest, FolderNamedLikeTheFileIsNoLanguageFile)
{
    ASSERT_TRUE(QDir().mkpath(m_bin + QStringLiteral("/English.ini")));
    LoadLanguageFile(m_bin, 1);
    EXPECT_EQ(ReadLangText("Buttons", "OK", "default"), QStringLiteral("default"));
}

// Looks at both ends of the range and some numbers between. A load goes by number, so a shifted
// list would open another language without any error. Outside the range the name is empty.
TEST_F(LangTextTest, LanguageNumbersNameTheFifteenFiles)
{
    EXPECT_EQ(LanguageFileName(1), QStringLiteral("English.ini"));
    EXPECT_EQ(LanguageFileName(3), QStringLiteral("German.ini"));
    EXPECT_EQ(LanguageFileName(11), QStringLiteral("Russian.ini"));
    EXPECT_EQ(LanguageFileName(12), QStringLiteral("Brazilian.ini"));
    EXPECT_EQ(LanguageFileName(15), QStringLiteral("Czech.ini"));
    EXPECT_TRUE(LanguageFileName(0).isEmpty());
    EXPECT_TRUE(LanguageFileName(16).isEmpty());
    EXPECT_EQ(ProductName(), QStringLiteral("Quorvane"));
}

// The expected texts cancel and found are also written into the file, so each case tests the way
// there and back.
struct EncodingCase {
    const char *name;
    bool bigEndian;
    bool mark;
    const char16_t *cancel;
    const char16_t *found;
};

class LangTextEncodingTest : public LangTextTest, public testing::WithParamInterface<EncodingCase> {};

// Language files in UTF-16 as Windows tools write them. Without a mark the file is recognised by
// its zero high bytes, which only text in Latin letters has.
TEST_P(LangTextEncodingTest, Utf16FileIsRead)
{
    const EncodingCase &c = GetParam();
    const QString cancel = QString::fromUtf16(c.cancel);
    const QString found = QString::fromUtf16(c.found);
    // The text is put together once as a QString, and only Utf16 turns it into bytes. The cases
    // therefore differ in byte order and mark but not in the structure of the file.
    const QString text = QStringLiteral("[Buttons]\r\nCancel=") + cancel +
                         QStringLiteral("\r\n[Privacy]\r\nFound=") + found + QStringLiteral("\r\n");
    // The French case goes into Russian.ini too: the encoding has to be told from the bytes, not
    // from the name or number of the file.
    Ship("Russian.ini", Utf16(text, c.bigEndian, c.mark));
    LoadLanguageFile(m_bin, 11);
    EXPECT_EQ(ReadLangText("buttons", "cancel", "Cancel"), cancel);
    EXPECT_EQ(ReadLangText("Privacy", "Found", "Attention! %d files found"), found);
}

// The case without a mark keeps to Latin letters: é is U+00E9 with a high byte of zero, like
// ASCII, while Cyrillic letters have the high byte 04. The emoji in the marked cases takes two
// code units, which must stay together when the file is decoded.
INSTANTIATE_TEST_SUITE_P(
    Table, LangTextEncodingTest,
    testing::Values(EncodingCase{"LittleEndianWithMark", false, true, u"Отмена", u"Найдено файлов: %d 😀"},
                    EncodingCase{"BigEndianWithMark", true, true, u"Отмена", u"Найдено файлов: %d 😀"},
                    EncodingCase{"LittleEndianWithoutMark", false, false, u"Annuler",
                                 u"Trouvé : %d fichiers"}),
    [](const testing::TestParamInfo<EncodingCase> &info) { return std::string(info.param.name); });

// The fallback lies at ../share/quorvane as seen from the program folder. The choice is made for
// each file: the program folder already holds French.ini when German is loaded, and German.ini is
// still taken from the installed folder. French.ini stands in both, and the copy beside the
// program is read.
TEST_F(LangTextTest, InstalledFolderIsTheFallbackAndTheProgramFolderWins)
{
    const QString installed = m_dir.path() + QStringLiteral("/share/quorvane/");
    qvtest::WriteFile(installed + QStringLiteral("German.ini"), Utf8Bom("[Buttons]\r\nCancel=Abbrechen\r\n"));
    qvtest::WriteFile(installed + QStringLiteral("French.ini"), Utf8Bom("[Buttons]\r\nCancel=installed\r\n"));
    Ship("French.ini", Utf8Bom("[Buttons]\r\nCancel=beside the program\r\n"));

    LoadLanguageFile(m_bin, 3);
    EXPECT_EQ(ReadLangText("Buttons", "Cancel", "Cancel"), QStringLiteral("Abbrechen"));
    LoadLanguageFile(m_bin, 2);
    EXPECT_EQ(ReadLangText("Buttons", "Cancel", "Cancel"), QStringLiteral("beside the program"));
}

// The English file shipped beside the programs.

class ShippedEnglishTest : public testing::Test {
protected:
    static QString Path() { return QStringLiteral(QV_BIN_DIR "/English.ini"); }
    // Loads by folder and number, so Path() has to name the same file that number 1 stands for.
    void SetUp() override { LoadLanguageFile(QStringLiteral(QV_BIN_DIR), 1); }
    void TearDown() override { LoadLanguageFile(QString(), 0); }
};

TEST_F(ShippedEnglishTest, IsUtf8WithMarkAndCrLfAndParsesIntoManySections)
{
    const QByteArray bytes = qvtest::ReadFile(Path());
    ASSERT_FALSE(bytes.isEmpty()) << Path().toStdString();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // Equal counts rule out stray line ends: one line closed by LF alone would make the count of
    // LF one higher than that of CR LF. The check on CR below does the same for a lone CR.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << "every line ends in CR LF";
    EXPECT_EQ(bytes.count("\r"), bytes.count("\r\n"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // Must come after the text was assigned: the decoder does its work when its result is
    // converted to a QString, and only then is an error known.
    EXPECT_FALSE(utf8.hasError());
    // The decoder drops the byte-order mark.
    EXPECT_TRUE(text.startsWith(QLatin1Char(';'))) << "opens with a comment for translators";

    const IniFile &file = LanguageFile();
    // Lower bounds and not exact counts, so new texts can be added without touching the test,
    // while a file that parses into almost nothing still fails.
    EXPECT_GE(file.sections().size(), 10);
    qsizetype keys = 0;
    for (const IniFile::Section &s : file.sections()) {
        EXPECT_FALSE(s.entries.isEmpty()) << s.name.toStdString();
        // Begins anew for each section, because the same key may stand in two different sections.
        QStringList seen;
        for (const IniFile::Entry &e : s.entries) {
            keys++;
            // An empty value would blank the text on screen; a repeated key would never be read.
            EXPECT_FALSE(e.value.isEmpty()) << s.name.toStdString() << "/" << e.key.toStdString();
            // Compared without regard to case because the lookup is too: "OK" and "Ok" in one
            // section would be the same key.
            EXPECT_FALSE(seen.contains(e.key, Qt::CaseInsensitive))
                << "repeated key " << s.name.toStdString() << "/" << e.key.toStdString();
            seen.append(e.key);
        }
    }
    EXPECT_GE(keys, 100);
}

// Section and key are read as Latin-1 and the text as UTF-8, so a name beyond Latin-1 would not
// work here.
struct KnownText {
    const char *section;
    const char *key;
    const char *english;
};

class ShippedEnglishTextTest : public ShippedEnglishTest, public testing::WithParamInterface<KnownText> {};

// Asked with a default that is not the English text, so a key missing from the file shows.
TEST_P(ShippedEnglishTextTest, HoldsTheBuiltInText)
{
    const KnownText &t = GetParam();
    EXPECT_EQ(
        ReadLangText(QString::fromLatin1(t.section), QString::fromLatin1(t.key), QStringLiteral("<missing>")),
        QString::fromUtf8(t.english))
        << t.section << "/" << t.key;
}

// Texts must match to the letter, with their double blanks and the placeholders %d, %s and NN.
// Keys are written as the file spells them, LenghtExact and FilesShreded included: a spelling
// changed on one side only ends in "<missing>".
INSTANTIATE_TEST_SUITE_P(
    Table, ShippedEnglishTextTest,
    testing::Values(
        KnownText{"ID", "Fail", "Unfortunately, the operation was not completed successfully"},
        KnownText{"ID", "CaptionID", "ID Scan"},
        KnownText{"ID", "Unsaved",
                  "Scan results are not saved when you exit this screen.  Are you sure you wish to exit?"},
        KnownText{"Privacy", "IDOther", "Other"},
        KnownText{"Privacy", "IDCard", "Last 4 digits of credit card"},
        KnownText{"Privacy", "IDCanadaSINShort", "Canadian SIN"},
        KnownText{"Privacy", "Found", "Attention! %d files found"},
        KnownText{"Privacy", "LenghtExact", "Length of a criterion must be exactly 4 characters"},
        KnownText{"Privacy", "SelectFile",
                  "No file currently selected. Please select a file and then select the option again"},
        KnownText{"Panel2", "Confirmation1", "Stop the scan?"},
        KnownText{"Panel3", "Confirmation1a", "You have selected NN file(s) for shredding."},
        KnownText{"Panel3", "FilesShreded", "file(s) have been shredded!"},
        KnownText{"Actions", "Action2", "Shred"}, KnownText{"Buttons", "AddNew", "Add new"},
        KnownText{"Buttons", "Minimize", "Minimize"}, KnownText{"Messages", "Confirmation", "Confirmation"},
        KnownText{"About", "Internet", "Homepage"},
        KnownText{"About", "HelpNotFound", "Help file not found!"},
        KnownText{"Password", "Desc3",
                  "You need to set up a master password to access %s's Password Manager, Document Vault and "
                  "Secure Notes."},
        KnownText{"Password", "Incorrect", "The password entered is incorrect.  Please try again"},
        KnownText{
            "Vault", "Desc",
            "A secure place to store and manage sensitive documents. Documents stored in the vault are "
            "encrypted and can't be opened or viewed without the master password"},
        KnownText{"Notes", "Note", "Note"}));

// Data folder: a fresh process for every case, since a process determines it once.

class DataFolderTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Runs the helper with a throw-away home; returns what it printed.
    QString Run(const QStringList &args, const QStringList &env)
    {
        // The empty QUORVANE_DATA_DIR covers up one set in the environment the tests run in. The
        // entries of env come last, and the cases rely on a later entry replacing an earlier one
        // of the same name.
        QStringList fullEnv = {QStringLiteral("HOME=") + m_dir.path() + QStringLiteral("/home"),
                               QStringLiteral("XDG_CONFIG_HOME=") + m_dir.path() + QStringLiteral("/config"),
                               QStringLiteral("QUORVANE_DATA_DIR=")};
        fullEnv += env;
        const qvtest::ProcessResult r =
            qvtest::RunProgram(qvtest::BinPath("qv_helper_data_folder"), args, fullEnv);
        // A fatal assertion cannot be used in a function that returns a value, so after a failure
        // the caller still gets the output and goes on.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out);
    }

    QTemporaryDir m_dir;
};

// Three missing levels are made at once, and the answer ends in a slash that the variable did not
// have. The last check shows that the default folder is not created on the side.
TEST_F(DataFolderTest, EnvironmentOverrideWithMissingParentsIsCreated)
{
    const QString wanted = m_dir.path() + QStringLiteral("/a/b/c");
    const QString got = Run({}, {QStringLiteral("QUORVANE_DATA_DIR=") + wanted});
    EXPECT_EQ(got, wanted + '/');
    EXPECT_TRUE(QFileInfo(wanted).isDir());
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/home/Documents")));
}

// Two slashes at the end come back as one.
TEST_F(DataFolderTest, TrailingSlashIsNotDoubled)
{
    const QString wanted = m_dir.path() + QStringLiteral("/data");
    EXPECT_EQ(Run({}, {QStringLiteral("QUORVANE_DATA_DIR=") + wanted + QStringLiteral("//")}), wanted + '/');
}

// With --cd naming the temporary folder, "rel/x" has to come back as a full path below it.
TEST_F(DataFolderTest, RelativeOverrideBecomesAbsolute)
{
    const QString got =
        Run({QStringLiteral("--cd"), m_dir.path()}, {QStringLiteral("QUORVANE_DATA_DIR=rel/x")});
    EXPECT_EQ(got, m_dir.path() + QStringLiteral("/rel/x/"));
    EXPECT_TRUE(QFileInfo(m_dir.path() + QStringLiteral("/rel/x")).isDir());
}

// An account without a Documents folder: both levels are made.
TEST_F(DataFolderTest, DefaultIsQuorvaneInDocumentsCreatedWithItsParent)
{
    // Run only names the home folder and does not make it, so the test has to. The variable that
    // Run leaves empty must count as not set, or the default would not be reached.
    const QString home = m_dir.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    EXPECT_EQ(Run({}, {}), home + QStringLiteral("/Documents/Quorvane/"));
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/Documents/Quorvane")).isDir());
}

// The documents folder the user chose (xdg-user-dirs), not the default one.
TEST_F(DataFolderTest, DefaultFollowsTheUsersDocumentsFolder)
{
    const QString home = m_dir.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Papers")));
    // Run points XDG_CONFIG_HOME at this config folder, so the file is found there. $HOME in its
    // value stands for the home folder of the helper.
    qvtest::WriteFile(m_dir.path() + QStringLiteral("/config/user-dirs.dirs"),
                      "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(Run({}, {}), home + QStringLiteral("/Papers/Quorvane/"));
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/Papers/Quorvane")).isDir());
}

// Both folders are given, and only the chosen one may be created: the folder from the environment
// must not be left behind as an empty directory.
TEST_F(DataFolderTest, ChosenFolderWinsOverTheEnvironment)
{
    const QString chosen = m_dir.path() + QStringLiteral("/chosen/deep");
    const QString got = Run({QStringLiteral("--set"), chosen},
                            {QStringLiteral("QUORVANE_DATA_DIR=") + m_dir.path() + QStringLiteral("/env")});
    EXPECT_EQ(got, chosen + '/');
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/env")));
}

} // namespace
