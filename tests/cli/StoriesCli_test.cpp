// quorvane-cli over the stories beyond a body in mails, RTF documents and PowerPoint 97-2003
// presentations: extract heads each story, scan finds a number that stands only in one.

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

qvtest::ProcessResult RunCli(const QString &root, const QStringList &args)
{
    return qvtest::RunProgram(
        qvtest::BinPath("quorvane-cli"), args,
        {"QUORVANE_DATA_DIR=" + root + "/data", "XDG_CONFIG_HOME=" + root + "/config", "QUORVANE_ACP=1252"},
        60000);
}

struct StoryCase {
    const char *file;      // below the fixtures folder
    const char *heading;   // the story's heading line
    const char *line;      // a line that must follow it
    const char *criterion; // one that only the story's text holds
};

class StoryCliTest : public testing::TestWithParam<StoryCase> {};

TEST_P(StoryCliTest, ExtractHeadsTheStoryAndScanFindsItsNumber)
{
    QTemporaryDir tmp;
    const QString file = QString(QV_FIXTURES_DIR) + "/" + GetParam().file;
    const auto extract = RunCli(tmp.path(), {"extract", file});
    EXPECT_EQ(extract.exitCode, 0) << extract.err.toStdString();
    const QStringList lines = QString::fromUtf8(extract.out).remove('\r').split('\n');
    const qsizetype heading = lines.indexOf(GetParam().heading);
    ASSERT_GE(heading, 1) << extract.out.toStdString(); // after the body
    EXPECT_GT(lines.indexOf(GetParam().line, heading), heading) << extract.out.toStdString();

    const auto scan =
        RunCli(tmp.path(), {"scan", "--json", "--no-progress", "--criterion", GetParam().criterion, file});
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString() << scan.out.toStdString();
    EXPECT_TRUE(scan.out.contains(("\"location\":\"" + file + "\"").toUtf8())) << scan.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StoryCliTest,
    testing::Values(StoryCase{"mail/subject.eml", "==> header fields <==", "Subject: SSN 078-05-1120 on file",
                              "social-security:1120"},
                    StoryCase{"text/libreoffice_stories.rtf",
                              "==> footers <==", "Footer card 4111 1111 1111 1234", "credit-card:1234"},
                    StoryCase{"presentation/libreoffice.ppt", "==> notes <==",
                              "Remember the SSN 078-05-1120 of the clerk", "social-security:1120"}),
    [](const testing::TestParamInfo<StoryCase> &info) {
        return QString(info.param.file).section('/', -1).replace('.', '_').toStdString();
    });

} // namespace
