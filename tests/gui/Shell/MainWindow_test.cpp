// The main window: start-up steps, the home page's status area, navigation to the hub, the
// title strip and the start-up step after the first showing.
#include "gui/Shell/MainWindow.h"
#include "../Privacy/PrivacyGuiTest.h"

#include "core/Common/LangText.h"
#include "gui/Common/ScanHub.h"
#include "core/Privacy/CriteriaFile.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/FileWalker.h"
#include "core/Privacy/ScanThread.h"
#include "gui/Privacy/CriteriaPage.h"
#include "gui/Privacy/ResultsPage.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Privacy/IdEditor.h"
#include "GuiTestSupport.h"
#include "gui/Shell/AboutWindow.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/MessageWindows.h"
#include "core/Shell/Settings.h"
#include "gui/Shell/Statistics.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "platform/KeyStore.h"

#include <QFile>
#include <QGuiApplication>
#include <QApplication>
#include <QLabel>
#include <QWindow>
#include <QLocale>
#include <QScreen>
#include <QSizeGrip>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace qv;

namespace {

// The existence of this key is what switches the home page to the status-only panel. The tests
// create it without any value.
const QString kOstrelaKey = QStringLiteral("SOFTWARE\\Tarrowind\\Ostrela");

// The KeyStore calls take one full path, while the Reg functions used further down take the root
// and the key separately. Both reach the same settings.
QString Settings()
{
    return RegFullKeyPath(HKEY_CURRENT_USER, SettingsKeyPath());
}

// As in Store, a failed ASSERT ends only this helper and the test goes on. The failure is still
// reported.
void CreateKey(const QString &key)
{
    ASSERT_TRUE(KeyStore::CreateKey(RegFullKeyPath(HKEY_CURRENT_USER, key)));
}

// The value keeps the kind it was given, which lets a test store a text or bytes where the program
// expects a number or a date.
void Store(const QString &name, const RegValue &value)
{
    ASSERT_TRUE(KeyStore::WriteValue(Settings(), name, value));
}

// Noon is half a day from either midnight, so a small rounding in the conversion cannot shift the
// shown date to a neighbouring day.
RegValue DateValue(int y, int m, int d)
{
    return RegValue::Binary(DateTime::FromQDateTime(QDateTime(QDate(y, m, d), QTime(12, 0))).ToBytes());
}

// Takes the raw day count and so reaches values no calendar date is needed for, such as 0,
// negative numbers or a fraction. Day 0 is 1899-12-30, so 0.25 is six o'clock in the morning of
// that day.
RegValue DaysValue(double days)
{
    return RegValue::Binary(DateTime{days}.ToBytes());
}

// Expected dates are formatted with the system's locale like the shown ones, so the tests hold on
// a machine with another date format.
QString ShortDate(const QDate &date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

// The child of parent that is seen at the point (in parent's coordinates).
QWidget *FrontChild(QWidget *parent, const QPoint &point)
{
    // childAt gives the innermost visible widget, for instance a label on a page. The loop climbs
    // from there to the direct child of parent, and the result is null when nothing lies at the
    // point.
    QWidget *w = parent->childAt(point);
    while (w && w->parentWidget() != parent)
        w = w->parentWidget();
    return w;
}

// Both pages cover the same rectangle from (14, 76) with 740 by 430 pixels, so its middle at (384,
// 291) belongs to whichever is in front.
QWidget *FrontPage(TMainWindow &window)
{
    return FrontChild(&window, QPoint(14 + 370, 76 + 215));
}

// The two status panels share the rectangle from (4, 220), so the point (104, 320) lies in both.
// The home page is asked rather than the window, so the answer holds even while the hub covers or
// replaces the home page.
QWidget *FrontStatus(TMainWindow &window)
{
    return FrontChild(window.pnlHome, QPoint(4 + 100, 220 + 100));
}

void Click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Every test starts from an empty settings store of its own.
class MainWindowTest : public qvtest::ProgramFolderFixture {
protected:
    // The configuration folder is redirected before anything else reads the settings. The data
    // folder is changed before the criteria are forgotten, so the next use of the list loads from
    // the new, empty folder and not from an earlier test's.
    void SetUp() override
    {
        ASSERT_TRUE(FConfig.isValid());
        FConfigGuard = std::make_unique<qvtest::EnvGuard>("XDG_CONFIG_HOME", FConfig.path().toUtf8());
        // No criteria saved yet.
        FSavedDataFolder = UserDataFolder();
        SetUserDataFolder(FConfig.path() + QStringLiteral("/data"));
        ForgetCriteriaList();
        qvtest::ProgramFolderFixture::SetUp();
    }
    // Undoes SetUp from the inside out. The window goes first, while its folders and settings
    // still exist, and the environment is restored last, so nothing closing down can reach the
    // user's own settings.
    void TearDown() override
    {
        FWindow.reset(); // the hub and its pages go with their host
        qvtest::ProgramFolderFixture::TearDown();
        ForgetCriteriaList();
        SetUserDataFolder(FSavedDataFolder);
        FConfigGuard.reset();
    }
    // The window is built at the first call, not in SetUp, because its constructor reads the
    // language file and the settings. A test must therefore write both before it first calls this
    // or ShownWindow.
    TMainWindow &Window()
    {
        if (!FWindow)
            FWindow = std::make_unique<TMainWindow>(Folder());
        return *FWindow;
    }
    TMainWindow &ShownWindow()
    {
        TMainWindow &window = Window();
        window.show();
        // An EXPECT, since ASSERT cannot be used in a function that returns a value. The window is
        // returned even when it was not exposed in time.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window;
    }
    // Stands for ending the program: the next Window() call builds a new window from what is
    // stored by then. References to the old window dangle after this call and must not be used.
    void NewStart() { FWindow.reset(); }

    // Exists from before the window is built until after the test, so an address opened at any
    // moment in between is collected.
    qvtest::OpenedAddresses FOpened;

private:
    QTemporaryDir FConfig;
    std::unique_ptr<qvtest::EnvGuard> FConfigGuard;
    QString FSavedDataFolder;
    std::unique_ptr<TMainWindow> FWindow;
};

} // namespace

// --- start-up ------------------------------------------------------------------------------

struct LanguageCase {
    const char *name;
    std::optional<RegValue> stored; // Language before the start
    int number;                     // the language number chosen
    // Equal to the stored value whenever there was one, including its kind. Only the absent case
    // expects something newly written.
    RegValue after;                 // Language after the start
    // The default text is "About" and the one in the English file is "About (en)", so the hint
    // tells whether the file was read or the built-in text used.
    const char *aboutHint;          // btnAbout's hint
};

class MainWindowLanguage : public MainWindowTest, public testing::WithParamInterface<LanguageCase> {};

// Constructing the window is the whole start. Afterwards the value is read back from the store
// rather than from the window, which shows whether the start wrote, replaced or left it.
TEST_P(MainWindowLanguage, ComesFromTheSettingsAndIsWrittenOnlyWhenMissing)
{
    // Every language file the numbers could choose, each with a hint of its own.
    qvtest::WriteFile(Folder() + QStringLiteral("/English.ini"), "[About]\nAbout=About (en)\n");
    qvtest::WriteFile(Folder() + QStringLiteral("/Danish.ini"), "[About]\nAbout=Om\n");
    qvtest::WriteFile(Folder() + QStringLiteral("/Czech.ini"), "[About]\nAbout=O programu\n");
    if (GetParam().stored)
        Store(QStringLiteral("Language"), *GetParam().stored);
    TMainWindow &window = Window();
    EXPECT_EQ(window.LanguageNumber(), GetParam().number);
    const std::optional<RegValue> after = KeyStore::ReadValue(Settings(), QStringLiteral("Language"));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, GetParam().after);
    EXPECT_EQ(window.btnAbout->toolTip(), QString::fromUtf8(GetParam().aboutHint));
    // The title is never translated: a second start finds the window by it.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvane"));
}

// Number 1 picks the English file, 7 the Danish and 15 the Czech one. 0, 16 and -1 lie outside the
// range with files, yet they remain the chosen number and are not corrected. 0xFFFFFFFF is the
// stored form of -1, since the unsigned value is read as a signed one.
INSTANTIATE_TEST_SUITE_P(
    Values, MainWindowLanguage,
    testing::Values(LanguageCase{"Absent", std::nullopt, 1, RegValue::DWord(1), "About (en)"},
                    LanguageCase{"Seven", RegValue::DWord(7), 7, RegValue::DWord(7), "Om"},
                    LanguageCase{"Fifteen", RegValue::DWord(15), 15, RegValue::DWord(15), "O programu"},
                    // Numbers without a file give English defaults and stay as they are.
                    LanguageCase{"Zero", RegValue::DWord(0), 0, RegValue::DWord(0), "About"},
                    LanguageCase{"Sixteen", RegValue::DWord(16), 16, RegValue::DWord(16), "About"},
                    LanguageCase{"Negative", RegValue::DWord(0xFFFFFFFF), -1, RegValue::DWord(0xFFFFFFFF),
                                 "About"},
                    // A value of another kind reads as 0 and is not replaced.
                    LanguageCase{"String", RegValue::String(QStringLiteral("7")), 0,
                                 RegValue::String(QStringLiteral("7")), "About"}),
    [](const auto &info) { return std::string(info.param.name); });

// The three hints come from two sections: the About picture takes its text from [About], the other
// two take theirs from [Buttons].
TEST_F(MainWindowTest, TitleHintsComeFromTheLanguageFile)
{
    qvtest::WriteFile(Folder() + QStringLiteral("/English.ini"),
                      "[About]\nAbout=Info\n[Buttons]\nMinimize=Shrink\nClose=Quit\n");
    TMainWindow &window = Window();
    EXPECT_EQ(window.btnAbout->toolTip(), QStringLiteral("Info"));
    EXPECT_EQ(window.btnMinimize->toolTip(), QStringLiteral("Shrink"));
    EXPECT_EQ(window.btnClose->toolTip(), QStringLiteral("Quit"));
}

TEST_F(MainWindowTest, WithoutLanguageFileTheHintsAreEnglish)
{
    TMainWindow &window = Window();
    EXPECT_EQ(window.btnSettings->toolTip(), QStringLiteral("Settings"));
    EXPECT_EQ(window.btnAbout->toolTip(), QStringLiteral("About"));
    EXPECT_EQ(window.btnMinimize->toolTip(), QStringLiteral("Minimize"));
    EXPECT_EQ(window.btnClose->toolTip(), QStringLiteral("Close"));
    for (QLabel *button : {window.btnSettings, window.btnAbout, window.btnMinimize, window.btnMaximize, window.btnClose})
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}

// Construction alone registers the window, without showing it. Both accessors must be null again
// once it is destroyed, or a later dialog would be placed over a window that no longer exists.
TEST_F(MainWindowTest, IsTheApplicationsBorderlessMainWindow)
{
    TMainWindow &window = Window();
    EXPECT_EQ(MainWindow(), &window);
    EXPECT_EQ(ApplicationMainWindow(), &window);
    EXPECT_EQ(window.size(), QSize(765, 534));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    // Identical rectangles are intended: the pages lie on top of each other, as do the two status
    // panels, and one of each pair is brought to the front. FrontPage and FrontStatus depend on
    // these numbers.
    EXPECT_EQ(window.pnlHome->geometry(), QRect(14, 76, 740, 430));
    EXPECT_EQ(window.pnlHub->geometry(), QRect(14, 76, 740, 430));
    EXPECT_EQ(window.pnlStatusAndOffer->geometry(), QRect(4, 220, 732, 200));
    EXPECT_EQ(window.pnlStatusOnly->geometry(), QRect(4, 220, 732, 200));
    EXPECT_EQ(ProgramFolder(), QDir::cleanPath(Folder()));
    // Destroys the window, so from here on only the accessors are asked and the reference is left
    // alone.
    NewStart();
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_EQ(ApplicationMainWindow(), nullptr);
}

// The move to (0, 0) before the first showing must be overridden, while the move to (10, 20)
// before the second must stand. Two pixels of tolerance allow one of rounding in each direction
// when halving odd sizes.
TEST_F(MainWindowTest, FirstShowingCentresTheWindowOnTheScreen)
{
    TMainWindow &window = Window();
    window.move(0, 0);
    window.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((window.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    // Later showings leave the window where the user put it.
    window.hide();
    window.move(10, 20);
    window.show();
    EXPECT_EQ(window.pos(), QPoint(10, 20));
}

// --- the status area -----------------------------------------------------------------------

struct StatusCase {
    const char *name;
    const char *key; // a key created under HKEY_CURRENT_USER, or null
    // The two dates feed different labels: idScanDate goes to lblLastScanDate on the offer panel,
    // despite that label's name, and lastScanDate goes to lblStatusOnlyScanDate. DateWithoutCount
    // shows it: with only the ID date stored, the first label has that date and the second says
    // "None".
    std::optional<RegValue> lastScanDate, idScanDate, idScanFound;
    bool statusOnly;                 // pnlStatusOnly in front, else pnlStatusAndOffer
    // Expected for both panels in each case, also for the one behind. With the status-only panel
    // in front the offer panel keeps "None" and "0", whatever scan is stored.
    const char *shownScanDate;       // lblLastScanDate: "today", "None" or an ISO date
    const char *shownItemsFound;     // lblItemsFound
    const char *shownStatusOnlyDate; // lblStatusOnlyScanDate: "today", "None" or an ISO date
};

class StatusArea : public MainWindowTest, public testing::WithParamInterface<StatusCase> {};

// The key and the values are stored before the window is built, because the status-only date is
// read only once per start.
TEST_P(StatusArea, ShowsTheStoredScan)
{
    const StatusCase &c = GetParam();
    if (c.key)
        CreateKey(QString::fromLatin1(c.key));
    if (c.lastScanDate)
        Store(QStringLiteral("LastScanDate"), *c.lastScanDate);
    if (c.idScanDate)
        Store(QStringLiteral("IDScanDate"), *c.idScanDate);
    if (c.idScanFound)
        Store(QStringLiteral("IDScanFound"), *c.idScanFound);

    // The date is taken before and after the window is shown, so a test that runs across midnight
    // accepts either day as today.
    const QDate before = QDate::currentDate();
    TMainWindow &window = ShownWindow();
    const QDate after = QDate::currentDate();

    auto expectDate = [&](QLabel *label, const char *expected) {
        const QString text = label->text();
        if (qstrcmp(expected, "today") == 0)
            EXPECT_TRUE(text == ShortDate(before) || text == ShortDate(after)) << text.toStdString();
        else if (qstrcmp(expected, "None") == 0)
            EXPECT_EQ(text, QStringLiteral("None"));
        else
            EXPECT_EQ(text, ShortDate(QDate::fromString(QString::fromLatin1(expected), Qt::ISODate)));
        // An invalid date formats as an empty text. Without this line a mistyped date in the table
        // would match a label that shows nothing.
        EXPECT_FALSE(text.isEmpty());
    };
    EXPECT_EQ(FrontPage(window), window.pnlHome);
    EXPECT_EQ(FrontStatus(window), c.statusOnly ? window.pnlStatusOnly : window.pnlStatusAndOffer);
    expectDate(window.lblLastScanDate, c.shownScanDate);
    EXPECT_EQ(window.lblItemsFound->text(), QString::fromLatin1(c.shownItemsFound));
    expectDate(window.lblStatusOnlyScanDate, c.shownStatusOnlyDate);
}

namespace {
// The same path as kOstrelaKey, as plain characters because StatusCase::key is a pointer that may
// be null.
const char *kOstrela = "SOFTWARE\\Tarrowind\\Ostrela";
const auto kNo = std::nullopt;
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Values, StatusArea,
    testing::Values(
        // Without any scan so far: no date (reading the missing value would give today's) and 0.
        StatusCase{"NoScanYet", nullptr, kNo, kNo, kNo, false, "None", "0", "None"},
        StatusCase{"AfterAScan", nullptr, DateValue(2023, 3, 4), DateValue(2023, 3, 4), RegValue::DWord(5),
                   false, "2023-03-04", "5", "2023-03-04"},
        StatusCase{"ScanWithoutDate", nullptr, kNo, kNo, RegValue::DWord(12), false, "None", "12", "None"},
        StatusCase{"DateWithoutCount", nullptr, kNo, DateValue(2021, 12, 31), kNo, false, "2021-12-31", "0",
                   "None"},
        // Values of the wrong kind read as their fallbacks.
        StatusCase{"WrongKinds", nullptr, kNo, RegValue::Binary("\x01\x02\x03\x04"),
                   RegValue::String(QStringLiteral("7")), false, "today", "0", "None"},
        // A stored value that is no date at all shows as no scan rather than as nothing.
        StatusCase{"NotANumber", nullptr, kNo, RegValue::Binary(QByteArray::fromHex("000000000000f87f")),
                   RegValue::DWord(1), false, "None", "1", "None"},
        // With the Ostrela product: the status panel with the date of the last scan at start.
        StatusCase{"OstrelaAfterAScan", kOstrela, DateValue(2022, 1, 2), DateValue(2023, 3, 4),
                   RegValue::DWord(5), true, "None", "0", "2022-01-02"},
        StatusCase{"OstrelaNoScanYet", kOstrela, kNo, kNo, kNo, true, "None", "0", "None"},
        StatusCase{"OstrelaDateZero", kOstrela, DaysValue(0), kNo, kNo, true, "None", "0", "None"},
        StatusCase{"OstrelaDateNegative", kOstrela, DaysValue(-3.5), kNo, kNo, true, "None", "0", "None"},
        StatusCase{"OstrelaDateSmallestPositive", kOstrela, DaysValue(0.25), kNo, kNo, true, "None", "0",
                   "1899-12-30"},
        // A LastScanDate of the wrong size reads as now, which is greater than 0.
        StatusCase{"OstrelaDateWrongSize", kOstrela, RegValue::Binary("\x01\x02\x03\x04"), kNo, kNo, true,
                   "None", "0", "today"},
        // The key counts when it exists, also through a key below it; its parent alone does not.
        StatusCase{"OstrelaSubKey", "SOFTWARE\\Tarrowind\\Ostrela\\Options", kNo, kNo, kNo, true, "None", "0",
                   "None"},
        StatusCase{"OnlyTheMakersKey", "SOFTWARE\\Tarrowind", kNo, DateValue(2023, 3, 4), RegValue::DWord(2),
                   false, "2023-03-04", "2", "None"},
        StatusCase{"OtherCase", "software\\TARROWIND\\ostrela", kNo, kNo, kNo, true, "None", "0", "None"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, StatusPanelsHoldTheirTextsWithoutClipping)
{
    TMainWindow &window = ShownWindow();
    QStringList panel2, panel1b;
    for (QLabel *label : window.pnlStatusAndOffer->findChildren<QLabel *>())
        panel2 << label->text();
    for (QLabel *label : window.pnlStatusOnly->findChildren<QLabel *>())
        panel1b << label->text();
    for (const char *text :
         {"Computer Status", "Quorvane", "Last scan date:", "Items found:", "Run new ID scan",
          "Additional solution to keep your computer clean and optimized", "Ostrela", "Learn more"})
        EXPECT_TRUE(panel2.contains(QString::fromLatin1(text))) << text;
    for (const char *text : {"Status", "Last Scan Date:"})
        EXPECT_TRUE(panel1b.contains(QString::fromLatin1(text))) << text;
    // No text is cut: every label is as large as its text needs.
    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue;
        const QSize need = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width()))
                                             : label->sizeHint();
        EXPECT_LE(need.width(), label->width()) << label->text().toStdString();
        EXPECT_LE(need.height(), label->height()) << label->text().toStdString();
    }
}

// Starts with an older scan so that a label left unrefreshed would show 2020 and 1 instead of 2024
// and 42. The home page is called by name, which works only while ShowHomePage can be invoked
// through the meta-object without arguments; a renamed or plain method would still compile and
// fail here.
TEST_F(MainWindowTest, ReturningHomeAfterAScanShowsThatScan)
{
    Store(QStringLiteral("IDScanDate"), DateValue(2020, 6, 7));
    Store(QStringLiteral("IDScanFound"), RegValue::DWord(1));
    TMainWindow &window = ShownWindow();
    window.pnlHub->raise();
    // What the results page stores when a scan ends.
    RegWriteDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), QStringLiteral("LastScanDate"),
                     DateTime::FromQDateTime(QDateTime(QDate(2024, 5, 6), QTime(9, 30))));
    RegWriteDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), QStringLiteral("IDScanDate"),
                     DateTime::FromQDateTime(QDateTime(QDate(2024, 5, 6), QTime(9, 30))));
    RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QStringLiteral("IDScanFound"), 42);
    // The results page goes home by name, through the application's main window.
    ASSERT_TRUE(QMetaObject::invokeMethod(ApplicationMainWindow(), "ShowHomePage"));
    EXPECT_EQ(FrontPage(window), window.pnlHome);
    EXPECT_EQ(FrontStatus(window), window.pnlStatusAndOffer);
    EXPECT_EQ(window.lblLastScanDate->text(), ShortDate(QDate(2024, 5, 6)));
    EXPECT_EQ(window.lblItemsFound->text(), QStringLiteral("42"));
    // Set once per start: the status-only panel keeps the date it had.
    EXPECT_EQ(window.lblStatusOnlyScanDate->text(), QStringLiteral("None"));
}

// Going home, hiding and showing again are the ways in which the window might read the date anew,
// and none of them may. After NewStart the stored 2024 date must appear.
TEST_F(MainWindowTest, LastScanDateOfTheStatusPanelChangesOnlyAtTheNextStart)
{
    CreateKey(kOstrelaKey);
    Store(QStringLiteral("LastScanDate"), DateValue(2022, 1, 2));
    TMainWindow &window = ShownWindow();
    Store(QStringLiteral("LastScanDate"), DateValue(2024, 5, 6));
    window.ShowHomePage();
    window.hide();
    window.show();
    EXPECT_EQ(FrontStatus(window), window.pnlStatusOnly);
    EXPECT_EQ(window.lblStatusOnlyScanDate->text(), ShortDate(QDate(2022, 1, 2)));
    NewStart();
    EXPECT_EQ(ShownWindow().lblStatusOnlyScanDate->text(), ShortDate(QDate(2024, 5, 6)));
}

// Under the last scan, a line says when it had to read every file without the scan index.
TEST_F(MainWindowTest, TheStatusSaysWhenTheLastScanRanWithoutTheIndex)
{
    struct Case {
        const char *name;
        bool scanned; // IDScanDate stored
        std::optional<RegValue> without;
        const char *shown; // empty: the line is hidden
    };
    const std::vector<Case> cases = {
        {"with the index", true, RegValue::DWord(0), ""},
        {"before the value was kept", true, std::nullopt, ""},
        {"another scan held it", true, RegValue::DWord(1),
         "That scan read every file: another scan was using the scan index."},
        {"it could not be used", true, RegValue::DWord(2),
         "That scan read every file: the scan index could not be used."},
        {"an unknown value", true, RegValue::DWord(9), ""},
        {"a value of another kind", true, RegValue::String(QStringLiteral("1")), ""},
        {"no scan yet", false, RegValue::DWord(1), ""},
    };
    TMainWindow &window = ShownWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(!QFile::exists(KeyStore::FilePath()) || QFile::remove(KeyStore::FilePath()));
        if (c.scanned)
            Store(QStringLiteral("IDScanDate"), DateValue(2026, 12, 31));
        if (c.without)
            Store(QString::fromLatin1(kScanWithoutIndexValue), *c.without);
        window.ShowHomePage();
        EXPECT_EQ(window.lblScanWithoutIndex->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(window.lblScanWithoutIndex->isVisible(), *c.shown != '\0');
        if (*c.shown) {
            // It fits its place under "Run new ID scan", above the panel's foot, at the page's font.
            const QLabel *line = window.lblScanWithoutIndex;
            EXPECT_LE(line->heightForWidth(line->width()), line->height());
            EXPECT_GE(line->y(), window.lblRunScan->geometry().bottom());
            EXPECT_LE(line->geometry().bottom(), window.pnlStatusAndOffer->height());
        }
    }
}

// RefreshStatus may change the labels and the order of the two status panels but not the page the
// user is on, so the hub stays in front until ShowHomePage is called.
TEST_F(MainWindowTest, RefreshStatusLeavesThePageInFront)
{
    TMainWindow &window = ShownWindow();
    window.SetActivePage(window.pnlHub);
    Store(QStringLiteral("IDScanFound"), RegValue::DWord(3));
    window.RefreshStatus();
    EXPECT_EQ(FrontPage(window), window.pnlHub);
    EXPECT_EQ(window.lblItemsFound->text(), QStringLiteral("3"));
    // The Ostrela product installed meanwhile: the status-only panel comes to the front.
    CreateKey(kOstrelaKey);
    window.RefreshStatus();
    EXPECT_EQ(FrontStatus(window), window.pnlStatusOnly);
    // And removed again (with everything else of the store).
    ASSERT_TRUE(QFile::remove(KeyStore::FilePath()));
    // The removed file held the count along with the key. Storing a new count starts a new store
    // without the key, and the refresh has to look at it again rather than remember that the key
    // was there.
    Store(QStringLiteral("IDScanFound"), RegValue::DWord(4));
    window.RefreshStatus();
    EXPECT_EQ(FrontStatus(window), window.pnlStatusAndOffer);
    EXPECT_EQ(window.lblItemsFound->text(), QStringLiteral("4"));
    window.ShowHomePage();
    EXPECT_EQ(FrontPage(window), window.pnlHome);
}

// --- navigation ----------------------------------------------------------------------------

struct EntryCase {
    const char *name;
    // A pointer to member, applied to each test's own window, so both ways into the hub run
    // through the same checks.
    QLabel *TMainWindow::*label;
};

class HubEntry : public MainWindowTest, public testing::WithParamInterface<EntryCase> {};

// The criteria list is empty, so entering the page opens a modal editor from within the click. An
// answer must be queued before each click, or the click would not return.
TEST_P(HubEntry, ShowsTheCriteriaPageOfTheHubInPnlHub)
{
    TMainWindow &window = ShownWindow();
    QLabel *entry = window.*(GetParam().label);
    EXPECT_EQ(entry->cursor().shape(), Qt::PointingHandCursor);
    // Without criteria the criteria page asks for one at once; the test declines each time.
    qvtest::ModalAnswerer answers;
    QStringList asked;
    // The class name is noted before the dialog is closed, so the test can check which dialog
    // asked and how often.
    auto decline = [&](QWidget *w) {
        asked << QString::fromLatin1(w->metaObject()->className());
        qobject_cast<TFormParent *>(w)->CloseModal(mrCancel);
    };
    answers.Then(decline);
    Click(entry);
    EXPECT_EQ(asked, QStringList{QStringLiteral("qv::TfrmIDEditor")});
    TfrmMain *hub = frmMain();
    ASSERT_NE(hub, nullptr);
    // The hub is no window of its own here: it is a child of pnlHub and fills it completely.
    EXPECT_EQ(hub->parentWidget(), window.pnlHub);
    EXPECT_EQ(hub->geometry(), window.pnlHub->rect());
    EXPECT_EQ(FrontPage(window), window.pnlHub);
    EXPECT_EQ(hub->ActivePanel(), hub->pnlPrivacyStartScan);

    // Home again, and in once more: the same hub, on the criteria page again.
    window.ShowHomePage();
    EXPECT_EQ(FrontPage(window), window.pnlHome);
    // Leaves the hub on another panel on purpose. The second entry must then bring the criteria
    // page back and not merely show the hub as it was left.
    hub->SetActivePanel(hub->pnlPrivacyScan);
    answers.Then(decline);
    Click(entry);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(answers.Unexpected.isEmpty());
    // The same pointer means the hub is reused, along with its state, and not built again at each
    // entry.
    EXPECT_EQ(frmMain(), hub);
    EXPECT_EQ(FrontPage(window), window.pnlHub);
    EXPECT_EQ(hub->ActivePanel(), hub->pnlPrivacyStartScan);
}

INSTANTIATE_TEST_SUITE_P(Entries, HubEntry,
                         testing::Values(EntryCase{"IDScanButton", &TMainWindow::lblIDScan},
                                         EntryCase{"RunNewIDScan", &TMainWindow::lblRunScan}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every page of the hub has a way back to the page it came from: its Close button, Escape and
// Backspace alike.
enum class BackFrom { CriteriaPage, StartView };
enum class BackBy { CloseButton, Escape, Backspace };
enum class BackTo { Home, StartView };

struct WayBackCase {
    const char *name;
    bool secureStorage;
    BackFrom from;
    BackBy by;
    BackTo to;
};
void PrintTo(const WayBackCase &c, std::ostream *os) { *os << c.name; }

class WayBack : public MainWindowTest, public testing::WithParamInterface<WayBackCase> {
protected:
    void TearDown() override
    {
        RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QStringLiteral("SecureStorage"), 0);
        MainWindowTest::TearDown();
    }
};

TEST_P(WayBack, LeadsToThePageTheUserCameFrom)
{
    const WayBackCase &c = GetParam();
    RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QStringLiteral("SecureStorage"), c.secureStorage ? 1 : 0);
    TMainWindow &window = ShownWindow();
    // Escape and Backspace reach the page only in the active window.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Without criteria the criteria page asks for one at once; the test declines.
    qvtest::ModalAnswerer answers;
    auto decline = [](QWidget *w) { qobject_cast<TFormParent *>(w)->CloseModal(mrCancel); };
    answers.Then(decline);
    Click(window.lblIDScan);
    TfrmMain *hub = frmMain();
    ASSERT_NE(hub, nullptr);
    if (c.secureStorage) {
        ASSERT_EQ(hub->ActivePanel(), hub->pnlMain);
        if (c.from == BackFrom::CriteriaPage)
            Click(hub->btnIDScan);
    }
    ASSERT_EQ(hub->ActivePanel(), c.from == BackFrom::CriteriaPage ? hub->pnlPrivacyStartScan : hub->pnlMain);
    EXPECT_EQ(answers.Seen, c.from == BackFrom::CriteriaPage ? 1 : 0);
    // A window manager gives the focus back to the main window when the dialog goes; the
    // offscreen platform keeps the hidden dialog as the active window.
    QApplication::setActiveWindow(&window);

    switch (c.by) {
    case BackBy::CloseButton:
        Click(c.from == BackFrom::CriteriaPage ? static_cast<QWidget *>(frmStartScan()->btnClose)
                                               : static_cast<QWidget *>(hub->btnClose));
        break;
    case BackBy::Escape:
    case BackBy::Backspace:
        QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window,
                        c.by == BackBy::Escape ? Qt::Key_Escape : Qt::Key_Backspace);
        break;
    }
    if (c.to == BackTo::Home) {
        EXPECT_EQ(FrontPage(window), window.pnlHome);
    } else {
        EXPECT_EQ(FrontPage(window), window.pnlHub);
        EXPECT_EQ(hub->ActivePanel(), hub->pnlMain);
    }
    EXPECT_TRUE(answers.Unexpected.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, WayBack,
    testing::Values(
        WayBackCase{"CriteriaCloseGoesHome", false, BackFrom::CriteriaPage, BackBy::CloseButton, BackTo::Home},
        WayBackCase{"CriteriaEscapeGoesHome", false, BackFrom::CriteriaPage, BackBy::Escape, BackTo::Home},
        WayBackCase{"CriteriaBackspaceGoesHome", false, BackFrom::CriteriaPage, BackBy::Backspace, BackTo::Home},
        WayBackCase{"CriteriaCloseGoesToTheTiles", true, BackFrom::CriteriaPage, BackBy::CloseButton,
                    BackTo::StartView},
        WayBackCase{"CriteriaEscapeGoesToTheTiles", true, BackFrom::CriteriaPage, BackBy::Escape,
                    BackTo::StartView},
        WayBackCase{"TilesCloseGoesHome", true, BackFrom::StartView, BackBy::CloseButton, BackTo::Home},
        WayBackCase{"TilesEscapeGoesHome", true, BackFrom::StartView, BackBy::Escape, BackTo::Home}),
    [](const auto &info) { return std::string(info.param.name); });

// The check marks set on the criteria page are kept when the page is left by Close.
TEST_F(MainWindowTest, LeavingTheCriteriaPageKeepsItsCheckMarks)
{
    ASSERT_TRUE(AddCriterion(qvtest::NewCriterion(ptCreditCard, "1234")));
    TMainWindow &window = ShownWindow();
    Click(window.lblIDScan);
    TfrmStartScan *page = frmStartScan();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->lvCriterias->topLevelItemCount(), 1);
    page->lvCriterias->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    Click(page->btnClose);
    EXPECT_EQ(FrontPage(window), window.pnlHome);
    ForgetCriteriaList();
    ASSERT_EQ(GetCriteriaList().size(), 1u);
    EXPECT_FALSE(GetCriteriaList().front()->Enabled);
}

// The title strip's close button (and a close asked for by the window manager) asks before scan
// results are lost, as the results page's Close does; the uninstall message closes at once.
TEST_F(MainWindowTest, ClosingTheWindowOverScanResultsAsksFirst)
{
    RegisterFormatHandlers();
    QTemporaryDir files;
    qvtest::WriteFile(files.path() + "/a.txt", "card 4111 1111 1111 1234\r\n");
    ASSERT_TRUE(AddCriterion(qvtest::NewCriterion(ptCreditCard, "1234")));
    TMainWindow &window = ShownWindow();
    Click(window.lblIDScan);
    TfrmStartScan *criteria = frmStartScan();
    ASSERT_NE(criteria, nullptr);
    criteria->ScanOptions.Roots = QList<TScanRoot>{{files.path(), true}};
    criteria->btnScanClick();
    ASSERT_TRUE(qvtest::WaitFor([] { return !ScanRunning(); }, 60000));
    TfrmScanAndResult *results = frmScanAndResult();
    ASSERT_TRUE(qvtest::WaitFor([&] { return results->RowCount() == 1 && !results->btnClose->isHidden(); }));

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QString question = QStringLiteral(
        "Scan results are not saved when you exit this screen.  Are you sure you wish to exit?");
    qvtest::ModalAnswerer answers;
    answers.Message(false);
    Click(window.btnClose);
    EXPECT_TRUE(window.isVisible()) << "the user said no";
    // Escape on the results page asks what Close asks. (The window manager's close, which comes
    // through the window system, is driven under openbox in WindowManagerPlacement_test.)
    QApplication::setActiveWindow(&window); // as after the question above, see WayBack
    answers.Message(false);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(FrontPage(window), window.pnlHub);
    EXPECT_EQ(frmMain()->ActivePanel(), frmMain()->pnlPrivacyScan);
    EXPECT_EQ(answers.Texts, (QStringList{question, question}));
    // A close from the program itself (the uninstall message) asks nothing.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(answers.Seen, 2);
    window.show();
    answers.Message(true);
    Click(window.btnClose);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(answers.Seen, 3);
}

// What "quorvane --results" opens (the scheduled scan's notification starts it): the results
// page of a scan with the saved, enabled criteria over the default folders; nothing new while
// the results list holds rows; the criteria page when no criterion is enabled.
TEST_F(MainWindowTest, TheSavedScanResultsOpenOnTheResultsPage)
{
    RegisterFormatHandlers();
    QTemporaryDir home;
    const qvtest::EnvGuard homeGuard("HOME", home.path().toUtf8());
    const qvtest::EnvGuard dataGuard("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qvtest::WriteFile(home.path() + "/Documents/a.txt", "card 4111 1111 1111 1234\r\n");
    qvtest::WriteFile(home.path() + "/Documents/b.txt", "card 4111 1111 1111 9999\r\n");
    ASSERT_TRUE(AddCriterion(qvtest::NewCriterion(ptCreditCard, "1234")));
    ASSERT_TRUE(AddCriterion(qvtest::NewCriterion(ptCreditCard, "9999", {}, false)));
    TMainWindow &window = ShownWindow();
    window.ShowSavedScanResults();
    EXPECT_EQ(FrontPage(window), window.pnlHub);
    ASSERT_NE(frmMain(), nullptr);
    EXPECT_EQ(frmMain()->ActivePanel(), frmMain()->pnlPrivacyScan);
    ASSERT_TRUE(qvtest::WaitFor([] { return !ScanRunning(); }, 60000));
    WaitForScanThreadEnd();
    TfrmScanAndResult *results = frmScanAndResult();
    ASSERT_TRUE(qvtest::WaitFor([&] { return results->RowCount() == 1 && !results->btnClose->isHidden(); }));
    EXPECT_EQ(results->lvList->topLevelItem(0)->text(3), home.path() + "/Documents/a.txt");

    // Rows the user has not dealt with stay as they are.
    qvtest::WriteFile(home.path() + "/Documents/c.txt", "card 4111 1111 1111 1234\r\n");
    window.ShowSavedScanResults();
    EXPECT_FALSE(ScanRunning());
    EXPECT_EQ(results->RowCount(), 1);

    // Without an enabled criterion: the criteria page, and no scan.
    results->RemoveResultRows(home.path() + "/Documents/a.txt", std::nullopt, false);
    ASSERT_TRUE(CanLeaveScanResults());
    GetCriteriaList().front()->Enabled = false;
    ASSERT_TRUE(SaveCriteria());
    window.ShowSavedScanResults();
    EXPECT_FALSE(ScanRunning());
    EXPECT_EQ(frmMain()->ActivePanel(), frmMain()->pnlPrivacyStartScan);
}

// The window grows from its designed size (never below it): the title buttons keep to the right
// edge, the results list takes the room and the page's buttons keep to its edges; the middle
// title button and a double click on the strip maximise and restore.
TEST_F(MainWindowTest, TheWindowGrowsAndTheResultsListWithIt)
{
    RegisterFormatHandlers();
    QTemporaryDir files;
    qvtest::WriteFile(files.path() + "/a.txt", "card 4111 1111 1111 1234\r\n");
    ASSERT_TRUE(AddCriterion(qvtest::NewCriterion(ptCreditCard, "1234")));
    TMainWindow &window = ShownWindow();
    EXPECT_EQ(window.minimumSize(), QSize(765, 534));
    EXPECT_NE(window.maximumSize(), window.minimumSize());
    Click(window.lblIDScan);
    TfrmStartScan *criteria = frmStartScan();
    ASSERT_NE(criteria, nullptr);
    criteria->ScanOptions.Roots = QList<TScanRoot>{{files.path(), true}};
    criteria->btnScanClick();
    ASSERT_TRUE(qvtest::WaitFor([] { return !ScanRunning(); }, 60000));
    TfrmScanAndResult *results = frmScanAndResult();
    ASSERT_TRUE(qvtest::WaitFor([&] { return results->RowCount() == 1 && !results->btnClose->isHidden(); }));
    const QRect list = results->lvList->geometry();
    const QPoint shred = results->btnDelete->pos(), close = results->btnClose->pos();
    const int closeButtonFromRight = window.width() - window.btnClose->x();

    window.resize(1100, 700);
    ASSERT_TRUE(qvtest::WaitFor([&] { return window.size() == QSize(1100, 700); }));
    EXPECT_EQ(window.width() - window.btnClose->x(), closeButtonFromRight);
    EXPECT_EQ(window.pnlHub->size(), QSize(740 + 335, 430 + 166));
    EXPECT_EQ(results->lvList->geometry(), list.adjusted(0, 0, 335, 166));
    EXPECT_EQ(results->btnDelete->pos(), shred + QPoint(335, 166));
    EXPECT_EQ(results->btnClose->pos(), close + QPoint(0, 166));
    EXPECT_TRUE(window.rect().contains(window.grpSize->geometry()));

    window.resize(300, 200); // below the designed size: held there
    ASSERT_TRUE(qvtest::WaitFor([&] { return window.size() == QSize(765, 534); }));
    EXPECT_EQ(results->lvList->geometry(), list);

    EXPECT_EQ(window.btnMaximize->toolTip(), QStringLiteral("Maximize"));
    Click(window.btnMaximize);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window.btnMaximize->toolTip(), QStringLiteral("Restore"));
    QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window.btnMaximize->toolTip(), QStringLiteral("Maximize"));
}

// --- the keyboard --------------------------------------------------------------------------

// One round of Tab from the window's focus: the widgets that took the focus, in order.
QList<QWidget *> TabRound(TMainWindow &window)
{
    QList<QWidget *> round;
    // Ends when a widget comes up a second time or the focus is lost. The limit of 80 stops a
    // round that would do neither. If the focus starts on A of the chain A, B, C, the round is B,
    // C, A: the starting widget comes last.
    for (int i = 0; i < 80; ++i) {
        // Before anything has the focus, the key is sent to the window itself, which then gives
        // the focus to the first widget in the chain.
        QWidget *from = window.focusWidget() ? window.focusWidget() : &window;
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget *now = window.focusWidget();
        if (!now || round.contains(now))
            break;
        round.append(now);
    }
    return round;
}

// The round as a cycle starting at first (where it holds first).
QList<QWidget *> StartingAt(QList<QWidget *> round, QWidget *first)
{
    // For the round B, C, A and first A the index is 2, which gives A followed by B, C. An index
    // of 0, or -1 when first is missing, leaves the list as it is, and the comparison in the test
    // then reports the difference.
    const qsizetype at = round.indexOf(first);
    if (at > 0)
        round = round.mid(at) + round.mid(0, at);
    return round;
}

// Whether the widget is what the user sees at its middle: shown, and not behind another page.
bool SeenAtItsPlace(TMainWindow &window, QWidget *widget)
{
    // False also when a parent is hidden, so widgets on a hidden page are sorted out before the
    // position is looked at.
    if (!widget->isVisible())
        return false;
    QWidget *top = window.childAt(widget->mapTo(&window, widget->rect().center()));
    // childAt returns the innermost widget, which may be a part of the one asked for, so a
    // descendant counts as well. Any other widget at that spot covers it.
    return top && (top == widget || widget->isAncestorOf(top));
}

QString Name(const QWidget *widget)
{
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
}

// Every page the main window can show, after the states a user passes: Tab reaches only what is
// seen, never a page behind (whose Shred button could otherwise be pressed unseen).
TEST_F(MainWindowTest, TabReachesOnlyWhatIsSeenInEveryPageState)
{
    RegisterFormatHandlers();
    QTemporaryDir docs;
    qvtest::WriteFile(docs.path() + QStringLiteral("/card.txt"), "paid with 4111 1111 1111 1234.\r\n");
    auto criterion = std::make_unique<TPrivacySearchItem>();
    criterion->ItemType = ptCreditCard;
    criterion->setText(QStringLiteral("1234"));
    criterion->Enabled = true;
    ASSERT_NE(AddCriterion(std::move(criterion)), nullptr);

    TMainWindow &window = ShownWindow();
    window.activateWindow();
    // The title strip's buttons are reached on every page, after the page's own.
    const QList<QWidget *> title{window.btnSettings, window.btnAbout, window.btnMinimize, window.btnMaximize, window.btnClose};
    const QList<QWidget *> home = QList<QWidget *>{window.lblIDScan, window.lblRunScan, window.lblDownloadCrossSell} + title;
    auto check = [&](const char *state, const std::function<void(const QList<QWidget *> &)> &more) {
        const QList<QWidget *> round = TabRound(window);
        EXPECT_FALSE(round.isEmpty()) << state;
        for (QWidget *widget : round)
            EXPECT_TRUE(SeenAtItsPlace(window, widget)) << state << ": " << Name(widget).toStdString();
        more(round);
    };

    check("home", [&](const QList<QWidget *> &round) { EXPECT_EQ(StartingAt(round, window.lblIDScan), home); });

    window.lblIDScanClick();
    ASSERT_NE(frmStartScan(), nullptr);
    check("criteria", [&](const QList<QWidget *> &round) {
        EXPECT_TRUE(round.contains(frmStartScan()->lvCriterias));
        EXPECT_TRUE(round.contains(window.btnClose));
        EXPECT_FALSE(round.contains(window.lblIDScan));
    });

    frmStartScan()->ScanOptions.Roots = QList<TScanRoot>{{docs.path(), true}};
    frmStartScan()->btnScanClick();
    ASSERT_TRUE(qvtest::WaitFor([] { return !ScanRunning(); }));
    WaitForScanThreadEnd();
    TfrmScanAndResult *results = frmScanAndResult();
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->RowCount(), 1);
    check("results", [&](const QList<QWidget *> &round) {
        EXPECT_TRUE(round.contains(results->btnDelete));
        EXPECT_FALSE(round.contains(frmStartScan()->btnScan));
    });

    // Home after the results: nothing of the pages behind, neither Close nor Shred.
    window.ShowHomePage();
    check("home after results",
          [&](const QList<QWidget *> &round) { EXPECT_EQ(StartingAt(round, window.lblIDScan), home); });

    // With Ostrela installed its offer and the status links are away: only the scan button.
    CreateKey(kOstrelaKey);
    window.ShowHomePage();
    check("home with Ostrela", [&](const QList<QWidget *> &round) {
        EXPECT_EQ(StartingAt(round, window.lblIDScan), QList<QWidget *>{window.lblIDScan} + title);
    });
}

struct HomeKeyCase {
    const char *name;
    QLabel *TMainWindow::*label;
    Qt::Key key;
    // Decides both what is expected and whether an answer is queued, since only the way into the
    // hub asks a question.
    bool opensHub; // else the Ostrela page
};

class HomeKeys : public MainWindowTest, public testing::WithParamInterface<HomeKeyCase> {};

// The home page's button and links act on Space and Enter, as on a click.
TEST_P(HomeKeys, ActLikeAClick)
{
    TMainWindow &window = ShownWindow();
    window.activateWindow();
    // The window has to be active before the focus is set, as the label shows its focus frame only
    // when it really receives the keyboard focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLabel *label = window.*(GetParam().label);
    label->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window.focusWidget(), label);
    EXPECT_NE(label->frameStyle(), int(QFrame::NoFrame)) << "the focus is shown";
    qvtest::ModalAnswerer answers;
    if (GetParam().opensHub)
        answers.Message(false); // the criteria page asks for a first criterion: declined
    QTest::keyClick(label, GetParam().key);
    if (GetParam().opensHub) {
        EXPECT_EQ(FrontPage(window), window.pnlHub);
        // Being behind the hub would not be enough: a covered page still takes part in the Tab
        // order, a hidden one does not.
        EXPECT_TRUE(window.pnlHome->isHidden());
        EXPECT_TRUE(FOpened.Urls.isEmpty());
    } else {
        EXPECT_EQ(FrontPage(window), window.pnlHome);
        EXPECT_EQ(FOpened.Urls, QList<QUrl>{QUrl(OstrelaPageURL())});
    }
    // The queued answer must have been used up. In the cases that open the hub this proves that
    // the question was really asked.
    EXPECT_FALSE(answers.Pending());
}

// Qt::Key_Return is the main Enter key and Qt::Key_Enter the one on the number pad. They are
// separate codes, so both appear in the table.
INSTANTIATE_TEST_SUITE_P(
    Keys, HomeKeys,
    testing::Values(HomeKeyCase{"IDScanSpace", &TMainWindow::lblIDScan, Qt::Key_Space, true},
                    HomeKeyCase{"RunScanEnter", &TMainWindow::lblRunScan, Qt::Key_Return, true},
                    HomeKeyCase{"LearnMoreEnter", &TMainWindow::lblDownloadCrossSell, Qt::Key_Enter, false},
                    HomeKeyCase{"LearnMoreSpace", &TMainWindow::lblDownloadCrossSell, Qt::Key_Space, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A click does not give a keyboard button the focus (the title strip's settings button kept its
// focus frame after the window it opened closed): only Tab does.
TEST_F(MainWindowTest, AClickGivesAKeyboardButtonNoFocus)
{
    TMainWindow &window = ShownWindow();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.lblIDScan->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window.focusWidget(), window.lblIDScan);
    Click(window.lblDownloadCrossSell);
    ASSERT_EQ(FOpened.Urls.size(), 1);
    EXPECT_EQ(window.focusWidget(), window.lblIDScan);
}

TEST_F(MainWindowTest, LearnMoreOpensTheOstrelaPage)
{
    TMainWindow &window = ShownWindow();
    EXPECT_EQ(window.lblDownloadCrossSell->text(), QStringLiteral("Learn more"));
    Click(window.lblDownloadCrossSell);
    ASSERT_EQ(FOpened.Urls.size(), 1);
    EXPECT_EQ(FOpened.Urls[0], QUrl(OstrelaPageURL()));
    // A press that ends outside the link opens nothing.
    QTest::mousePress(window.lblDownloadCrossSell, Qt::LeftButton);
    // The release lies outside the label, which is how a user takes back a press. The count stays
    // at the one address opened by the complete click before.
    QTest::mouseRelease(window.lblDownloadCrossSell, Qt::LeftButton, Qt::NoModifier, QPoint(-5, -5));
    EXPECT_EQ(FOpened.Urls.size(), 1);
}

TEST_F(MainWindowTest, AboutPictureOpensTheAboutWindowModally)
{
    TMainWindow &window = ShownWindow();
    qvtest::ModalAnswerer answers;
    QString shown;
    answers.Then([&](QWidget *w) {
        auto *about = qobject_cast<TAboutWindow *>(w);
        ASSERT_NE(about, nullptr);
        shown = about->lblVersion->text();
        Q_EMIT about->btnOk->Click();
    });
    Click(window.btnAbout);
    EXPECT_EQ(answers.Seen, 1);
    EXPECT_EQ(shown, QStringLiteral("Version 2.1"));
    // The closed window must not stay behind as a child of the main window, or each opening would
    // add another one.
    EXPECT_TRUE(window.findChildren<TAboutWindow *>().isEmpty());
}

// The title strip's buttons work from the keyboard as by the mouse, and so do the About
// window's links.
TEST_F(MainWindowTest, TitleButtonsAndAboutLinksAnswerTheKeyboard)
{
    TMainWindow &window = ShownWindow();
    QList<QUrl> opened;
    const TOpenWebAddressHandler previous = SetOpenWebAddressHandler([&](const QUrl &url) {
        opened << url;
        return true;
    });
    qvtest::ModalAnswerer answers;
    bool linkTakesTheFocus = false;
    answers.Then([&](QWidget *w) {
        auto *about = qobject_cast<TAboutWindow *>(w);
        ASSERT_NE(about, nullptr);
        linkTakesTheFocus = about->lblSupport->focusPolicy() & Qt::TabFocus;
        QTest::keyClick(about->lblSupport, Qt::Key_Return);
        Q_EMIT about->btnOk->Click();
    });
    // The link opens its address, or, with none set, the user guide (or says it is missing).
    answers.Message();
    window.btnAbout->setFocus();
    QTest::keyClick(window.btnAbout, Qt::Key_Return);
    EXPECT_TRUE(linkTakesTheFocus);
    EXPECT_EQ(opened.size() + (answers.Seen - 1), 1) << "the link did something, once";
    SetOpenWebAddressHandler(previous);

    QTest::keyClick(window.btnMinimize, Qt::Key_Space);
    EXPECT_TRUE(window.isMinimized());
    window.showNormal();
    QTest::keyClick(window.btnClose, Qt::Key_Enter);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, MinimizePictureMinimizesAndClosePictureClosesTheWindow)
{
    TMainWindow &window = ShownWindow();
    Click(window.btnMinimize);
    EXPECT_TRUE(window.isMinimized());
    // Brings the window back from its minimized state, so that the next check shows the effect of
    // the close picture alone.
    window.showNormal();
    Click(window.btnClose);
    EXPECT_FALSE(window.isVisible());
}

// Runs in a process of its own because ending the program cannot be observed from within the test
// program. The temporary configuration folder keeps the helper away from the user's settings, and
// the expected output fixes the order: the window closes, then the program ends.
TEST(MainWindowProgram, ClosingTheMainWindowEndsTheProgram)
{
    QTemporaryDir config;
    const qvtest::ProcessResult r = qvtest::RunProgram(
        qvtest::BinPath(QStringLiteral("qv_helper_main_window_close")), {},
        {QStringLiteral("XDG_CONFIG_HOME=") + config.path(), QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("closed\nended\n"));
}

// --- dragging ------------------------------------------------------------------------------

TEST_F(MainWindowTest, CaptionIsTheTopStripLeftOfTheTitleButtons)
{
    struct Probe : TMainWindow {
        using TMainWindow::IsCaptionPoint;
        using TMainWindow::TMainWindow;
    };
    Probe probe(Folder());
    EXPECT_TRUE(probe.IsCaptionPoint({10, 49}));
    EXPECT_FALSE(probe.IsCaptionPoint({10, 50}));
    EXPECT_TRUE(probe.IsCaptionPoint({608, 10}));
    EXPECT_FALSE(probe.IsCaptionPoint({609, 10}));
    EXPECT_TRUE(probe.IsCaptionPoint({0, 0}));
    EXPECT_FALSE(probe.IsCaptionPoint({700, 60}));
    // In a wider window the strip reaches as far as the title buttons moved right.
    probe.resize(965, 534);
    EXPECT_TRUE(probe.IsCaptionPoint({808, 10}));
    EXPECT_FALSE(probe.IsCaptionPoint({809, 10}));
}

struct DragCase {
    const char *name;
    QPoint press;
    bool moves;
};

class MainWindowDrag : public MainWindowTest, public testing::WithParamInterface<DragCase> {};

// Uses the same limits as the caption test but with real mouse events, so it also proves that
// dragging respects them. From (40, 30) a shift of (25, 15) must end at (65, 45) or, outside the
// strip, change nothing.
TEST_P(MainWindowDrag, OnlyTheStripMovesTheWindow)
{
    TMainWindow &window = ShownWindow();
    window.move(40, 30);
    const QPoint start = window.pos();
    const QPoint press = GetParam().press;
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(&window, press + QPoint(25, 15));
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, press + QPoint(25, 15));
    EXPECT_EQ(window.pos(), GetParam().moves ? start + QPoint(25, 15) : start);
}

INSTANTIATE_TEST_SUITE_P(Points, MainWindowDrag,
                         testing::Values(DragCase{"Row49", {300, 49}, true},
                                         DragCase{"Row50", {300, 50}, false},
                                         DragCase{"Column608", {608, 20}, true},
                                         DragCase{"Column609", {609, 20}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- the start-up step ---------------------------------------------------------------------

namespace {

// A statistics service on this machine: answers every request with an empty page and records
// its request line.
class StatsServer : public QObject {
public:
    // Listens on a port the system picks. The server lives in the test's own thread, so it answers
    // only while events are being processed, and a client that blocked this thread would wait in
    // vain.
    StatsServer()
    {
        FServer.listen(QHostAddress::LocalHost);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = FServer.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in several pieces, so they are gathered until the empty
                    // line that ends the header. One buffer serves all connections, which fits
                    // requests that come one after another.
                    FBuffer += socket->readAll();
                    if (!FBuffer.contains("\r\n\r\n"))
                        return;
                    Requests.append(FBuffer.left(FBuffer.indexOf("\r\n")));
                    FBuffer.clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closes only after the written answer has been sent, so the client receives
                    // it whole.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(FServer.serverPort()); }
    QList<QByteArray> Requests;

private:
    QTcpServer FServer;
    QByteArray FBuffer;
};

// Put in place of the real connection check, so the outcome does not depend on whether the machine
// running the test is online.
bool AlwaysConnected()
{
    return true;
}

} // namespace

struct StartUpCase {
    const char *name;
    bool startSwitch;
    // No value means that the flag was not stored at all, which must act like false.
    std::optional<bool> installStat;
    int requests;
};

class StartUpStep : public MainWindowTest, public testing::WithParamInterface<StartUpCase> {};

// The host and the connection check are set before the window is built, and the start switch
// between building and showing. The first showing posts the step, so a switch set afterwards could
// come too late.
TEST_P(StartUpStep, SendsTheInstallNotificationOnceWhenStartedWithStart)
{
    StatsServer server;
    SetInternetConnectedCheck(&AlwaysConnected);
    Store(QStringLiteral("StatsHost"), RegValue::String(server.Host()));
    if (GetParam().installStat)
        RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), QStringLiteral("InstallStat"),
                     *GetParam().installStat);
    TMainWindow &window = Window();
    window.SetStartSwitch(GetParam().startSwitch);
    window.show();
    // The step runs once the showing is over, not during it.
    EXPECT_TRUE(server.Requests.isEmpty());
    if (GetParam().requests > 0) {
        EXPECT_TRUE(qvtest::WaitFor([&] { return server.Requests.size() == GetParam().requests; }));
        EXPECT_TRUE(server.Requests[0].startsWith("GET /rpc/sendkzminstall?"));
        // The flag is stored after the sending, and it is what holds back the second notification
        // when OnStartUp is called again below.
        EXPECT_TRUE(RegReadBool(HKEY_CURRENT_USER, SettingsKeyPath(), QStringLiteral("InstallStat")));
    }
    // Once the step has run (it is posted once, after the first showing), nothing more comes.
    window.hide();
    window.show();
    window.OnStartUp(); // what the posted step does, run again: sent at most once in all
    // Gives a step that is still posted the chance to run before the requests are counted. In the
    // cases that expect none, the count would otherwise be zero simply because nothing had
    // happened yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.Requests.size(), GetParam().requests);
    // Takes the replacement out again, so later tests do not run with the fixed answer.
    SetInternetConnectedCheck(nullptr);
}

// A request needs both the switch and a flag that is not true: a missing flag and false each give
// one, true gives none. Without the switch nothing is sent even at a first start.
INSTANTIATE_TEST_SUITE_P(Cases, StartUpStep,
                         testing::Values(StartUpCase{"StartFirstTime", true, std::nullopt, 1},
                                         StartUpCase{"StartInstallStatFalse", true, false, 1},
                                         StartUpCase{"StartAlreadySent", true, true, 0},
                                         StartUpCase{"NormalStart", false, std::nullopt, 0}),
                         [](const auto &info) { return std::string(info.param.name); });
