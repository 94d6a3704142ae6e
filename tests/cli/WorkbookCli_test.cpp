// quorvane-cli extract and scan over workbooks, run as a separate program.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The folder macro has to be a string literal, as it is joined to the text beside it at compile
// time.
QString Fixture(const char *name)
{
    return QStringLiteral(QV_FIXTURES_DIR "/spreadsheet/") + QLatin1String(name);
}

qvtest::ProcessResult Cli(const QTemporaryDir &data, const QStringList &args)
{
    return qvtest::RunCli(data.path(), args);
}

} // namespace

TEST(WorkbookCli, ExtractPrintsOneCellALine)
{
    QTemporaryDir data;
    for (const char *f : {"libreoffice.xls", "libreoffice.xlsx", "openpyxl.xlsx"}) {
        const auto r = Cli(data, {"extract", Fixture(f)});
        EXPECT_EQ(r.exitCode, 0) << f << ": " << r.err.toStdString();
        // Cells come out in row order, a line for each, and the same start is expected from the
        // old binary format and from both writers of the new one.
        EXPECT_TRUE(r.out.startsWith("Name\nCard\nAccount\n")) << f << ": " << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("\nAlice\n4111 1111 1111 1234\n123456789012345\n")) << f;
        // The result stored with a formula is not printed, only what was typed into a cell.
        EXPECT_FALSE(r.out.contains("4111111111119999")) << f << ": a formula's result";
    }
}

TEST(WorkbookCli, ScanFindsTypedNumbersInBothFormats)
{
    QTemporaryDir data, tree;
    // Copied into a folder of their own, so the file count below covers these three and no other
    // fixture.
    for (const char *f : {"libreoffice.xls", "libreoffice.xlsx", "handwritten.xlsx"})
        ASSERT_TRUE(QFile::copy(Fixture(f), tree.filePath(QLatin1String(f))));
    // Numbers ending in 9999 are asked for as well, so a formula's result taken for typed text
    // would show up as an extra finding with the wrong value.
    const auto r = Cli(data, {"scan", "--json", "--no-progress", "--criterion", "credit-card:1234", "--criterion",
                              "credit-card:9999", tree.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    int found = 0;
    for (const QByteArray &line : lines) {
        if (line.contains("\"event\":\"found\"")) {
            ++found;
            EXPECT_TRUE(line.contains("\"value\":\"1234\"")) << line.toStdString();
        }
    }
    EXPECT_EQ(found, 3);
    // The last line is the summary. No failed file means that the three findings do not hide a
    // workbook that could not be read.
    EXPECT_TRUE(lines.last().contains("\"files\":3")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains("\"failed\":0")) << lines.last().toStdString();
}
