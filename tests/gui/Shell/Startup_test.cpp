// What the program's command line asks for.
#include "gui/Shell/Startup.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Feeds command lines to ParseStartArguments and compares the options it returns with the expected
// ones. The main table covers the switch, the data folder, help, version and the error case, one
// test for each row. Two plain tests loop over small tables of their own for the --secure-storage
// and --results options, which may stand before or after the switch. Nothing is started: only the
// parsed result is looked at.
struct ArgsCase {
    const char *name;
    QStringList args;
    TStartAction action;
    QString first;
    QString dataDir;
};

// Runs as Table/StartArguments, so it does not clash with the plain tests below that use the suite
// name StartArguments.
class StartArguments : public testing::TestWithParam<ArgsCase> {};

TEST_P(StartArguments, FirstArgumentDecides)
{
    const ArgsCase &c = GetParam();
    // The list holds no program name: its first entry is already the first argument.
    const TStartOptions o = ParseStartArguments(c.args);
    EXPECT_EQ(o.action, c.action);
    // The first argument that is not a recognised option, trimmed and in capitals: "  /uninstall
    // \t" gives "/UNINSTALL". It is kept even when it is no switch, as "report.txt" gives
    // "REPORT.TXT".
    EXPECT_EQ(o.firstArgument, c.first);
    // Taken as given, from the next argument or after the equals sign; "/x y" keeps its case and
    // its blank.
    EXPECT_EQ(o.dataDir, c.dataDir);
    // Ties the two together in both directions: an error text comes with the Error action and with
    // no other. For "/START --data-dir" the action is Error, though the first argument is still
    // "/START".
    EXPECT_EQ(o.error.isEmpty(), c.action != TStartAction::Error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartArguments,
    testing::Values(
        ArgsCase{"None", {}, TStartAction::Normal, "", ""},
        ArgsCase{"Uninstall", {"/UNINSTALL"}, TStartAction::Uninstall, "/UNINSTALL", ""},
        ArgsCase{
            "UninstallLowerCaseWithBlanks", {"  /uninstall \t"}, TStartAction::Uninstall, "/UNINSTALL", ""},
        ArgsCase{"UninstallMixedCase", {"/UnInstall"}, TStartAction::Uninstall, "/UNINSTALL", ""},
        ArgsCase{"Start", {"/START"}, TStartAction::Start, "/START", ""},
        ArgsCase{"StartLowerCaseWithBlanks", {" /start "}, TStartAction::Start, "/START", ""},
        ArgsCase{"StartWithoutSlash", {"START"}, TStartAction::Normal, "START", ""},
        ArgsCase{"StartWithMore", {"/STARTX"}, TStartAction::Normal, "/STARTX", ""},
        ArgsCase{"BlankInside", {"/UN INSTALL"}, TStartAction::Normal, "/UN INSTALL", ""},
        ArgsCase{"Other", {"report.txt"}, TStartAction::Normal, "REPORT.TXT", ""},
        ArgsCase{"EmptyArgument", {""}, TStartAction::Normal, "", ""},
        ArgsCase{"OnlyTheFirstCounts", {"/START", "/UNINSTALL"}, TStartAction::Start, "/START", ""},
        ArgsCase{"OtherBeforeUninstall", {"x", "/UNINSTALL"}, TStartAction::Normal, "X", ""},
        ArgsCase{
            "DataDirBefore", {"--data-dir", "/d", "/uninstall"}, TStartAction::Uninstall, "/UNINSTALL", "/d"},
        ArgsCase{"DataDirAfter", {"/start", "--data-dir=/x y"}, TStartAction::Start, "/START", "/x y"},
        ArgsCase{"DataDirWithoutFolder", {"/START", "--data-dir"}, TStartAction::Error, "/START", ""},
        ArgsCase{"Help", {"--help"}, TStartAction::Help, "", ""},
        ArgsCase{"ShortHelp", {"-h"}, TStartAction::Help, "", ""},
        ArgsCase{"VersionAfterSwitch", {"/START", "--version"}, TStartAction::Version, "/START", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// --secure-storage is an option of its own: it turns the secure storage on wherever it stands
// and is never taken for the switch.
TEST(StartArguments, SecureStorageSwitch)
{
    struct Case {
        QStringList args;
        // Option names are case-sensitive, unlike the switch: --SECURE-STORAGE leaves this off.
        bool on;
        TStartAction action;
    } cases[] = {
        {{}, false, TStartAction::Normal},
        {{"--secure-storage"}, true, TStartAction::Normal},
        {{"--secure-storage", "/START"}, true, TStartAction::Start},
        {{"/start", "--secure-storage"}, true, TStartAction::Start},
        {{"--SECURE-STORAGE"}, false, TStartAction::Normal},
    };
    for (const Case &c : cases) {
        const TStartOptions o = ParseStartArguments(c.args);
        // The joined arguments name the failing row, since the whole loop is a single test.
        EXPECT_EQ(o.secureStorage, c.on) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.action, c.action) << c.args.join(' ').toStdString();
    }
}

// --results opens the window on the saved scan's results: an option of its own wherever it
// stands, never the switch.
TEST(StartArguments, ResultsOption)
{
    struct Case {
        QStringList args;
        bool results;
        TStartAction action;
        // "--RESULTS" is not recognised as the option and therefore lands here as an ordinary
        // first argument, while "--results" leaves this empty.
        QString first;
    } cases[] = {
        {{}, false, TStartAction::Normal, ""},
        {{"--results"}, true, TStartAction::Normal, ""},
        {{"--results", "/START"}, true, TStartAction::Start, "/START"},
        {{"/start", "--results", "--secure-storage"}, true, TStartAction::Start, "/START"},
        {{"--RESULTS"}, false, TStartAction::Normal, "--RESULTS"},
        {{"--results", "--help"}, true, TStartAction::Help, ""},
    };
    for (const Case &c : cases) {
        const TStartOptions o = ParseStartArguments(c.args);
        EXPECT_EQ(o.results, c.results) << c.args.join(' ').toStdString();
        // With --help the action is Help, yet the results flag is still set.
        EXPECT_EQ(o.action, c.action) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.firstArgument, c.first) << c.args.join(' ').toStdString();
    }
    // The usage text has to name the option as well, so renaming it means changing both.
    EXPECT_TRUE(StartUsage().contains(QStringLiteral("--results")));
}

} // namespace
