// quorvane-cli over pictures: their recognised text scanned and marked, --no-ocr, extract.

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs quorvane-cli over pictures, alone and inside documents, and checks that text read by OCR is
// found, marked as such, and left out when OCR is turned off. RunCli starts the program with its
// data and settings folders below the given root, so the user's own criteria and settings play no
// part. The fixture fills a tree with one picture and one text file that the same criterion finds,
// which lets the tests compare a marked result with a plain one. Later tests add documents below
// that tree or read fixtures directly.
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
        // A fatal failure in SetUp keeps the test body from running, so nothing is written or
        // scanned when the temporary folder could not be made.
        ASSERT_TRUE(tmp.isValid());
        tree = tmp.path() + "/tree";
        // The picture is copied, not scanned in place, so that it shares one root with typed.txt
        // and a single scan meets both.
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
        // The two findings may come in either order, so each line is classified by its location
        // and not by its position.
        const bool picture = line.contains("\"location\":\"" + tree + "/scan.png\"");
        // The field must be there for the picture and absent for the text file. Together with the
        // next check this means a finding without OCR carries no "ocr" field at all, not one set
        // to false.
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
    // One row for the picture is required before marked[0] is read; indexing an empty list would
    // crash the test program.
    ASSERT_EQ(marked.size(), 1) << r.out.toStdString();
    // The mark has to close the row, after whatever else is printed on it, hence endsWith and not
    // contains.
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
    // The one finding is that of typed.txt. The unread picture does not count as a failure.
    EXPECT_TRUE(out.contains("\"findings\":1,\"failed\":0")) << r.out.toStdString();
}

// A picture named on the command line says why it is not read; one met in a folder does not.
TEST_F(PicturesCliTest, NoOcrSaysWhyANamedPictureIsNotRead)
{
    const auto named = RunCli(tmp.path(), {"scan", "--json", "--no-ocr", "--no-progress", "--criterion",
                                           "social-security:6789", tree + "/scan.png"});
    // Nothing was found, so the exit code is 1, as after a scan without results; a picture passed
    // over is not a usage error, which would give 2.
    EXPECT_EQ(named.exitCode, 1) << named.err.toStdString();
    EXPECT_TRUE(
        named.out.contains("{\"event\":\"skipped\",\"location\":\"" + (tree + "/scan.png").toUtf8() +
                           "\",\"reason\":\"Pictures are not read while text recognition (OCR) is off\"}"))
        << named.out.toStdString();
    EXPECT_TRUE(named.out.contains("\"skipped\":1}")) << named.out.toStdString();
    // Without --json the same reason goes to stderr, as location and text, and not to stdout as an
    // event.
    const auto human = RunCli(tmp.path(), {"scan", "--no-ocr", "--no-progress", "--criterion",
                                           "social-security:6789", tree + "/scan.png"});
    EXPECT_TRUE(human.err.contains("skipped: " + (tree + "/scan.png").toUtf8() +
                                   ": Pictures are not read while text recognition (OCR) is off"))
        << human.err.toStdString();
    // The same path without --no-ocr gives a finding and exit code 0, so the skip above came from
    // the option and not from the picture.
    const auto read = RunCli(tmp.path(), {"scan", "--json", "--no-progress", "--criterion",
                                          "social-security:6789", tree + "/scan.png"});
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_FALSE(read.err.contains("skipped")) << read.err.toStdString();
    const auto walked = RunCli(tmp.path(), {"scan", "--json", "--no-ocr", "--no-progress", "--criterion",
                                            "social-security:6789", tree});
    EXPECT_FALSE(walked.err.contains("skipped")) << walked.err.toStdString();
}

// The pictures of documents and the scanned pages of PDFs, through the program: found at the
// member's location (the document's own for a PDF page) and marked; `extract` shows their text.
TEST_F(PicturesCliTest, PicturesInsideDocumentsAndScannedPdfPages)
{
    qvtest::WriteFile(tree + "/docs/letter.docx", qvtest::ReadFile(Picture("pasted_scan.docx")));
    qvtest::WriteFile(tree + "/docs/fax.pdf", qvtest::ReadFile(Picture("scan_g4.pdf")));
    // Only the docs folder is scanned, which keeps scan.png and typed.txt out of the two findings
    // expected.
    const auto r = RunCli(tmp.path(), {"scan", "--json", "--no-progress", "--criterion",
                                       "social-security:6789", tree + "/docs"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList found;
    for (const QString &line : QString::fromUtf8(r.out).split('\n'))
        if (line.contains("\"event\":\"found\""))
            found << line;
    // The lines are alike up to the location, so sorting puts fax.pdf before letter.docx and the
    // indexes below can be relied on.
    found.sort();
    ASSERT_EQ(found.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(found[0].contains("\"location\":\"" + tree + "/docs/fax.pdf\"")) << found[0].toStdString();
    // For a picture inside a document the location runs on into the member path, while
    // real_location stops at the file on disk.
    EXPECT_TRUE(found[1].contains("\"location\":\"" + tree +
                                  "/docs/letter.docx/word/media/image1.png\",\"real_location\":\"" + tree +
                                  "/docs/letter.docx\""))
        << found[1].toStdString();
    for (const QString &line : found)
        EXPECT_TRUE(line.contains(",\"ocr\":true")) << line.toStdString();

    const auto pdf = RunCli(tmp.path(), {"extract", Picture("scan_g4.pdf")});
    EXPECT_EQ(pdf.exitCode, 0) << pdf.err.toStdString();
    // With carriage returns removed and the text split, contains looks for a whole line, so the
    // number inside a longer line would not pass.
    EXPECT_TRUE(QString::fromUtf8(pdf.out).remove('\r').split('\n').contains("SSN 123-45-6789"))
        << pdf.out.toStdString();
    const auto docx = RunCli(tmp.path(), {"extract", Picture("pasted_scan.docx")});
    EXPECT_EQ(docx.exitCode, 0) << docx.err.toStdString();
    const QStringList lines = QString::fromUtf8(docx.out).remove('\r').split('\n', Qt::SkipEmptyParts);
    // The picture's member path serves as heading. Text of the document itself may come before it,
    // so the position is looked up and not assumed.
    const qsizetype heading = lines.indexOf("==> word/media/image1.png <==");
    ASSERT_GE(heading, 0) << docx.out.toStdString();
    // mid(heading) reaches to the end of the output, so this also requires that nothing follows
    // the recognised line.
    EXPECT_EQ(lines.mid(heading), (QStringList{"==> word/media/image1.png <==", "SSN 123-45-6789"}));
}

TEST_F(PicturesCliTest, ExtractPrintsTheRecognisedText)
{
    const auto r = RunCli(tmp.path(), {"extract", Picture("upside_down.png")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Empty lines are dropped because the spacing between recognised lines is not what is tested;
    // the wording and the order of the four lines are.
    EXPECT_EQ(QString::fromUtf8(r.out).remove('\r').split('\n', Qt::SkipEmptyParts),
              (QStringList{"Dear customer,", "your statement is below.", "SSN 123-45-6789",
                           "Keep this letter safe."}));
}

} // namespace
