// quorvane-cli extract and scan over office documents, run as a separate program.
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Fixture(const char *name)
{
    return QStringLiteral(QV_FIXTURES_DIR "/office/") + QLatin1String(name);
}

qvtest::ProcessResult Cli(const QTemporaryDir &data, const QStringList &args)
{
    return qvtest::RunCli(data.path(), args);
}

TEST(OfficeCli, ExtractPrintsTheBodyLines)
{
    QTemporaryDir data;
    auto r = Cli(data, {"extract", Fixture("notes.docx")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              "Body card 4111111111111234 is here.\nText with a note after the note.\nTab\tseparated\n");

    r = Cli(data, {"extract", Fixture("notes.odt")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(
        r.out,
        "\nBody card 4111111111111234 is here.\nText with a note after the note.\nTab\tseparated\n\n"
        "==> footnotes <==\nFootnote card 4111111111117777\n==> headers <==\nHeader card 4111111111119999\n"
        "==> footers <==\nFooter card 4111111111118888\n");

    r = Cli(data, {"extract", Fixture("sheet.ods")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("\nAlice\n\n4111111111111234\n\n12.5\n")) << r.out.toStdString();
}

TEST(OfficeCli, ScanFindsBodyNumbersOnly)
{
    QTemporaryDir data, tree;
    for (const char *f : {"notes.docx", "pydocx.docx", "sheet.ods", "body.odt"})
        ASSERT_TRUE(QFile::copy(Fixture(f), tree.filePath(QLatin1String(f))));
    const auto r = Cli(data, {"scan", "--json", "--no-progress", "--criterion", "credit-card:1234",
                              "--criterion", "credit-card:9999", "--criterion", "credit-card:8888",
                              "--criterion", "credit-card:5555", tree.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    int found = 0;
    for (const QByteArray &line : lines) {
        if (line.contains("\"event\":\"found\"")) {
            ++found;
            EXPECT_TRUE(line.contains("\"value\":\"1234\"")) << line.toStdString();
        }
    }
    EXPECT_EQ(found, 4);
    EXPECT_TRUE(lines.last().contains("\"files\":4")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains("\"failed\":0")) << lines.last().toStdString();
}

} // namespace
