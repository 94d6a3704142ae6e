// quorvane-cli extract and scan over the text formats: HTML, XML, RTF and mails.

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps data and settings below the test's own folder, so the user's configuration plays no part,
// and names a fixed code page so that text without a byte-order mark does not depend on the locale
// of the machine.
qvtest::ProcessResult RunCli(const QString &root, const QStringList &args)
{
    return qvtest::RunProgram(
        qvtest::BinPath("quorvane-cli"), args,
        {"QUORVANE_DATA_DIR=" + root + "/data", "XDG_CONFIG_HOME=" + root + "/config", "QUORVANE_ACP=1252"},
        60000);
}

struct ExtractCase {
    const char *file; // below the fixtures folder
    const char *line; // a line the output must hold
};

// Holds no state of its own; it only ties the parameter type to the tests.
class ExtractFormatTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractFormatTest, PrintsTheTextTheHandlerScans)
{
    QTemporaryDir tmp;
    const auto r = RunCli(tmp.path(), {"extract", QString(QV_FIXTURES_DIR) + "/" + GetParam().file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Carriage returns are dropped so that both kinds of line end compare alike. The list is
    // searched for a whole line, so "Card 4111 1111 1111 1234" is not satisfied by "Body card 4111
    // 1111 1111 1234" or by text left around it.
    const QStringList lines = QString::fromUtf8(r.out).remove('\r').split('\n');
    EXPECT_TRUE(lines.contains(GetParam().line)) << r.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExtractFormatTest,
    testing::Values(ExtractCase{"text/libreoffice.rtf", "Card: 4111 1111 1111 1234"},
                    ExtractCase{"text/pandoc.rtf", "Last paragraph with a link."},
                    ExtractCase{"text/libreoffice.html", "078-05-1120"},
                    ExtractCase{"mail/attachment.eml", "Body card 4111 1111 1111 1234"},
                    ExtractCase{"mail/alternative.eml", "Card 4111 1111 1111 1234"}),
    [](const testing::TestParamInfo<ExtractCase> &info) {
        // Test names may hold only letters, digits and underscores, so "text/libreoffice.rtf"
        // becomes "text_libreoffice_rtf". Keeping the ending matters, since the .html file of the
        // same name would otherwise clash with it.
        return QString(info.param.file).replace('/', '_').replace('.', '_').toStdString();
    });

TEST(ScanTextFormats, FindsNumbersInEveryTextFormatWithAttachmentsInsideTheirMail)
{
    QTemporaryDir tmp;
    const QString tree = tmp.path() + "/tree";
    // The number is cut by tags and by a tab followed by a space, so it is found only if the
    // pieces are joined before the search. The RTF file below separates its groups with \~, the
    // non-breaking space.
    qvtest::WriteFile(tree + "/a.xml", "<r><n>4111 </n>1111 1111<b>\t</b> 1234</r>");
    qvtest::WriteFile(tree + "/b.htm", "<body>4111 1111 1111 1234</body>");
    qvtest::WriteFile(tree + "/c.rtf", "{\\rtf1 4111\\~1111\\~1111\\~1234}");
    qvtest::WriteFile(tree + "/d.eml", qvtest::ReadFile(QString(QV_FIXTURES_DIR) + "/mail/attachment.eml"));
    const auto r =
        RunCli(tmp.path(), {"scan", "--json", "--no-progress", "--criterion", "credit-card:1234", tree});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    // The closing quote is part of the search, so the entry for d.eml cannot be met by the one for
    // d.eml/notes.txt, whose location begins with the same path.
    for (const QString &loc :
         {tree + "/a.xml", tree + "/b.htm", tree + "/c.rtf", tree + "/d.eml/notes.txt", tree + "/d.eml"})
        EXPECT_TRUE(out.contains("\"location\":\"" + loc + "\"")) << loc.toStdString() << "\n"
                                                                  << r.out.toStdString();
    // One finding each for the XML, HTML and RTF files, and two for the mail: its body and its
    // attachment.
    EXPECT_TRUE(out.contains("\"findings\":5")) << r.out.toStdString();
}

// QUORVANE_ACP takes ANSI code pages only: UTF-16 or UTF-8 numbers would make every text file
// without a byte-order mark unreadable. They are refused aloud and the locale decides.
TEST(ScanTextFormats, ACodePageThatIsNoAnsiCodePageIsRefused)
{
    QTemporaryDir tmp;
    const QString tree = tmp.path() + "/tree";
    qvtest::WriteFile(tree + "/a.txt", "card 4111 1111 1111 1234\r\n");
    struct Case {
        const char *acp;
        bool refused;
    };
    // 1200 and 1201 are the two byte orders of UTF-16, 65001 is UTF-8 and 437 an OEM code page.
    // The accepted 932 shows that an ANSI code page may use more than one byte for a character.
    for (const Case &c : {Case{"1200", true}, Case{"1201", true}, Case{"65001", true}, Case{"437", true},
                          Case{"1251", false}, Case{"932", false}}) {
        const auto r = qvtest::RunProgram(qvtest::BinPath("quorvane-cli"),
                                          {"scan", "--json", "--criterion", "credit-card:1234", tree},
                                          {"QUORVANE_DATA_DIR=" + tmp.path() + "/data",
                                           "XDG_CONFIG_HOME=" + tmp.path() + "/config", "LC_ALL=C",
                                           QStringLiteral("QUORVANE_ACP=") + c.acp},
                                          60000);
        EXPECT_EQ(r.exitCode, 0) << c.acp << ": " << r.err.toStdString();
        // The number is plain ASCII and has to be found in every case. Had 1200 been obeyed, the
        // bytes would be read in pairs and nothing would match.
        EXPECT_TRUE(r.out.contains("\"findings\":1")) << c.acp << ": " << r.out.toStdString();
        // Compares both ways, so an accepted code page must also stay without the message.
        EXPECT_EQ(r.err.contains("is not an ANSI code page"), c.refused) << c.acp << ": " << r.err.toStdString();
    }
}

} // namespace
