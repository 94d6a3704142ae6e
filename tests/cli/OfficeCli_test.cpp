// quorvane-cli extract and scan over office documents, run as a separate program.
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs quorvane-cli on office fixtures and compares its output with text known in advance. One
// test prints documents with extract; the other copies four of them into one folder and scans it
// with JSON output. Fixture gives the path of a document, and Cli runs the program with a
// temporary data folder, which the runs inside one test share.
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
    // The body, then each story under its heading.
    EXPECT_EQ(r.out, "Body card 4111111111111234 is here.\nText with a note after the note.\nTab\tseparated\n"
                     "==> headers <==\nHeader card 4111111111119999\n==> footers <==\nFooter card 4111111111118888\n"
                     "==> footnotes <==\n\tFootnote card 4111111111117777\n");

    // The OpenDocument file prints its stories in another order, footnotes ahead of headers and
    // footers, so the two formats need separate expected texts.
    r = Cli(data, {"extract", Fixture("notes.odt")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(
        r.out,
        "\nBody card 4111111111111234 is here.\nText with a note after the note.\nTab\tseparated\n\n"
        "==> footnotes <==\nFootnote card 4111111111117777\n==> headers <==\nHeader card 4111111111119999\n"
        "==> footers <==\nFooter card 4111111111118888\n");

    r = Cli(data, {"extract", Fixture("sheet.ods")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Only a fragment is compared: three neighbouring values, each on its own line with an empty
    // line between them. What the sheet prints before and after them is left open.
    EXPECT_TRUE(r.out.contains("\nAlice\n\n4111111111111234\n\n12.5\n")) << r.out.toStdString();
}

TEST(OfficeCli, ScanFindsTheNumbersOfTheStoriesRead)
{
    QTemporaryDir data, tree;
    for (const char *f : {"notes.docx", "pydocx.docx", "sheet.ods", "body.odt"})
        ASSERT_TRUE(QFile::copy(Fixture(f), tree.filePath(QLatin1String(f))));
    const auto r = Cli(data, {"scan", "--json", "--no-progress", "--criterion", "credit-card:1234",
                              "--criterion", "credit-card:9999", "--criterion", "credit-card:8888",
                              "--criterion", "credit-card:5555", tree.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    // Each file's findings as "file:value": the Word XML files' headers, footers and hidden runs
    // are read too.
    QStringList found;
    for (const QByteArray &line : lines) {
        if (!line.contains("\"event\":\"found\""))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        found << QFileInfo(o["location"].toString()).fileName() + ":" + o["value"].toString();
    }
    // Sorting makes the comparison independent of the order in which the files are reported. A
    // number found twice in one file would still show as an extra entry.
    found.sort();
    EXPECT_EQ(found, QStringList({"body.odt:1234", "notes.docx:1234", "notes.docx:8888", "notes.docx:9999",
                                  "pydocx.docx:1234", "pydocx.docx:5555", "pydocx.docx:8888", "pydocx.docx:9999",
                                  "sheet.ods:1234"}));
    // The summary is the last line, and its file count covers the four copies made above.
    EXPECT_TRUE(lines.last().contains("\"files\":4")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains("\"failed\":0")) << lines.last().toStdString();
}

} // namespace
