// quorvane-cli scan, criteria, extract, ignore and shred, run as a separate program over
// temporary trees and a temporary data folder.

#include "PdfWriter.h"
#include "TestSupport.h"
#include "ZipWriter.h"
#include "../core/Formats/ArchiveSamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives quorvane-cli as a user or script would and checks its exit codes, both output streams and
// the files it leaves. The fixture gives a test its own tree to scan, data folder and settings
// folder, all below one temporary root; Make fills the tree, Run starts the program, and Lines and
// Json take its output apart. Runs within a test share the data folder, so criteria or ignored
// findings saved by one are seen by the next, and the order of such calls matters. Tests that send
// signals or need overlapping runs start QProcess themselves with the same two environment
// variables.
class CliTest : public ::testing::Test {
protected:
    // Only tree is created here. The data folder is left to the program, or to a test that places
    // a file in it beforehand.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        tree = root + "/tree";
        data = root + "/data";
        QDir().mkpath(tree);
    }

    // Both variables point below root, so neither the user's saved criteria and ignore list nor
    // their settings can change a result. A test that wants a setting writes it below root/config.
    qvtest::ProcessResult Run(const QStringList &args)
    {
        return qvtest::RunProgram(qvtest::BinPath("quorvane-cli"), args,
                                  {"QUORVANE_DATA_DIR=" + data, "XDG_CONFIG_HOME=" + root + "/config"},
                                  60000);
    }
    void Make(const QString &rel, const QByteArray &bytes) { qvtest::WriteFile(tree + "/" + rel, bytes); }

    // Empty parts are skipped, so the closing line break does not count as a line. Blank lines in
    // the output vanish too, which means the counts taken from this speak of non-empty lines only.
    static QStringList Lines(const QByteArray &out)
    {
        return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    }

    // The folder is deleted when the fixture object goes, and GoogleTest makes a new object for
    // each test, so no files pass from one test to another.
    QTemporaryDir tmp;
    QString root, tree, data;
};

// A line that does not parse is recorded as a failure without ending the test, and an empty object
// comes back. Callers may therefore look up fields without checking first, and the interrupt test
// uses isEmpty to notice a broken line.
QJsonObject Json(const QString &line)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << line.toStdString();
    return doc.object();
}

TEST_F(CliTest, JsonEventsInReportOrderWithTheFinishedTotalsLast)
{
    // Both spellings end in 1234 and are reported as separate events. The check is "fail" because
    // the Luhn sum of 4111 1111 1111 1234 is 38, which is not a multiple of 10.
    Make("a.txt", "card 4111 1111 1111 1234 and 4111-1111-1111-1234\r\n");
    Make("sub/b.log", "ssn 123-45-6789\n");
    Make("sub/c.qvx", "4111 1111 1111 1234\n"); // no handler
    // Opening a FIFO for reading blocks until something writes to it, so the scan has to go by the
    // kind of file and not by its .txt name, or this run would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + "/x.txt").constData(), 0600), 0);
    const auto r = Run({"scan", "--criterion", "credit-card:1234", "--criterion=social-security:6789",
                        "--json", "--no-progress", tree});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 5) << r.out.toStdString();
    // Two files are a.txt and b.log, and three findings are two cards and one social security
    // number. The skipped count covers the FIFO but not c.qvx.
    EXPECT_EQ(lines.last(), R"({"event":"finished","files":2,"findings":3,"failed":0,"skipped":1})");
    // The FIFO named like a text file is passed over, and said so (during the walk, before
    // any file is read); the file no handler reads is not.
    EXPECT_EQ(lines.first(),
              R"({"event":"skipped","location":")" + tree + R"(/x.txt","reason":"Not a regular file"})");
    // The three findings sit between the skipped line and the summary. Sorted, both credit-card
    // lines come before the social-security one, whichever file was reported first.
    QStringList found = lines.mid(1, 3);
    found.sort();
    const QString a = tree + "/a.txt", b = tree + "/sub/b.log";
    EXPECT_EQ(
        found,
        (QStringList{R"({"event":"found","type":"credit-card","type_id":2,"value":"1234","location":")" + a +
                         R"(","real_location":")" + a + R"(","archive_name":"","check":"fail"})",
                     R"({"event":"found","type":"credit-card","type_id":2,"value":"1234","location":")" + a +
                         R"(","real_location":")" + a + R"(","archive_name":"","check":"fail"})",
                     R"({"event":"found","type":"social-security","type_id":1,"value":"6789","location":")" +
                         b + R"(","real_location":")" + b + R"(","archive_name":"","check":"pass"})"}));
}

TEST_F(CliTest, HumanOutputHasOneRowPerTypeLocationAndValue)
{
    // Three spellings of one number share type, location and value, so they fold into a single
    // row, while the summary still counts 3 findings. JSON output would give three events.
    Make("a.txt", "4111111111111234 4111 1111 1111 1234 4111-1111-1111-1234\n");
    const auto r = Run({"scan", "--no-progress", "--criterion", "credit-card:1234", tree});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // 4111 1111 1111 1234 fails the Luhn rule: the row is marked
    EXPECT_EQ(QString::fromUtf8(r.out), "Credit card  1234  " + tree +
                                            "/a.txt  (fails the card number rules)\n"
                                            "1 file scanned, 1 row (3 findings), 0 failed\n");
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString(); // stderr is no terminal: no progress line
}

// The user's size limit: a file of exactly the limit is read, one byte more is passed over
// and said so, in JSON and in the human output (a line on stderr and the count in the summary).
TEST_F(CliTest, MaxFileSizePassesOverLargerFilesAndSaysSo)
{
    // The line is 25 bytes long, so the limit becomes 25: exact.txt just fits and over.txt, with
    // one space more, has 26. Both hold the number, so a wrong comparison shows in the findings as
    // well.
    const QByteArray card = "card 4111 1111 1111 1111\n";
    Make("exact.txt", card);
    Make("over.txt", card + " ");
    const QString limit = QString::number(card.size());
    const auto json =
        Run({"scan", "--json", "--max-file-size", limit, "--criterion", "credit-card:1111", tree});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QStringList lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 3) << json.out.toStdString();
    // The size is judged during the walk, before files are read, which is why the skipped line
    // comes ahead of the finding.
    EXPECT_EQ(lines[0], R"({"event":"skipped","location":")" + tree +
                            R"(/over.txt","reason":"Larger than the limit of )" + limit + R"( bytes"})");
    EXPECT_EQ(Json(lines[1])["location"].toString(), tree + "/exact.txt");
    EXPECT_EQ(lines[2], R"({"event":"finished","files":1,"findings":1,"failed":0,"skipped":1})");

    const auto human =
        Run({"scan", "--no-progress", "--max-file-size=" + limit, "--criterion", "credit-card:1111", tree});
    ASSERT_EQ(human.exitCode, 0) << human.err.toStdString();
    // The whole of stderr is compared, so the skip must be said exactly once and nothing else may
    // be printed there.
    EXPECT_EQ(QString::fromUtf8(human.err),
              "quorvane-cli: skipped: " + tree + "/over.txt: Larger than the limit of " + limit + " bytes\n");
    EXPECT_TRUE(human.out.endsWith("1 file scanned, 1 row (1 finding), 0 failed, 1 skipped\n"))
        << human.out.toStdString();

    // 0 is no limit, the default too; the setting MaxFileSize gives the default.
    for (const QStringList &extra : {QStringList{"--max-file-size", "0"}, QStringList{}}) {
        const auto all =
            Run(QStringList{"scan", "--json", "--criterion", "credit-card:1111"} + extra + QStringList{tree});
        EXPECT_TRUE(Lines(all.out).last().contains(R"("files":2,"findings":2,"failed":0,"skipped":0)"))
            << all.out.toStdString();
    }
    // The setting as a dword or as a string of digits; the option overrides it.
    for (const QByteArray &value : {"dword:" + QByteArray::number(card.size(), 16).rightJustified(8, '0'),
                                    "\"" + QByteArray::number(card.size()) + "\""}) {
        // For the limit of 25 the first form is dword:00000019, hexadecimal padded to eight
        // digits, and the second is "25" in quotes. The file is written anew on each turn, so only
        // one form is in force at a time.
        qvtest::WriteFile(root + "/config/Quorvane/registry.reg",
                          "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane]\r\n"
                          "\"MaxFileSize\"=" +
                              value + "\r\n");
        const auto set = Run({"scan", "--json", "--criterion", "credit-card:1111", tree});
        EXPECT_TRUE(Lines(set.out).last().contains(R"("files":1,"findings":1,"failed":0,"skipped":1)"))
            << value.toStdString() << set.out.toStdString();
        // An explicit 0 has to lift the limit from the settings. If 0 were taken for "option not
        // given", the setting would apply again and over.txt would be skipped.
        const auto over = Run({"scan", "--json", "--max-file-size", "0", "--criterion", "credit-card:1111", tree});
        EXPECT_TRUE(Lines(over.out).last().contains(R"("files":2,"findings":2,"failed":0,"skipped":0)"))
            << value.toStdString() << over.out.toStdString();
    }

    // Only plain digits are accepted: "+5" is refused although many number parsers would take it,
    // and an empty value is an error and not a silent 0.
    for (const QString &bad : {"-1", "ten", "+5", ""}) {
        const auto r = Run({"scan", "--max-file-size", bad, "--criterion", "credit-card:1111", tree});
        EXPECT_EQ(r.exitCode, 2) << bad.toStdString();
        EXPECT_TRUE(r.err.contains("--max-file-size")) << r.err.toStdString();
    }
}

// Skipped reports keep their place in the ordered stream whatever the number of threads: those of
// the walk before any file, a link inside a tar among the tar's members.
TEST_F(CliTest, SkippedReportsComeInTheSameOrderOnEveryThreadCount)
{
    const QByteArray card = "card 4111 1111 1111 1111\n";
    // Each of the 12 folders gets a small text file, a log of 5025 bytes and a tar. Type '2' in a
    // tar header is a symbolic link. In 512-byte blocks the tar comes to 3584 bytes, which keeps
    // it below the limit of 4000 used here, so its members are reached.
    for (int i = 0; i < 12; ++i) {
        Make(QString("d%1/a.txt").arg(i), card);
        Make(QString("d%1/big.log").arg(i), card + QByteArray(5000, ' '));
        Make(QString("d%1/t.tar").arg(i), qvtest::TarFile("m.txt", card) +
                                              qvtest::TarHeader("l.txt", '2', 0, "m.txt") +
                                              qvtest::TarFile("n.txt", card) + QByteArray(1024, '\0'));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + "/d3/pipe.txt").constData(), 0600), 0);
    QByteArray first;
    for (const char *threads : {"1", "2", "5"}) {
        const auto r = Run({"scan", "--json", "--threads", threads, "--max-file-size", "4000", "--criterion",
                            "credit-card:1111", tree});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The run with one thread goes first and becomes the reference for the others. Its counts
        // are checked only once, since the later runs must equal it byte for byte.
        if (first.isEmpty()) {
            first = r.out;
            const QStringList lines = Lines(r.out);
            // Twelve logs over the limit, one FIFO and twelve links inside tars make 25 skipped
            // reports.
            EXPECT_EQ(lines.filter("\"event\":\"skipped\"").size(), 12 + 1 + 12);
            EXPECT_EQ(lines.filter("/l.txt\",\"reason\":\"Not a regular file\"").size(), 12);
            // A tar counts as one file, so 12 text files and 12 tars give 24. Findings are 12 from
            // the text files and 2 from each tar, 36 together.
            EXPECT_TRUE(lines.last().contains(R"("files":24,"findings":36,"failed":0,"skipped":25)"))
                << lines.last().toStdString();
        } else {
            EXPECT_EQ(r.out, first) << "--threads " << threads;
        }
    }
}

// A text file far over the old 1 MiB rule is scanned, and extract prints it to its last line.
TEST_F(CliTest, LargeTextFileIsScannedAndExtracted)
{
    QByteArray big;
    const QByteArray line = "2027-01-02 INFO nothing to see here, just a log line\n";
    // Whole lines are added until the text reaches at least 3145728 bytes. The number is appended
    // after them, so it can be found only if reading goes on to the very end.
    while (big.size() < 3 * 1048576)
        big += line;
    Make("app.log", big + "card 4111 1111 1111 1111\n");
    const auto r = Run({"scan", "--json", "--criterion", "credit-card:1111", tree});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Json(Lines(r.out).first())["location"].toString(), tree + "/app.log");
    const auto x = Run({"extract", tree + "/app.log"});
    ASSERT_EQ(x.exitCode, 0) << x.err.toStdString();
    // The card line with its line break is 25 bytes. Comparing the full size shows that nothing in
    // the middle was dropped, which endsWith alone could not.
    EXPECT_EQ(x.out.size(), big.size() + 25);
    EXPECT_TRUE(x.out.endsWith(line + "card 4111 1111 1111 1111\n"));
}

// On a terminal (a pseudo-terminal made by script(1), from util-linux) the progress line is
// drawn on stderr and cleared before each result row and the summary.
TEST_F(CliTest, AProgressLineOnlyOnATerminal)
{
    Make("a.txt", "4111 1111 1111 1234\n");
    const QString cmd =
        QStringLiteral("%1 scan --criterion credit-card:1234 %2").arg(qvtest::BinPath("quorvane-cli"), tree);
    // replace changes the string it is called on, so it works on a copy and cmd stays as it was
    // for the first run.
    const QString quietCmd = QString(cmd).replace(" scan ", " scan --no-progress ");
    // The -c option runs the command on the pseudo-terminal and -e hands back its exit code. Both
    // output streams of the program go to that one terminal, so r.out holds the progress line and
    // the results mixed.
    const auto r = qvtest::RunProgram("script", {"-qec", cmd, "/dev/null"}, {"QUORVANE_DATA_DIR=" + data});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("\r\x1b[K[  0%] " + QFile::encodeName(tree))) << r.out.toStdString();
    // A carriage return and ESC[K erase the progress line before the row is written over it. The
    // row ends in \r\n because the terminal turns each \n into that pair.
    EXPECT_TRUE(r.out.contains("\r\x1b[KCredit card  1234  " + QFile::encodeName(tree) +
                               "/a.txt  (fails the card number rules)\r\n"))
        << r.out.toStdString();
    const auto quiet =
        qvtest::RunProgram("script", {"-qec", quietCmd, "/dev/null"}, {"QUORVANE_DATA_DIR=" + data});
    EXPECT_FALSE(quiet.out.contains("\x1b[K")) << quiet.out.toStdString();
    EXPECT_TRUE(quiet.out.contains("1 file scanned"));
}

// Finding nothing is not an error, but scripts can tell it apart: 0 means something was found, 1
// nothing, and 2 a command that could not be carried out. The summary is still written.
TEST_F(CliTest, NothingFoundExitsWithOne)
{
    Make("a.txt", "4111 1111 1111 9999\n");
    const auto r = Run({"scan", "--json", "--criterion", "credit-card:1234", tree});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(Lines(r.out),
              QStringList{R"({"event":"finished","files":1,"findings":0,"failed":0,"skipped":0})"});
}

// A name is printed on the terminal with what could move the cursor or pass for a line of its
// own escaped; JSON carries it exactly (bytes that are not UTF-8 as \udcXX).
TEST_F(CliTest, NamesAreEscapedOnTheTerminalAndExactInJson)
{
    // The byte 0xFF occurs nowhere in valid UTF-8, so the name is put together as raw bytes and
    // opened with the system call, with no conversion through QString.
    const int fd = ::open(QFile::encodeName(tree).append("/bad\xff.txt").constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "ABCD\n", 5), 5);
    ::close(fd);
    // The first member name holds line breaks that would forge a result row, and the second holds
    // ESC[2J, which clears a terminal's screen.
    Make("forged.zip",
         qvtest::BuildZip({{"nl\nSocial security  6789  /home/forged.txt\n.txt", "ABCD\n"},
                           {"esc\x1b[2J.txt", "ABCD\n"}})
             .bytes);
    const auto human = Run({"scan", "--no-progress", "--criterion", "custom:abcd", tree});
    ASSERT_EQ(human.exitCode, 0) << human.err.toStdString();
    const QStringList rows = Lines(human.out);
    // An unescaped line break would split the first member's row and raise this count, and its
    // second piece would begin with "Social security", which the loop below rules out.
    ASSERT_EQ(rows.size(), 4) << human.out.toStdString(); // three rows and the summary
    for (const QString &row : rows) {
        EXPECT_FALSE(row.startsWith("Social security")) << row.toStdString();
        EXPECT_FALSE(row.contains(QChar(0x1b))) << row.toStdString();
    }
    EXPECT_TRUE(human.out.contains("/bad\\xff.txt")) << human.out.toStdString();
    EXPECT_TRUE(human.out.contains("nl\\nSocial security  6789  /home/forged.txt\\n.txt")) << human.out.toStdString();
    EXPECT_TRUE(human.out.contains("esc\\x1b[2J.txt")) << human.out.toStdString();

    const auto json = Run({"scan", "--json", "--criterion", "custom:abcd", tree});
    // The byte 0xFF is carried as U+DCFF, that is 0xDC00 plus the byte, so a reader of the JSON
    // can get the original byte back.
    EXPECT_TRUE(json.out.contains("/bad\\udcff.txt\"")) << json.out.toStdString();
    EXPECT_TRUE(json.out.contains("\"archive_name\":\"nl\\nSocial security  6789  /home/forged.txt\\n.txt\""))
        << json.out.toStdString();
    // Zero failures shows that the file with the undecodable name was also opened and read, not
    // just listed.
    EXPECT_EQ(Json(Lines(json.out).last())["failed"].toInt(), 0);
}

// Findings and failures print their parts as fields: the file on disk, the member path inside it
// (every archive and mail of the chain), and for a failure its reason.
TEST_F(CliTest, JsonFieldsOfNestedFindingsAndOfFailures)
{
    const QByteArray inner = qvtest::BuildZip({{"docs/a.txt", "card 4111 1111 1111 1234\n"}}).bytes;
    Make("outer.zip", qvtest::BuildZip({{"inner.zip", inner}}).bytes);
    // The content is a zip but the name says rar. The reason expected below begins with
    // GetListOfFiles, so this one fails when its members are listed.
    Make("zip-named.rar", qvtest::BuildZip({{"b.txt", "x"}}).bytes);
    qvtest::ZipEntry damaged("c.txt", "card 4111 1111 1111 1234\n");
    // The stored checksum no longer fits the data, so this archive can be listed but its member
    // fails on reading. The failure is looked up under the archive's own path, not the member's.
    damaged.crc = 0x12345678;
    Make("damaged.zip", qvtest::BuildZip({damaged}).bytes);
    const auto r = Run({"scan", "--json", "--criterion", "credit-card:1234", tree});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QMap<QString, QJsonObject> byLocation;
    for (const QString &l : Lines(r.out)) {
        const QJsonObject o = Json(l);
        // The summary has no location and would land in the map under an empty key. A second event
        // for one location would replace the first, which is harmless here because only chosen
        // locations are looked up.
        if (o["event"] != "finished")
            byLocation.insert(o["location"].toString(), o);
    }
    const QJsonObject found = byLocation.value(tree + "/outer.zip/inner.zip/docs/a.txt");
    EXPECT_EQ(found["event"], "found") << r.out.toStdString();
    EXPECT_EQ(found["real_location"], tree + "/outer.zip");
    EXPECT_EQ(found["archive_name"], "inner.zip/docs/a.txt");

    struct FailureCase {
        const char *file;
        const char *reasonStart;
    };
    for (const FailureCase &c : {FailureCase{"zip-named.rar", "GetListOfFiles: "}, FailureCase{"damaged.zip", ""}}) {
        const QJsonObject failed = byLocation.value(tree + "/" + c.file);
        EXPECT_EQ(failed["event"], "failed") << c.file << "\n" << r.out.toStdString();
        EXPECT_FALSE(failed["reason"].toString().isEmpty()) << c.file;
        EXPECT_TRUE(failed["reason"].toString().startsWith(c.reasonStart)) << failed["reason"].toString().toStdString();
    }

    // The human output says the same on stderr: the location, then why.
    const auto human = Run({"scan", "--no-progress", "--criterion", "credit-card:1234", tree});
    const QString err = QString::fromUtf8(human.err);
    EXPECT_TRUE(err.contains("could not scan: " + tree + "/zip-named.rar: GetListOfFiles: ")) << err.toStdString();
}

// A member whose name climbs out of its archive is shown as it stands, marked, and written
// nowhere on disk.
TEST_F(CliTest, MemberNamesThatClimbOutAreMarked)
{
    // A number that passes its check, so the human lines end with the location (and the mark).
    const QByteArray card = "card 4111 1111 1105 1234\n";
    // One name climbs and one does not, with the same content, so any difference between the two
    // results comes from the name alone.
    Make("a.zip", qvtest::BuildZip({{"../../../../tmp/qv-climb.txt", card}, {"ok/b.txt", card}}).bytes);
    const auto r = Run({"scan", "--json", "--criterion", "credit-card:1234", tree});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QMap<QString, QJsonObject> found;
    for (const QString &l : Lines(r.out)) {
        const QJsonObject o = Json(l);
        if (o["event"] == "found")
            found.insert(o["archive_name"].toString(), o);
    }
    ASSERT_EQ(found.size(), 2) << r.out.toStdString();
    const QJsonObject climbing = found.value("../../../../tmp/qv-climb.txt");
    EXPECT_EQ(climbing["location"], tree + "/a.zip/../../../../tmp/qv-climb.txt");
    // The field is written only when it is true. Readers should test for its presence, as the next
    // line does for the ordinary member.
    EXPECT_EQ(climbing["unsafe_name"], true);
    EXPECT_FALSE(found.value("ok/b.txt").contains("unsafe_name"));

    const auto human = Run({"scan", "--no-progress", "--criterion", "credit-card:1234", tree});
    const QString out = QString::fromUtf8(human.out);
    // The mark follows the location and ends the row. The ordinary row must end right after its
    // location, so the line break is part of both comparisons.
    EXPECT_TRUE(out.contains("/a.zip/../../../../tmp/qv-climb.txt  [unsafe member name]\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("/a.zip/ok/b.txt\n")) << out.toStdString();
    // This is a fixed path outside the temporary folder, so a file of that name left there by
    // anything else would fail the test too.
    EXPECT_FALSE(QFile::exists("/tmp/qv-climb.txt"));

    // A member of such a name that cannot be read: its failed line is marked too.
    Make("b.zip", qvtest::BuildZip({{"../../qv-climb.pdf", "not a document"}, {"ok.pdf", "not either"}}).bytes);
    // Only b.zip is named, which keeps the findings of a.zip out of the output.
    const auto failedJson = Run({"scan", "--json", "--criterion", "credit-card:1234", tree + "/b.zip"});
    QMap<QString, QJsonObject> failed;
    for (const QString &l : Lines(failedJson.out)) {
        const QJsonObject o = Json(l);
        if (o["event"] == "failed")
            failed.insert(o["location"].toString(), o);
    }
    ASSERT_EQ(failed.size(), 2) << failedJson.out.toStdString();
    EXPECT_EQ(failed.value(tree + "/b.zip/../../qv-climb.pdf")["unsafe_name"], true);
    EXPECT_FALSE(failed.value(tree + "/b.zip/ok.pdf").contains("unsafe_name"));
    const auto failedHuman = Run({"scan", "--no-progress", "--criterion", "credit-card:1234", tree + "/b.zip"});
    const QString err = QString::fromUtf8(failedHuman.err);
    // In a failure line the mark stands between the location and the colon, ahead of the reason.
    EXPECT_TRUE(err.contains("/b.zip/../../qv-climb.pdf  [unsafe member name]: ")) << err.toStdString();
    EXPECT_TRUE(err.contains("/b.zip/ok.pdf: ")) << err.toStdString();
}

TEST_F(CliTest, TheIgnoreListAppliesAndIsListed)
{
    Make("a.txt", "ABCD\n");
    Make("b.txt", "ABCD\n");
    // A key is the path, the value found and the type number run together without separators: the
    // path of a.txt, then ABCD, then 0 for a custom criterion.
    const QByteArray key = QFile::encodeName(tree + "/a.txt") + "ABCD0";
    // The file starts with a UTF-8 byte order mark and ends its line with \r\n. Neither may become
    // part of the key, or a.txt would be reported after all and the listing below would show the
    // extra bytes.
    qvtest::WriteFile(data + "/ignorelist.txt", "\xEF\xBB\xBF" + key + "\r\n");
    const auto r = Run({"scan", "--json", "--criterion", "custom:abcd", tree});
    ASSERT_EQ(r.exitCode, 0);
    const QStringList lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(Json(lines[0])["location"].toString(), tree + "/b.txt");
    EXPECT_EQ(Json(lines[1])["findings"].toInt(), 1);
    const auto l = Run({"ignore", "list"});
    EXPECT_EQ(l.exitCode, 0);
    EXPECT_EQ(l.out, key + "\n");
}

// A finding ignored by mistake is taken back by its line number in "ignore list" and is then
// reported again; the other keys stay.
TEST_F(CliTest, IgnoreRemoveTakesOneKeyBackByItsNumber)
{
    Make("a.txt", "ABCD\n");
    const QByteArray first = "/elsewhere/x.txtWXYZ0";
    const QByteArray second = QFile::encodeName(tree + "/a.txt") + "ABCD0";
    const QByteArray third = "/elsewhere/y.txt12342";
    qvtest::WriteFile(data + "/ignorelist.txt", "\xEF\xBB\xBF" + first + "\r\n" + second + "\r\n" + third + "\r\n");
    // The only match is on the list, so the scan ends as if nothing had been found. This run is
    // the baseline for the one after the removal.
    ASSERT_EQ(Run({"scan", "--json", "--criterion", "custom:abcd", tree}).exitCode, 1);

    // Numbers start at 1 in the order "ignore list" prints them, so 2 is the key of a.txt.
    const auto r = Run({"ignore", "remove", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "removed 2: " + second + "\n");
    // The file is compared byte for byte: the byte order mark, the \r\n endings and the order of
    // the remaining keys must survive the removal.
    EXPECT_EQ(qvtest::ReadFile(data + "/ignorelist.txt"), "\xEF\xBB\xBF" + first + "\r\n" + third + "\r\n");
    EXPECT_EQ(Run({"ignore", "list"}).out, first + "\n" + third + "\n");
    EXPECT_EQ(Run({"scan", "--json", "--criterion", "custom:abcd", tree}).exitCode, 0);

    // A number past the end changes nothing.
    const auto past = Run({"ignore", "remove", "3"});
    // Two keys are left, so 3 is now out of range although it was valid before the removal.
    // Numbers shift after each removal and should be read from a new listing.
    EXPECT_EQ(past.exitCode, 2);
    EXPECT_TRUE(past.err.contains("no ignored finding number '3' (there are 2")) << past.err.toStdString();
    EXPECT_EQ(Run({"ignore", "list"}).out, first + "\n" + third + "\n");
}

TEST_F(CliTest, JsonStringsAreEscaped)
{
    // Quote, backslash and tab are all legal in a Linux file name and must be escaped in a JSON
    // string. Parsing the line and comparing with the raw name checks both that it is valid and
    // that it gives the name back.
    Make("quo\"te\\back\tslash.txt", "ABCD\n");
    const auto r = Run({"scan", "--json", "--criterion", "custom:ABCD", tree});
    ASSERT_EQ(r.exitCode, 0);
    const QStringList lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(Json(lines[0])["location"].toString(), tree + "/quo\"te\\back\tslash.txt");
}

// name becomes the end of the test's name, so it must be unique and made of letters, digits and
// underscores. message need only occur somewhere in stderr.
struct UsageCase {
    const char *name;
    QStringList args;
    const char *message;
};

// CliTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class CliUsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsageTest, ExitsWithTwoAndSaysWhy)
{
    QStringList args = GetParam().args;
    // The cases are built before any fixture exists, so they cannot know the temporary path and
    // write TREE for it. The replacement works inside strings as well: "TREE/none" becomes a path
    // below the tree.
    args.replaceInStrings("TREE", tree);
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    // An error leaves stdout empty, so a program reading the results never takes a message for
    // one.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(GetParam().message)) << r.err.toStdString();
}

// Some cases depend on the order of steps. In "uk-nin: 12 " the text after the colon has four
// characters and is refused only because the spaces are trimmed before counting; "  ab\t" likewise
// has five before trimming and two after.
INSTANTIATE_TEST_SUITE_P(
    Errors, CliUsageTest,
    ::testing::Values(
        UsageCase{"five_digits",
                  {"scan", "--criterion", "credit-card:12345", "TREE"},
                  "Length of a criterion must be exactly 4 characters"},
        UsageCase{"three_after_trim",
                  {"scan", "--criterion", "uk-nin: 12 ", "TREE"},
                  "Length of a criterion must be exactly 4 characters"},
        UsageCase{"short_custom",
                  {"scan", "--criterion", "custom:abc", "TREE"},
                  "Length of a criterion must be at least 4 characters"},
        UsageCase{
            "unknown_type", {"scan", "--criterion", "passport:1234", "TREE"}, "unknown ID type 'passport'"},
        UsageCase{"type_13", {"scan", "--criterion", "13:1234", "TREE"}, "unknown ID type '13'"},
        UsageCase{"no_colon", {"scan", "--criterion", "1234", "TREE"}, "TYPE:TEXT"},
        UsageCase{"bad_option", {"scan", "--fast", "TREE"}, "unknown scan option '--fast'"},
        UsageCase{
            "missing_path", {"scan", "--criterion", "custom:abcd", "TREE/none"}, "no such file or folder"},
        UsageCase{"no_criteria", {"scan", "TREE"}, "no enabled criteria"},
        UsageCase{"add_five", {"criteria", "add", "ca-sin", "12345"}, "exactly 4 characters"},
        UsageCase{"add_letters_to_a_card", {"criteria", "add", "credit-card", "12ab"}, "ends in these characters"},
        UsageCase{"scan_letters_to_an_ssn", {"scan", "--criterion", "social-security:123x", "TREE"},
                  "ends in these characters"},
        UsageCase{"add_short_custom", {"criteria", "add", "custom", "  ab\t"}, "at least 4 characters"},
        UsageCase{"add_no_text", {"criteria", "add", "custom"}, "TYPE TEXT [DESCRIPTION]"},
        UsageCase{"remove_none", {"criteria", "remove", "1"}, "no criterion number '1'"},
        UsageCase{"enable_zero", {"criteria", "enable", "0"}, "no criterion number '0'"},
        UsageCase{"criteria_unknown", {"criteria", "frob"}, "unknown criteria command"},
        UsageCase{"ignore_unknown", {"ignore", "clear"}, "ignore takes: list | remove N"},
        UsageCase{"ignore_remove_none", {"ignore", "remove", "1"}, "no ignored finding number '1' (there are 0"},
        UsageCase{"ignore_remove_word", {"ignore", "remove", "first"}, "no ignored finding number 'first'"},
        UsageCase{"extract_two", {"extract", "a", "b"}, "exactly one FILE"},
        UsageCase{"empty_data_dir", {"--data-dir", "", "criteria", "list"}, "not an empty name"},
        UsageCase{"empty_data_dir_joined", {"criteria", "list", "--data-dir="}, "not an empty name"},
        UsageCase{"dash_path_after_double_dash",
                  {"scan", "--criterion", "custom:abcd", "--", "-x.txt"},
                  "no such file or folder: -x.txt"},
        UsageCase{"control_in_text", {"criteria", "add", "custom", "ab\ncd"}, "control characters"}),
    [](const auto &info) { return std::string(info.param.name); });

// Twenty programs adding at once each keep their criterion; a line break in a description can
// never write a criterion of its own into the file.
TEST_F(CliTest, CriteriaChangesFromManyProgramsAtOnceAreAllKept)
{
    // QProcess cannot be copied or moved, so the vector holds pointers. All twenty are started
    // before the first is waited for, which makes their changes to the criteria file overlap.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 20; ++i) {
        auto p = std::make_unique<QProcess>();
        // Setting a process environment replaces the inherited one as a whole, so it starts from
        // the system's and only the two folders are changed.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVANE_DATA_DIR", data);
        env.insert("XDG_CONFIG_HOME", root + "/config");
        p->setProcessEnvironment(env);
        p->start(qvtest::BinPath("quorvane-cli"), {"criteria", "add", "custom", QStringLiteral("WORD%1").arg(i)});
        runs.push_back(std::move(p));
    }
    for (auto &p : runs) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    // The description imitates a section of the criteria file. Written with its line breaks it
    // would read back as a further custom criterion, ZZZZ.
    const auto forged = Run({"criteria", "add", "social-security", "6789", "my SSN\n[99]\nType=0\nText=ZZZZ"});
    EXPECT_EQ(forged.exitCode, 0) << forged.err.toStdString();
    const auto list = Run({"criteria", "list"});
    const QStringList lines = Lines(list.out);
    // Twenty words and the one social security criterion. A lost change would make the count
    // smaller, a forged entry larger.
    EXPECT_EQ(lines.size(), 21) << list.out.toStdString();
    // The two leading spaces and the $ pin the whole word: without the end anchor WORD1 would also
    // match WORD10 to WORD19.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("  WORD%1$").arg(i))).size(), 1) << i;
    // This criterion was added after all the others had finished, so it is the last line. Its line
    // breaks have turned into spaces.
    EXPECT_TRUE(lines.last().endsWith("6789  my SSN [99] Type=0 Text=ZZZZ")) << lines.last().toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression("custom\\s+ZZZZ")).isEmpty()) << list.out.toStdString();
}

// What the command line cannot read it says, rather than acting as if there were nothing.
TEST_F(CliTest, AnUnreadableCriteriaFileIsAnErrorAndAPassedOverPathSaysWhy)
{
    // A folder in the file's place cannot be read as a file even by root, whom permission bits
    // would not stop.
    ASSERT_TRUE(QDir().mkpath(data + "/criterias.ini")); // there, but no file to read
    for (const QStringList &args : {QStringList{"criteria", "list"}, QStringList{"scan", tree},
                                    QStringList{"criteria", "add", "custom", "abcd"}}) {
        const auto r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("cannot read")) << r.err.toStdString();
    }
    // The refused "criteria add" must leave what it could not read in place and not put a new file
    // there.
    EXPECT_TRUE(QFileInfo(data + "/criterias.ini").isDir());

    Make("notes.pages", "ABCD");
    // One byte more than the 1048576 given as limit below.
    Make("big.txt", QByteArray(1048577, 'x'));
    // The criterion comes from the command line, and the scan runs although criterias.ini is still
    // unreadable: the exit code is 1 for nothing found, not 2.
    const auto r = Run({"scan", "--criterion", "custom:abcd", "--max-file-size", "1048576",
                        tree + "/notes.pages", tree + "/big.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains("no handler reads files like this, skipped: " + tree + "/notes.pages")) << r.err.toStdString();
    // Over the limit the scan sets, said once, by the scan.
    EXPECT_EQ(QString::fromUtf8(r.err).count("big.txt"), 1) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains("skipped: " + tree +
                                                  "/big.txt: Larger than the limit of 1048576 bytes"))
        << r.err.toStdString();
}

TEST_F(CliTest, CriteriaAreEditedWithTheEditorRules)
{
    // The text is trimmed and put in capitals before it is saved, so " 678z " is stored as 678Z,
    // as the listing further down shows.
    auto r = Run({"criteria", "add", "es-dni", " 678z ", "my DNI"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Run({"criteria", "add", "0", "\tSecret Word "}); // a type by its number
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The same kind and characters again is refused, whatever the description.
    r = Run({"criteria", "add", "es-dni", "678Z", "again"});
    // The comparison is made on kind and characters, and a duplicate gives exit code 1, where a
    // wrongly written criterion gives 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("already in the list")) << r.err.toStdString();
    // Here --data-dir stands before the command; a later scan has it at the end. Both places must
    // work.
    r = Run({"--data-dir", data, "criteria", "list"});
    EXPECT_EQ(r.exitCode, 0);
    // The first column is the number that enable, disable and remove take. Criteria are listed in
    // the order they were added, and an empty description leaves no trailing spaces.
    EXPECT_EQ(Lines(r.out),
              (QStringList{"1  [x]  es-dni           678Z  my DNI", "2  [x]  custom           SECRET WORD"}));
    EXPECT_TRUE(QFile::exists(data + "/criterias.ini"));

    // The text matches both saved criteria, so the single finding after the disabling shows that
    // number 1 was really left out. It is in lower case, while the value is reported in capitals.
    Make("a.txt", "dni 12345678-z; a secret word\n");
    r = Run({"criteria", "disable", "1"});
    EXPECT_EQ(r.exitCode, 0);
    r = Run({"scan", "--json", tree}); // the saved, enabled criteria
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(Lines(r.out).size(), 2);
    EXPECT_EQ(Json(Lines(r.out)[0])["value"].toString(), "SECRET WORD");

    // Number 2 is the custom criterion, which leaves the disabled es-dni alone in the list.
    r = Run({"criteria", "remove", "2"});
    EXPECT_EQ(r.exitCode, 0);
    r = Run({"scan", tree, "--json"});
    EXPECT_EQ(r.exitCode, 2); // the only criterion left is disabled
    r = Run({"criteria", "enable", "1"});
    r = Run({"scan", tree, "--json", "--data-dir", data});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(Json(Lines(r.out)[0])["type"].toString(), "es-dni");
    // The text has 12345678-z, so the last four characters are matched across the dash and without
    // regard to case.
    EXPECT_EQ(Json(Lines(r.out)[0])["value"].toString(), "678Z");
    r = Run({"criteria", "remove", "1"});
    EXPECT_EQ(r.exitCode, 0);
    // Removing the last criterion deletes the file; no empty one is left behind.
    EXPECT_FALSE(QFile::exists(data + "/criterias.ini"));
}

TEST_F(CliTest, ExtractPrintsTheLinesAScanSearches)
{
    // A \r\n pair, a lone \r and a \n each end a line once, and extract prints them all as \n.
    // Treating \r\n as two breaks would show an empty line here.
    Make("a.txt", "first line\r\nsecond\rthird\n");
    auto r = Run({"extract", tree + "/a.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "first line\nsecond\nthird\n");

    Make("a.qvx", "text");
    r = Run({"extract", tree + "/a.qvx"});
    // A file that exists but has no handler gives 1, while the missing file below gives 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());

    r = Run({"extract", tree + "/none.txt"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(CliTest, ExtractAndShredRefuseAFifoWithoutHanging)
{
    const QString fifo = tree + "/x.txt";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto r = Run({"extract", fifo});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("not a regular file")) << r.err.toStdString();
    r = Run({"shred", fifo});
    // Refusal by shred is 1, by extract 2. What counts more is the check after it: the FIFO must
    // still be there and still be a FIFO.
    EXPECT_EQ(r.exitCode, 1);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The last four characters of a DNI such as 12345678-Z run across its separator, so the criterion
// 678Z must be searched with the separator between 8 and Z. Six dashes, none and two spaces give
// nine forms, and WORD makes ten lines. The first and third criteria are equal once trimmed and
// capitalised, so their forms appear once.
TEST_F(CliTest, SearchFormsListsEachDistinctLiteralOnce)
{
    const auto r = Run({"search-forms", "--criterion", "es-dni: 678z", "--criterion", "custom:Word",
                        "--criterion", "es-dni:678Z"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // "NNNNNNNN-A": six dash forms; "NNNNNNNNA": the criterion alone; "NNNNNNNN A": two space forms.
    EXPECT_EQ(Lines(r.out), (QStringList{QStringLiteral("678\u00adZ"), QStringLiteral("678\x06Z"), "678-Z",
                                         QStringLiteral("678\u2012Z"), QStringLiteral("678\u2013Z"),
                                         QStringLiteral("678\u2014Z"), "678Z", "678 Z",
                                         QStringLiteral("678\u00a0Z"), "WORD"}));
}

// Ctrl-C once: the scan stops after the file in progress and says it was interrupted; twice: the
// program ends at once, still with whole lines and the summary last.
TEST_F(CliTest, CtrlCEndsTheScanAndSaysSo)
{
    // Thirty folders of 100 files, each file with exactly one match. There must be enough of them
    // that work remains when the signal arrives, or the scan would end normally.
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i)
        Make(QStringLiteral("d%1/f%2.txt").arg(i % 30).arg(i), "ABCD\n");
    for (const int interrupts : {1, 2}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVANE_DATA_DIR", data);
        env.insert("XDG_CONFIG_HOME", root + "/config");
        p.setProcessEnvironment(env);
        p.start(qvtest::BinPath("quorvane-cli"), {"scan", "--json", "--criterion", "custom:abcd", tree});
        ASSERT_TRUE(p.waitForStarted());
        // Wait for the first finding, then interrupt as a terminal's Ctrl-C would.
        QByteArray out;
        // Reading stops at the first whole line. waitForReadyRead returns false on a timeout or
        // when the program has ended, so the loop cannot run for ever, and the assertion after it
        // tells the two outcomes apart.
        while (!out.contains('\n') && p.waitForReadyRead(30000))
            out += p.readAllStandardOutput();
        ASSERT_TRUE(out.contains('\n'));
        for (int k = 0; k < interrupts; ++k) {
            if (k > 0)
                ::usleep(1000); // two signals sent at once would arrive as one
            ::kill(pid_t(p.processId()), SIGINT);
        }
        ASSERT_TRUE(p.waitForFinished(60000));
        out += p.readAllStandardOutput();
        // The program has to catch the signal and exit by itself. Killed by SIGINT it would show
        // CrashExit here.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << interrupts;
        // By shell convention a program ended by a signal reports 128 plus its number, and SIGINT
        // is 2.
        EXPECT_EQ(p.exitCode(), 130) << interrupts;
        ASSERT_TRUE(out.endsWith('\n')) << interrupts;
        const QStringList lines = Lines(out);
        for (const QString &line : lines)
            EXPECT_FALSE(Json(line).isEmpty()) << line.toStdString(); // every line whole
        const QJsonObject last = Json(lines.last());
        EXPECT_EQ(last["event"].toString(), "finished") << interrupts;
        EXPECT_TRUE(last["cancelled"].toBool()) << interrupts;
        // All lines but the summary are findings, so the total must agree with what was really
        // printed, even when the second signal cuts the run short.
        EXPECT_EQ(last["findings"].toInt(), lines.size() - 1);
        EXPECT_LT(last["files"].toInt(), kFiles);
        if (interrupts == 1) {
            // Every file matched was matched to its end; the last one handed over may have
            // stopped at its own first report, before its text was read.
            const int unfinished = last["files"].toInt() - last["findings"].toInt();
            // With one match per file, files less findings is the number of files handed over but
            // not matched: 41 files and 40 findings would leave 1, the most allowed.
            EXPECT_GE(unfinished, 0);
            EXPECT_LE(unfinished, 1);
        }
    }
}

// The first Ctrl-C reaches into a file that takes long to read (a content stream of millions of
// tokens, the number at its end): the scan ends with what it had found, that file neither failed
// nor read on to its number.
TEST_F(CliTest, CtrlCStopsInsideAFileThatTakesLongToRead)
{
    Make("a.txt", "ABCD\n");
    // "BT ET " repeated seven million times is 42000000 bytes holding fourteen million operators.
    // The text that matches comes after them, so reading this file to its end would add a second
    // finding.
    Make("b.pdf", qvtest::SimplePdf({QByteArray("BT ET ").repeated(7000000) + "BT (ABCD) Tj ET"},
                                    qvtest::PdfWriter::Table, true));
    // A single thread and the order of the two roots ensure that a.txt is done and reported before
    // the PDF is begun.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVANE_DATA_DIR", data);
    env.insert("XDG_CONFIG_HOME", root + "/config");
    p.setProcessEnvironment(env);
    // The two files as roots, in this order.
    p.start(qvtest::BinPath("quorvane-cli"),
            {"scan", "--json", "--threads", "1", "--criterion", "custom:abcd", tree + "/a.txt", tree + "/b.pdf"});
    ASSERT_TRUE(p.waitForStarted());
    // The finding of a.txt: the PDF is read next, for seconds.
    QByteArray out;
    while (!out.contains('\n') && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    // Once a.txt has been reported, the pause of 300000 microseconds lets the scan get well into
    // the PDF, so that the signal arrives in the middle of it and not between files.
    ASSERT_TRUE(out.contains("a.txt"));
    ::usleep(300000);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 130);
    const QStringList lines = Lines(out);
    // The finding of a.txt and the summary. A failed event for the interrupted PDF would be a
    // third line.
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    const QJsonObject last = Json(lines.last());
    EXPECT_EQ(last["event"].toString(), "finished");
    EXPECT_TRUE(last["cancelled"].toBool());
    EXPECT_EQ(last["findings"].toInt(), 1);
    EXPECT_EQ(last["failed"].toInt(), 0);
}

TEST_F(CliTest, TimeLimitTakesWholeSecondsFromNoneToADay)
{
    Make("a.txt", "ABCD\n");
    // The two ends of the range are tried: 0, and 86400, which is 24 times 60 times 60 seconds.
    // All must still find the match, so a limit of one second is enough for this small file.
    for (const char *ok : {"0", "1", "86400"}) {
        const auto r = Run({"scan", "--time-limit", ok, "--criterion", "custom:abcd", tree});
        EXPECT_EQ(r.exitCode, 0) << ok << r.err.toStdString();
    }
    EXPECT_EQ(Run({"scan", "--time-limit=5", "--criterion", "custom:abcd", tree}).exitCode, 0);
    // The tree follows these options directly, so a bare --time-limit takes the path as its value
    // and is refused for that. 86401 is one second past the range, and fractions are not rounded.
    for (const QStringList &bad : {QStringList{"--time-limit"}, QStringList{"--time-limit", "-1"},
                                   QStringList{"--time-limit", "86401"}, QStringList{"--time-limit", "1.5"},
                                   QStringList{"--time-limit=x"}}) {
        const auto r = Run(QStringList{"scan", "--criterion", "custom:abcd"} + bad + QStringList{tree});
        EXPECT_EQ(r.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("--time-limit")) << r.err.toStdString();
    }
}

} // namespace
