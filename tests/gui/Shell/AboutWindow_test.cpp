// The About window: its texts, its links, the uninstall help and its life as a modal window.
#include "gui/Shell/AboutWindow.h"

#include "core/Common/LangText.h"
#include "GuiTestSupport.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/MessageWindows.h"
#include "core/Shell/Settings.h"
#include "gui/Shell/Statistics.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "platform/KeyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;

namespace {

using qvtest::OpenedAddresses;

// The event goes straight to the given widget at its own middle, so a click succeeds even where
// another widget lies in front. What is seen on the screen has to be checked separately.
void Click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

} // namespace

// Adds nothing of its own. It gives the plain tests below and the three parameterized suites one
// common base, each test starting with the program folder the base fixture provides.
class AboutWindow : public qvtest::ProgramFolderFixture {};

struct AboutTextCase {
    const char *name;
    const char *languageFile; // written as German.ini (number 3) when not null
    // Compared as one list, so the order here must match the order in which the test collects the
    // window's texts.
    QStringList expected;     // title, name, version, the five links, OK
};

class AboutTexts : public AboutWindow, public testing::WithParamInterface<AboutTextCase> {};

// The language file is loaded before the window is constructed and the texts are read without
// showing it, so the constructor alone has to fill them in.
TEST_P(AboutTexts, ComeFromTheLanguageFileWithEnglishDefaults)
{
    if (GetParam().languageFile) {
        qvtest::WriteFile(Folder() + QStringLiteral("/German.ini"), GetParam().languageFile);
        LoadLanguageFile(Folder(), 3);
    }
    TAboutWindow form;
    // Nine texts in the order of AboutTextCase::expected. A label added here needs an entry in
    // every case of the table as well.
    const QStringList shown{
        form.lblTitle->text(),         form.lblProductName->text(), form.lblVersion->text(),
        form.lblHomePage->text(),      form.lblSupport->text(),     form.lblLicence->text(),
        form.lblPrivacyPolicy->text(), form.lblUninstall->text(),   form.btnOk->Caption()};
    EXPECT_EQ(shown, GetParam().expected);
}

// Only the word before the number is translated: Version=Fassung gives "Fassung 2.1". In
// PartlyTranslated the one key given changes one text and the other eight keep their English
// defaults. The last argument turns each case's name into part of the test's name, so names must
// be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Languages, AboutTexts,
    testing::Values(
        AboutTextCase{"NoLanguageFile",
                      nullptr,
                      {"About", "Quorvane", "Version 2.1", "Homepage", "Support", "Licence agreement",
                       "Privacy policy", "Uninstall", "OK"}},
        // The product name is no text of the language file; a key left out stays English.
        AboutTextCase{
            "German",
            "[About]\r\nAbout=Info\r\nVersion=Fassung\r\nInternet=Startseite\r\nSupport=Hilfe\r\n"
            "License=Lizenz\r\nPolicy=Datenschutz\r\nUninstall=Entfernen\r\n[Buttons]\r\nOK=Gut\r\n",
            {"Info", "Quorvane", "Fassung 2.1", "Startseite", "Hilfe", "Lizenz", "Datenschutz", "Entfernen",
             "Gut"}},
        AboutTextCase{"PartlyTranslated",
                      "[About]\r\nVersion=Versione\r\n",
                      {"About", "Quorvane", "Versione 2.1", "Homepage", "Support", "Licence agreement",
                       "Privacy policy", "Uninstall", "OK"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AboutWindow, ProductNameIsBoldAt19PixelsAndFitsItsLabel)
{
    TAboutWindow form;
    EXPECT_EQ(form.size(), QSize(400, 380));
    EXPECT_TRUE(form.lblProductName->font().bold());
    EXPECT_EQ(form.lblProductName->font().pixelSize(), 19);
    // The name's top edge is also the lower limit of the strip that drags the window, so moving
    // the label affects the dragging tests below.
    EXPECT_EQ(form.lblProductName->y(), 48);
    // sizeHint is the width the text needs in the label's own font, bold for the name. A hint
    // wider than the label would mean a text cut off.
    for (QLabel *label : {form.lblProductName, form.lblVersion, form.lblHomePage, form.lblSupport,
                          form.lblLicence, form.lblPrivacyPolicy, form.lblUninstall})
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
}

struct LinkCase {
    const char *name;
    // A pointer to member lets the table name a label before any window exists. ClickLink applies
    // it to the window it has just made.
    QLabel *TAboutWindow::*label;
    const char *setting; // the settings value with the link's address
    // Also the expected fragment of the opened help address, and the ending that gives each case a
    // test address of its own.
    const char *section; // the help file's section opened while no address is set
};

// Each link with its address set, with the built-in stand-in, with an empty value and without
// the help file.
class AboutLinks : public AboutWindow, public testing::WithParamInterface<LinkCase> {
protected:
    // The test's address sits both in the settings store and in the addresses already loaded. The
    // value is deleted first and the addresses are loaded afterwards; the other way round would
    // load the test's address once more and leave it to later tests.
    void TearDown() override
    {
        KeyStore::DeleteValue(Settings(), QString::fromLatin1(GetParam().setting));
        LoadWebAddresses();
        AboutWindow::TearDown();
    }
    static QString Settings() { return RegFullKeyPath(HKEY_CURRENT_USER, SettingsKeyPath()); }
    // The link's address as the settings hold it (read again, as at a start of the program).
    static void SetAddress(const QString &address)
    {
        // A failed ASSERT leaves only this function, not the calling test. The reload is then
        // skipped and the click that follows works with the addresses loaded before.
        ASSERT_TRUE(KeyStore::WriteValue(Settings(), QString::fromLatin1(GetParam().setting),
                                         RegValue::String(address)));
        LoadWebAddresses();
    }
    // Clicks the link in a new window; the addresses opened.
    QList<QUrl> ClickLink()
    {
        // New for each call, so the returned list holds the addresses of this one click and the
        // test can expect exactly one.
        OpenedAddresses opened;
        TAboutWindow form;
        form.show();
        QLabel *label = form.*(GetParam().label);
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(label->font().underline());
        Click(label);
        return opened.Urls;
    }
};

// The stages build on each other: first an address of its own, then two kinds of unset address
// with the help file present, then no help file. The last stage sets no address and relies on the
// empty one left by the loop's second pass.
TEST_P(AboutLinks, OpenTheirAddressWhenSetElseTheirSectionOfTheHelpFile)
{
    const QString helpFile = Folder() + QStringLiteral("/quorvane-help.html");
    qvtest::WriteFile(helpFile, "<html></html>");
    const QString address = QStringLiteral("https://help.example.org/") + QLatin1String(GetParam().section);
    SetAddress(address);
    QList<QUrl> urls = ClickLink();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls[0], QUrl(address));

    // The built-in stand-in (as a fresh settings store has it) and an empty value lead to the guide.
    for (const QString &unset : {QStringLiteral("https://www.quorvane.invalid/x/"), QString()}) {
        SetAddress(unset);
        urls = ClickLink();
        ASSERT_EQ(urls.size(), 1) << unset.toStdString();
        EXPECT_TRUE(urls[0].isLocalFile());
        // Canonical paths compare the files themselves, so a temporary folder reached through a
        // symbolic link still matches.
        EXPECT_EQ(QFileInfo(urls[0].toLocalFile()).canonicalFilePath(), QFileInfo(helpFile).canonicalFilePath());
        EXPECT_EQ(urls[0].fragment(), QLatin1String(GetParam().section));
    }

    // Without the guide the user hears so and nothing is opened.
    QFile::remove(helpFile);
    // The answer is queued before the click because the message window is modal: the click returns
    // only after that window has been closed.
    qvtest::ModalAnswerer answers;
    answers.Message();
    urls = ClickLink();
    EXPECT_TRUE(urls.isEmpty());
    EXPECT_EQ(answers.Texts, QStringList{QStringLiteral("Help file not found!")});
}

// The home page link has no section of its own name and falls back to "about". The uninstall link
// is not in this table; the tests below check it against the help file alone.
INSTANTIATE_TEST_SUITE_P(
    Links, AboutLinks,
    testing::Values(LinkCase{"Homepage", &TAboutWindow::lblHomePage, "HomePageURL", "about"},
                    LinkCase{"Support", &TAboutWindow::lblSupport, "SupportURL", "support"},
                    LinkCase{"Licence", &TAboutWindow::lblLicence, "LicenceURL", "licence"},
                    LinkCase{"Privacy", &TAboutWindow::lblPrivacyPolicy, "PrivacyPolicyURL", "privacy"}),
    [](const auto &info) { return std::string(info.param.name); });

// No help file is written to the fresh program folder, so a real click on the shown window must
// end in the message and in no opened address.
TEST_F(AboutWindow, UninstallWithoutHelpFileSaysSoAndOpensNothing)
{
    OpenedAddresses opened;
    qvtest::ModalAnswerer answers;
    answers.Message();
    TAboutWindow form;
    form.show();
    Click(form.lblUninstall);
    EXPECT_EQ(answers.Texts, QStringList{QStringLiteral("Help file not found!")});
    EXPECT_TRUE(answers.Unexpected.isEmpty());
    EXPECT_TRUE(opened.Urls.isEmpty());
}

// English is read from its file like the other languages, so its text can replace the built-in
// one. The handler is called directly, which shows that the message does not need a visible
// window.
TEST_F(AboutWindow, HelpNotFoundMessageComesFromTheLanguageFile)
{
    qvtest::WriteFile(Folder() + QStringLiteral("/English.ini"), "[About]\nHelpNotFound=No help here\n");
    LoadLanguageFile(Folder(), 1);
    OpenedAddresses opened;
    qvtest::ModalAnswerer answers;
    answers.Message();
    TAboutWindow form;
    form.lblUninstallClick();
    EXPECT_EQ(answers.Texts, QStringList{QStringLiteral("No help here")});
}

struct HelpPlaceCase {
    const char *name;
    const char *programFolder; // below the temporary folder
    const char *helpFile;      // below the temporary folder
};

class UninstallHelp : public AboutWindow, public testing::WithParamInterface<HelpPlaceCase> {};

TEST_P(UninstallHelp, OpensTheUninstallSectionOfTheHelpFile)
{
    const QString programFolder = Folder() + QLatin1Char('/') + QLatin1String(GetParam().programFolder);
    const QString helpFile = Folder() + QLatin1Char('/') + QLatin1String(GetParam().helpFile);
    QDir().mkpath(programFolder);
    // Only the program folder was made above, so WriteFile has to create the remaining folders,
    // such as share/quorvane in the second case.
    qvtest::WriteFile(helpFile, "<html><h2 id=\"uninstall\">Uninstall</h2></html>");
    SetProgramFolder(programFolder);
    OpenedAddresses opened;
    qvtest::ModalAnswerer answers;
    TAboutWindow form;
    form.lblUninstallClick();
    // No message window may appear when the help file is found. Both this and the opened address
    // are checked, since showing the message and opening the file would be wrong together.
    EXPECT_EQ(answers.Seen, 0);
    ASSERT_EQ(opened.Urls.size(), 1);
    const QUrl url = opened.Urls[0];
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.fragment(), QStringLiteral("uninstall"));
    EXPECT_EQ(QFileInfo(url.toLocalFile()).canonicalFilePath(), QFileInfo(helpFile).canonicalFilePath());
}

// The installed place is reached from the program folder by going up one level, from bin to
// share/quorvane. In the last case an unescaped '#' would end the path after "my " and turn the
// rest into the fragment, so both the file and the fragment checks would fail.
INSTANTIATE_TEST_SUITE_P(
    Places, UninstallHelp,
    testing::Values(HelpPlaceCase{"BesideTheProgram", "bin", "bin/quorvane-help.html"},
                    HelpPlaceCase{"InstalledShareFolder", "bin", "share/quorvane/quorvane-help.html"},
                    // A path with blanks and a '#' must reach the viewer whole.
                    HelpPlaceCase{"FolderWithHash", "my #1 apps/bin", "my #1 apps/bin/quorvane-help.html"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AboutWindow, HelpBesideTheProgramIsPreferredToTheInstalledOne)
{
    qvtest::WriteFile(Folder() + QStringLiteral("/bin/quorvane-help.html"), "beside");
    qvtest::WriteFile(Folder() + QStringLiteral("/share/quorvane/quorvane-help.html"), "installed");
    // The two files differ in content, so reading the result tells which one was chosen although
    // both exist. The directory made next has the file's name and no installed copy near it: a
    // mere test for existence would accept it.
    EXPECT_EQ(qvtest::ReadFile(FindHelpFile(Folder() + QStringLiteral("/bin"))), QByteArray("beside"));
    // A folder of that name is no help file.
    QDir().mkpath(Folder() + QStringLiteral("/lone/bin/quorvane-help.html"));
    EXPECT_TRUE(FindHelpFile(Folder() + QStringLiteral("/lone/bin")).isEmpty());
}

// Works on the build's real output folder and needs no fixture. The links depend on the section
// ids by name, so an id renamed in the help text alone would leave a link at the top of the page;
// this test notices that.
TEST(HelpFile, TheBuildPutsItBesideTheProgramsWithAnUninstallSection)
{
    const QString help = FindHelpFile(QStringLiteral(QV_BIN_DIR));
    ASSERT_FALSE(help.isEmpty());
    // The search also accepts an installed copy, so the folder is compared to prove that this one
    // lies beside the programs.
    EXPECT_EQ(QFileInfo(help).absolutePath(), QDir::cleanPath(QStringLiteral(QV_BIN_DIR)));
    const QByteArray html = qvtest::ReadFile(help);
    for (const char *section : {"uninstall", "about", "support", "licence", "privacy"})
        EXPECT_TRUE(html.contains(QByteArray("id=\"") + section + "\"")) << section;
    EXPECT_FALSE(html.contains(".chm"));
}

TEST_F(AboutWindow, OnlyTheStripAboveTheProductNameMovesTheWindow)
{
    // The using declaration makes the protected method callable from the test without a mouse
    // event.
    struct Probe : TAboutWindow {
        using TAboutWindow::IsCaptionPoint;
    };
    Probe probe;
    // Row 47 is the last of the strip and row 48, the top of the product name, is the first
    // outside it. Column 399 is the last of the 400 pixel wide window, so the strip spans its full
    // width.
    EXPECT_TRUE(probe.IsCaptionPoint({0, 47}));
    EXPECT_TRUE(probe.IsCaptionPoint({399, 0}));
    EXPECT_FALSE(probe.IsCaptionPoint({0, 48}));
    EXPECT_FALSE(probe.IsCaptionPoint({200, 200}));
}

// Pressing at (200, 20) and moving to (230, 60) is a shift of (30, 40), so a window at (100, 100)
// ends at (130, 140). The second drag has the same shift but starts at row 60, below the strip,
// and must change nothing.
TEST_F(AboutWindow, DraggingTheStripMovesTheWindowAndTheNameDoesNot)
{
    TAboutWindow form;
    form.move(100, 100);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QPoint start = form.pos();
    QTest::mousePress(&form, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    QTest::mouseMove(&form, QPoint(230, 60));
    QTest::mouseRelease(&form, Qt::LeftButton, Qt::NoModifier, QPoint(230, 60));
    EXPECT_EQ(form.pos(), start + QPoint(30, 40));

    const QPoint moved = form.pos();
    QTest::mousePress(&form, Qt::LeftButton, Qt::NoModifier, QPoint(200, 60));
    QTest::mouseMove(&form, QPoint(230, 100));
    QTest::mouseRelease(&form, Qt::LeftButton, Qt::NoModifier, QPoint(230, 100));
    EXPECT_EQ(form.pos(), moved);
}

TEST_F(AboutWindow, ShownModallyAndDestroyedWhenClosed)
{
    // A QPointer becomes null when its widget is destroyed, while a deletion merely postponed
    // would leave it set, as no events are processed between the last showing and the checks.
    QList<QPointer<QWidget>> seen;
    qvtest::ModalAnswerer answers;
    // One answer per showing, queued in advance because ShowAboutWindow returns only once its
    // window is closed.
    for (int i = 0; i < 2; ++i)
        answers.Then([&](QWidget *window) {
            seen.append(window);
            auto *about = qobject_cast<TAboutWindow *>(window);
            ASSERT_NE(about, nullptr);
            EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
            Q_EMIT about->btnOk->Click();
        });
    ShowAboutWindow();
    ShowAboutWindow();
    EXPECT_EQ(answers.Seen, 2);
    EXPECT_TRUE(answers.Unexpected.isEmpty());
    ASSERT_EQ(seen.size(), 2);
    // Deleted at once, not later: nothing of the window outlives its showing.
    EXPECT_TRUE(seen[0].isNull());
    EXPECT_TRUE(seen[1].isNull());
}

TEST_F(AboutWindow, OkButtonIsHighlightedUnderTheMouseOnly)
{
    TAboutWindow form;
    form.show();
    EXPECT_FALSE(form.btnOk->Highlighted());
    QTest::mouseMove(form.btnOk, QPoint(5, 5));
    // The signal is emitted by hand, so the highlight is tested from the signal onward. The later
    // move onto the form has no such help: the window itself must notice that the mouse has left
    // the button.
    Q_EMIT form.btnOk->Hovered(form.btnOk);
    EXPECT_TRUE(form.btnOk->Highlighted());
    QTest::mouseMove(&form, QPoint(5, 200));
    EXPECT_FALSE(form.btnOk->Highlighted());
}
