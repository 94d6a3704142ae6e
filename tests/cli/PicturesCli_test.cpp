// quorvane-cli over pictures: their recognised text scanned and marked, --no-ocr, extract.

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

qvtest::ProcessResult RunCli(const QString &root, const QStringList &args)
{
    return qvtest::RunProgram(qvtest::BinPath("quorvane-cli"), args,
                              {"QUORVANE_DATA_DIR=" + root + "/data", "XDG_CONFIG_HOME=" + root + "/config"},
                              120000);
}

QString Picture(const QString &name)
{
    return QString(QV_FIXTURES_DIR) + "/pictures/" + name;
}

class PicturesCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        tree = tmp.path() + "/tree";
        qvtest::WriteFile(tree + "/scan.png", qvtest::ReadFile(Picture("ssn.png")));
        qvtest::WriteFile(tree + "/typed.txt", "SSN 123-45-6789\n");
    }
    QTemporaryDir tmp;
    QString tree;
};

TEST_F(PicturesCliTest, JsonMarksTheFindingsReadByOcrOnly)
{
    const auto r =
        RunCli(tmp.path(), {"scan", "--json", "--no-progress", "--criterion", "social-security:6789", tree});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList found;
    for (const QString &line : QString::fromUtf8(r.out).split('\n'))
        if (line.contains("\"event\":\"found\""))
            found << line;
    ASSERT_EQ(found.size(), 2) << r.out.toStdString();
    for (const QString &line : found) {
        const bool picture = line.contains("\"location\":\"" + tree + "/scan.png\"");
        EXPECT_EQ(line.contains(",\"ocr\":true"), picture) << line.toStdString();
        EXPECT_FALSE(line.contains("\"ocr\":false")) << line.toStdString();
    }
}

TEST_F(PicturesCliTest, TheHumanOutputMarksTheRowReadByOcr)
{
    const auto r = RunCli(tmp.path(), {"scan", "--no-progress", "--criterion", "social-security:6789", tree});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList marked, plain;
    for (const QString &line : QString::fromUtf8(r.out).split('\n')) {
        if (line.contains("scan.png"))
            marked << line;
        if (line.contains("typed.txt"))
            plain << line;
    }
    ASSERT_EQ(marked.size(), 1) << r.out.toStdString();
    EXPECT_TRUE(marked[0].endsWith("  [read by OCR]")) << marked[0].toStdString();
    ASSERT_EQ(plain.size(), 1) << r.out.toStdString();
    EXPECT_FALSE(plain[0].contains("OCR")) << plain[0].toStdString();
}

TEST_F(PicturesCliTest, NoOcrLeavesPicturesUnread)
{
    const auto r = RunCli(tmp.path(), {"scan", "--json", "--no-ocr", "--no-progress", "--criterion",
                                       "social-security:6789", tree});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_FALSE(out.contains("scan.png")) << r.out.toStdString();
    EXPECT_TRUE(out.contains("\"location\":\"" + tree + "/typed.txt\"")) << r.out.toStdString();
    EXPECT_TRUE(out.contains("\"findings\":1,\"failed\":0")) << r.out.toStdString();
}

TEST_F(PicturesCliTest, ExtractPrintsTheRecognisedText)
{
    const auto r = RunCli(tmp.path(), {"extract", Picture("upside_down.png")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out).remove('\r').split('\n', Qt::SkipEmptyParts),
              (QStringList{"Dear customer,", "your statement is below.", "SSN 123-45-6789",
                           "Keep this letter safe."}));
}

} // namespace
