// quorvane-cli extract and scan over the real files of tests/fixtures/linux: CSV from Python and
// LibreOffice, a GNU tar, a gzip file, a Python-made mbox beside its index, presentations from
// LibreOffice Impress and an e-book.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The full path matters beyond opening the file: extract prints it in the headings of archive
// members, so the expected texts below are built with the same function.
QString Fixture(const QString &name)
{
    return QString(QV_FIXTURES_DIR) + "/linux/" + name;
}

// The caller owns the data folder, so each test starts with empty settings. The code page is fixed
// at 1252 because the expected texts contain letters decoded with it, which would otherwise depend
// on the machine.
qvtest::ProcessResult Cli(const QTemporaryDir &data, const QStringList &args)
{
    return qvtest::RunProgram(qvtest::BinPath("quorvane-cli"), args,
                              {"QUORVANE_DATA_DIR=" + data.path() + "/data",
                               "XDG_CONFIG_HOME=" + data.path() + "/config", "QUORVANE_ACP=1252"},
                              60000);
}

// One file and what extract has to print for it. The lines of expected are joined into one block,
// so a line between two of them makes the case fail; the entries of absent are looked for one by
// one.
struct ExtractCase {
    const char *file;     // below tests/fixtures/linux
    QStringList expected; // lines that must follow each other in the output
    QStringList absent;   // text that must not be in it
};

class LinuxExtractTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(LinuxExtractTest, PrintsTheTextAScanSearches)
{
    QTemporaryDir data;
    const auto r = Cli(data, {"extract", Fixture(GetParam().file)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Carriage returns are removed so that files with CR LF and with LF can share expectations
    // written with a plain line feed.
    const QString out = QString::fromUtf8(r.out).remove('\r');
    // The first expected line may begin in the middle of a printed line and the last may stop
    // short of its end. Those between must match whole.
    EXPECT_TRUE(out.contains(GetParam().expected.join('\n'))) << out.toStdString();
    // A byte-order mark is never part of the text.
    EXPECT_FALSE(r.out.startsWith("\xEF\xBB\xBF"));
    for (const QString &a : GetParam().absent)
        EXPECT_FALSE(out.contains(a)) << a.toStdString() << "\n" << out.toStdString();
}

// The letter ü is stored as the bytes C3 BC, which code page 1252 reads as two characters, U+00C3
// and U+00BC; hence the odd spelling of the name in the first two cases.
INSTANTIATE_TEST_SUITE_P(
    Files, LinuxExtractTest,
    testing::Values(
        // UTF-8 without a byte-order mark is read in the ANSI code page, as a ".txt" is (the
        // tests run with 1252): the letters beyond ASCII differ, the numbers do not.
        ExtractCase{"python.csv", {"Z\"\" M\u00c3\u00bcller\",4111 1111 1111 1234,\"paid, on time\"", "Bob,4111-1111-1111-5678,\"line one", "line two\""}, {}},
        ExtractCase{"libreoffice.csv", {"M\u00c3\u00bcller\";\"4111 1111 1111 1234\";\"paid, on time\""}, {}},
        ExtractCase{"python-bom.tsv", {"Name\tSSN", "\"Ana\tTab\"\t078-05-1120"}, {}},
        ExtractCase{"backup.tar.xz",
                    {"==> " + Fixture("backup.tar.xz") + "/home/docs/pay.txt <==", "payroll",
                     "Employee card 4111 1111 1111 1234"},
                    {}},
        ExtractCase{"notes.txt.gz",
                    {"==> " + Fixture("notes.txt.gz") + "/notes.txt <==", "payroll", "Employee card 4111 1111 1111 1234"},
                    {}},
        ExtractCase{"tb/Inbox",
                    {"==> " + Fixture("tb/Inbox") + "/2/statement.csv <==", "Account,Card", "checking,4111 1111 1111 1234",
                     "==> " + Fixture("tb/Inbox") + "/2/notes.txt.gz/notes.txt <==", "card 4111111111111234"},
                    {}},
        // The speaker notes follow the slides, in slide order.
        ExtractCase{"talk.pptx",
                    {"Slide 11", "", "==> notes <==", "Speaker note 1 card 4111111111119999",
                     "Speaker note 2 card 4111111111119999"},
                    {}},
        ExtractCase{"talk.odp", {"==> notes <==", "Speaker note 1 card 4111111111119999"}, {}},
        ExtractCase{"book.epub", {"Chapter two comes first in the spine. SSN 078-05-1120"}, {}}),
    [](const auto &info) {
        // GoogleTest does not accept a dot, dash or slash in a test name, so tb/Inbox becomes
        // tb_Inbox. The names must stay distinct after this change.
        QString n = QString(info.param.file);
        for (QChar &c : n)
            if (!c.isLetterOrNumber())
                c = '_';
        return n.toStdString();
    });

TEST(LinuxFormatsCli, SlidesAndChaptersComeInTheirOrder)
{
    QTemporaryDir data;
    auto r = Cli(data, {"extract", Fixture("talk.pptx")});
    const QString slides = QString::fromUtf8(r.out);
    // Sorted as text, "Slide 10" would come before "Slide 9"; these two checks hold only for the
    // order by number.
    EXPECT_LT(slides.indexOf("Slide 9"), slides.indexOf("Slide 10"));
    EXPECT_LT(slides.indexOf("Slide 10"), slides.indexOf("Slide 11"));
    r = Cli(data, {"extract", Fixture("book.epub")});
    const QString book = QString::fromUtf8(r.out);
    // The book's spine puts chapter two first, so the reading order has to come from there and not
    // from the chapter numbers.
    EXPECT_LT(book.indexOf("Chapter two"), book.indexOf("Chapter one"));
    EXPECT_GE(book.indexOf("Chapter one"), 0);
}

// Copies the fixtures into a tree of its own and scans them in one run, which also brings in the
// mailbox's index file, from which no finding is expected.
TEST(LinuxFormatsCli, ScanFindsEveryNumberAtItsLocation)
{
    QTemporaryDir data, tree;
    for (const char *f : {"python.csv", "libreoffice.csv", "python-bom.tsv", "backup.tar.xz", "notes.txt.gz",
                          "talk.pptx", "talk.odp", "book.epub", "tb/Inbox", "tb/Inbox.msf"}) {
        // QFile::copy does not create folders, and the two files under tb need one.
        QDir().mkpath(QFileInfo(tree.filePath(f)).absolutePath());
        ASSERT_TRUE(QFile::copy(Fixture(f), tree.filePath(QLatin1String(f))));
    }
    const auto r = Cli(data, {"scan", "--json", "--no-progress", "--criterion", "credit-card:1234",
                              "--criterion", "credit-card:9999", tree.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList found;
    // Trimming removes the last line break, which would otherwise leave an empty piece to be
    // parsed as JSON.
    for (const QByteArray &line : r.out.trimmed().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("event").toString() == "found")
            found << o.value("location").toString().remove(tree.path() + "/") + " " + o.value("value").toString();
        // A failure of any file fails the test and shows the event, even when all the expected
        // numbers are found.
        if (o.value("event").toString() == "failed")
            ADD_FAILURE() << line.toStdString();
    }
    // Sorting makes the comparison independent of the order in which files are scanned. Repeated
    // entries stay, so the number of findings in each file is checked too.
    found.sort();
    // Compared as one text, so that a failure shows both lists in full.
    EXPECT_EQ(found.join("\n").toStdString(),
              QStringList({"backup.tar.xz/home/docs/pay.txt 1234", "backup.tar.xz/home/docs/python.csv 1234",
                           "book.epub 1234", "libreoffice.csv 1234", "notes.txt.gz/notes.txt 1234",
                           "python-bom.tsv 1234", "python.csv 1234", "talk.odp 1234",
                           // the speaker note of each of the 11 slides
                           "talk.odp 9999", "talk.odp 9999", "talk.odp 9999", "talk.odp 9999", "talk.odp 9999",
                           "talk.odp 9999", "talk.odp 9999", "talk.odp 9999", "talk.odp 9999", "talk.odp 9999",
                           "talk.odp 9999", "talk.pptx 1234",
                           // one speaker note of each of the 11 slides
                           "talk.pptx 9999", "talk.pptx 9999", "talk.pptx 9999", "talk.pptx 9999", "talk.pptx 9999",
                           "talk.pptx 9999", "talk.pptx 9999", "talk.pptx 9999", "talk.pptx 9999", "talk.pptx 9999",
                           "talk.pptx 9999",
                           "tb/Inbox/2/notes.txt.gz/notes.txt 1234", "tb/Inbox/2/statement.csv 1234",
                           "tb/Inbox/3 1234"})
                  .join("\n")
                  .toStdString());
}

} // namespace
