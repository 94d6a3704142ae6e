// Tar archives with each compression, single compressed files (".gz", ".bz2", ".xz") and the
// two-part extensions that name them, through the program's own handler table: what is
// found where, and how damaged, oversized and hostile files end.

#include "ArchiveSamples.h"
#include "FormatTestSupport.h"
#include "TestSupport.h"

#include "core/Formats/ArchiveHandler.h"
#include "core/Formats/CompressedFileHandler.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/ScanBudget.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::Member;

namespace {

// The digits end in 1234, the ending that Scan searches for, so a member that is really read and
// holds this line adds exactly one "found:" line to the expected lists.
const QByteArray kCard = "card 4111 1111 1111 1234\r\n";

// "scanning:", "found:" and "failed:" lines (failed with the reason), in report order.
QStringList Describe(const std::vector<qvtest::HandlerReport> &reports, const std::vector<QString> &reasons)
{
    // The two lists run in parallel: reasons[i] belongs to reports[i], so the caller must fill
    // both in the same callback. A finding is shown by its item's Location, because the path of
    // such a report names only the file on disk when the text came from a member. Statuses outside
    // the four handled here leave no line.
    QStringList out;
    for (size_t i = 0; i < reports.size(); ++i) {
        const qvtest::HandlerReport &r = reports[i];
        if (r.status == drFound)
            out << "found:" + r.item->Location();
        else if (r.status == drFailed)
            out << "failed:" + r.path + " " + reasons[i];
        else if (r.status == drScanning)
            out << "scanning:" + r.path;
        else if (r.status == drSkipped)
            out << "skipped:" + r.path + " " + reasons[i];
    }
    return out;
}

// Gives each test a temporary folder and a filled handler table, and turns one scan into a list of
// strings that can be compared whole, order included.
class TarAndCompressedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion here keeps the test body from running, so nothing is written under an
        // empty folder name when the temporary folder could not be made.
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path();
        RegisterFormatHandlers();
    }

    // Writes bytes to dir/name and runs the handler its name has over the file on disk.
    QStringList Scan(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir + "/" + name;
        qvtest::WriteFile(path, bytes);
        QString ext;
        // The lookup also fills ext, and that same value goes to CheckFile. For "backup.tar.gz"
        // the handler is therefore told ".tar.gz" and not just ".gz".
        const IExtensionHandlerPtr handler = GetExtensionHandler(path, &ext);
        if (!handler)
            return {"no handler"};
        std::vector<qvtest::HandlerReport> reports;
        std::vector<QString> reasons;
        // The callback appends to both lists each time, which keeps their indexes equal for
        // Describe. It leaves the cancel flag alone, so the scan runs to its own end.
        handler->CheckFile(ext, path, {}, nullptr, qvtest::CardEndingIn("1234"),
                           [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &, int,
                               const QString &reason) {
                               reports.push_back({s, p, item});
                               reasons.push_back(reason);
                           });
        QStringList out = Describe(reports, reasons);
        // The temporary folder has a different name on every run; with its prefix cut out,
        // "/tmp/abc/l.tar/a.txt" becomes "l.tar/a.txt" and the expected lines can be constants.
        // Paths quoted inside a failure reason are shortened too.
        out.replaceInStrings(dir + "/", "");
        return out;
    }

    QTemporaryDir tmp;
    QString dir;
};

// One string with line breaks lets a failed EXPECT_EQ print a line-by-line difference instead of
// two long lists.
std::string Lines(const QStringList &l)
{
    return l.join("\n").toStdString();
}

// ---- which handler a name gets ------------------------------------------------------------

TEST(TwoPartExtensions, AreLookedUpBeforeTheLastExtension)
{
    // This test does not use the fixture, so it has to fill the handler table itself before any
    // lookup.
    RegisterFormatHandlers();
    // The answer comes in lower case whatever the name has, as BACKUP.TAR.XZ and OLD.TXT.Z show. A
    // pair counts only if it is a known one: "x.docx.bz2" gives ".bz2". The ".tar" in
    // "/b.tar/notes.gz" belongs to a folder and must not join the file's ".gz".
    struct Case {
        const char *name;
        const char *extension; // as the handler table answers; "" when no handler
    } const cases[] = {
        {"/b/backup.tar.gz", ".tar.gz"}, {"/b/BACKUP.TAR.XZ", ".tar.xz"}, {"/b/a.tgz", ".tgz"},
        {"/b/a.tar.zst", ".tar.zst"},    {"/b/a.tbz2", ".tbz2"},          {"/b/notes.txt.gz", ".gz"},
        {"/b/x.docx.bz2", ".bz2"},       {"/b/my.report.docx", ".docx"}, {"/b/v1.2.txt", ".txt"},
        {"/b.tar/notes.gz", ".gz"},      {"/b/a..gz", ".gz"},            {"/b/export.csv", ".csv"},
        {"/b/export.TSV", ".tsv"},       {"/b/a.zst", ".zst"},           {"/b/Inbox", ""},
        {"/b/a.tzst", ".tzst"},          {"/b/OLD.TXT.Z", ".z"},         {"/b/n.txt.lzma", ".lzma"},
        {"/b/talk.pptx", ".pptx"},       {"/b/talk.odp", ".odp"},        {"/b/book.epub", ".epub"},
        {"/b/all.mbox", ".mbox"},
    };
    for (const Case &c : cases) {
        QString ext;
        const IExtensionHandlerPtr handler = GetExtensionHandler(QString::fromUtf8(c.name), &ext);
        // Without a handler the comparison uses an empty string, so the test does not depend on
        // what the lookup leaves in ext.
        EXPECT_EQ(handler ? ext.toStdString() : std::string(), c.extension) << c.name;
    }
    // A dot in a folder name is no extension of the file, while a name made of nothing but the two
    // parts still counts as having them.
    EXPECT_EQ(DoubleExtension("/a.b/c"), QString());
    EXPECT_EQ(DoubleExtension("/a/.tar.gz"), QString(".tar.gz"));
    // The last extension alone is still what FileExtension gives.
    EXPECT_EQ(FileExtension("/b/backup.tar.gz"), QString(".gz"));
}

// ---- tar ------------------------------------------------------------------------------------

struct TarCase {
    // The extension names the file and so picks the handler; the filter is what the archive writer
    // compresses with. The two are kept apart because several extensions share one filter.
    const char *extension;
    const char *filter;
};

// Deriving from the fixture as well as the parameter interface lets the TEST_P bodies call Scan
// and read GetParam together.
class TarKindsTest : public TarAndCompressedTest, public ::testing::WithParamInterface<TarCase> {};

// A link inside a tar under a name a handler reads has no content of its own: it is passed
// over and said so, in its place among the members; the members after it are read.
TEST_F(TarAndCompressedTest, ALinkMemberIsReportedAsSkipped)
{
    // The archive is put together by hand to get exact headers: type '2' is a symbolic link in
    // tar, with size 0 and the target after it. The 1024 zero bytes are the two empty 512-byte
    // blocks that end a tar.
    const QByteArray tar = qvtest::TarFile("a.txt", kCard) + qvtest::TarHeader("link.txt", '2', 0, "a.txt") +
                           qvtest::TarHeader("other", '2', 0, "a.txt") + qvtest::TarFile("b.txt", kCard) +
                           QByteArray(1024, '\0');
    // A member that is read shows "scanning:" twice, since the handler that reads its text makes a
    // scanning report of its own. The link "other" leaves no line at all, because no handler goes
    // by that name; only "link.txt" is worth a skipped report.
    EXPECT_EQ(Lines(Scan("l.tar", tar)),
              Lines({"scanning:l.tar", "scanning:l.tar/a.txt", "scanning:l.tar/a.txt", "found:l.tar/a.txt",
                     "skipped:l.tar/link.txt Not a regular file", "scanning:l.tar/b.txt",
                     "scanning:l.tar/b.txt", "found:l.tar/b.txt"}));
}

TEST_P(TarKindsTest, MembersAreFoundInsideTheArchive)
{
    const QString name = QString("backup") + GetParam().extension;
    // Two of the five members, "passwd" without an extension and "skip.bin", have no handler and
    // must leave no line. The csv member is scanned but gives no finding: the comma in "4111 1111,
    // 1111 1234" breaks the number, even inside a quoted cell.
    const QByteArray tar = qvtest::WriteArchive("gnutar",
                                                {{"home/notes.txt", kCard},
                                                 {"../../etc/passwd", kCard},
                                                 {"../../etc/passwd.txt", kCard},
                                                 {"skip.bin", kCard},
                                                 {"z/last.csv", "a;\"4111 1111, 1111 1234\";b\n"}},
                                                nullptr, nullptr, GetParam().filter);
    const QStringList got = Scan(name, tar);
    // A member name is only a name: "../.." reaches nothing on disk, it is reported as written.
    EXPECT_EQ(Lines(got), Lines({"scanning:" + name, "scanning:" + name + "/home/notes.txt",
                                 "scanning:" + name + "/home/notes.txt", "found:" + name + "/home/notes.txt",
                                 "scanning:" + name + "/../../etc/passwd.txt",
                                 "scanning:" + name + "/../../etc/passwd.txt",
                                 "found:" + name + "/../../etc/passwd.txt", "scanning:" + name + "/z/last.csv",
                                 "scanning:" + name + "/z/last.csv"}));
    EXPECT_FALSE(QFile::exists(dir + "/../etc/passwd.txt"));
}

// Each compression is run under its long and its short extension, so that both names are shown to
// reach the same reading code.
INSTANTIATE_TEST_SUITE_P(Compressions, TarKindsTest,
                         ::testing::Values(TarCase{".tar", "none"}, TarCase{".tar.gz", "gzip"},
                                           TarCase{".tgz", "gzip"}, TarCase{".tar.bz2", "bzip2"},
                                           TarCase{".tbz2", "bzip2"}, TarCase{".tar.xz", "xz"},
                                           TarCase{".txz", "xz"}, TarCase{".tar.zst", "zstd"},
                                           TarCase{".tzst", "zstd"}),
                         [](const auto &info) {
                             // Test names may not contain dots, so ".tar.gz" loses its first dot
                             // and becomes "tar_gz". The extension is used rather than the filter
                             // because "gzip" would appear twice, and names within a suite must
                             // differ.
                             QString n = QString(info.param.extension).mid(1);
                             return n.replace('.', '_').toStdString();
                         });

TEST_F(TarAndCompressedTest, ATarInsideAZipIsReadFromMemory)
{
    const QByteArray tgz = qvtest::WriteArchive("gnutar", {{"id.txt", kCard}}, nullptr, nullptr, "gzip");
    // The tar handler gets the member's bytes as a stream here, with no file of its own on disk.
    // The locations still chain all three levels, from the zip through the tar to the text file.
    EXPECT_EQ(Lines(Scan("outer.zip", qvtest::Zip({{"in/b.tar.gz", tgz}}))),
              Lines({"scanning:outer.zip", "scanning:outer.zip/in/b.tar.gz", "scanning:outer.zip",
                     "scanning:outer.zip/in/b.tar.gz/id.txt", "scanning:outer.zip/in/b.tar.gz/id.txt",
                     "found:outer.zip/in/b.tar.gz/id.txt"}));
}

TEST_F(TarAndCompressedTest, DamagedAndMisnamedTarsFailOnce)
{
    // Each of the three inputs holds or held a card number, so a handler that fell back to reading
    // raw text, or opened the zip by its content despite the name, would show up as a finding.
    const QByteArray tgz = qvtest::WriteArchive("gnutar", {{"id.txt", kCard}}, nullptr, nullptr, "gzip");
    const QByteArray zip = qvtest::Zip({{"id.txt", kCard}});
    struct Case {
        const char *name;
        QByteArray bytes;
    } const cases[] = {
        {"cut.tar.gz", tgz.left(tgz.size() / 2)},
        {"text.tar", "just some text, 4111 1111 1111 1234\n"},
        {"zip-named.tgz", zip},
    };
    for (const Case &c : cases) {
        const QStringList got = Scan(c.name, c.bytes);
        ASSERT_FALSE(got.isEmpty());
        // The space after the name matters: it ends the path, so a failure reported for a member,
        // such as "cut.tar.gz/id.txt", would not match. The next two checks rule out a second
        // failure and any finding.
        EXPECT_TRUE(got.last().startsWith("failed:" + QString(c.name) + " ")) << Lines(got);
        EXPECT_EQ(got.filter("failed:").size(), 1) << Lines(got);
        EXPECT_TRUE(got.filter("found:").isEmpty()) << Lines(got);
    }
}

TEST_F(TarAndCompressedTest, ATarOfMoreEntriesThanTheBudgetFailsOnce)
{
    TScanLimits limits;
    limits.MaxEntries = 1000;
    // The lowered limits hold only while this object lives, so it must be a named local that
    // outlasts the call to Scan.
    const TScopedScanLimits scoped(limits);
    std::vector<Member> members;
    for (int i = 0; i < 3000; ++i)
        members.push_back({QByteArray("e") + QByteArray::number(i) + ".txt", {}});
    const QStringList got = Scan("many.tar.gz", qvtest::WriteArchive("gnutar", members, nullptr, nullptr, "gzip"));
    // Just two lines are expected, so not even the first thousand members, which are within the
    // budget and have a readable extension, may be announced. The message is cut to five lines
    // because a wrong result could hold thousands.
    EXPECT_EQ(got.size(), 2) << Lines(got.mid(0, 5));
    // The size check above does not stop the test, so value() is used: it gives an empty string
    // for an index past the end, where operator[] would assert.
    EXPECT_EQ(got.value(0), "scanning:many.tar.gz");
    EXPECT_TRUE(got.value(1).startsWith("failed:many.tar.gz ")) << Lines(got.mid(0, 5));
}

// ---- single compressed files ----------------------------------------------------------------

struct CompressedCase {
    const char *extension;
    const char *filter;
};

class CompressedKindsTest : public TarAndCompressedTest, public ::testing::WithParamInterface<CompressedCase> {};

TEST_P(CompressedKindsTest, TheMemberIsNamedAfterTheFileAndGoesToItsHandler)
{
    const QString name = QString("notes.txt") + GetParam().extension;
    // The "raw" format writes the data alone, without any archive header around it, so the
    // filter's output is an ordinary compressed file.
    const QByteArray bytes = qvtest::WriteArchive("raw", {{"notes.txt", "x\n" + kCard}}, nullptr, nullptr,
                                                  GetParam().filter);
    // The reported name keeps the case it has on disk, so the last kind shows "notes.txt.Z" even
    // though its extension is looked up as ".z". The member's name is the file's name without that
    // ending.
    EXPECT_EQ(Lines(Scan(name, bytes)), Lines({"scanning:" + name, "scanning:" + name + "/notes.txt",
                                               "scanning:" + name + "/notes.txt", "found:" + name + "/notes.txt"}));
}

// Here each filter occurs once and contains no dot, so it can serve as the test name as it is.
INSTANTIATE_TEST_SUITE_P(Compressions, CompressedKindsTest,
                         ::testing::Values(CompressedCase{".gz", "gzip"}, CompressedCase{".bz2", "bzip2"},
                                           CompressedCase{".xz", "xz"}, CompressedCase{".zst", "zstd"},
                                           CompressedCase{".lzma", "lzma"}, CompressedCase{".Z", "compress"}),
                         [](const auto &info) { return std::string(info.param.filter); });

TEST_F(TarAndCompressedTest, ACompressedFileEndsByWhatItHolds)
{
    const auto gz = [](const QByteArray &data) {
        // The writer is told the member is called "m", a name no expected line contains: what is
        // reported must come from the name of the file on disk, as "huge.txt" does from
        // "huge.txt.gz".
        return qvtest::WriteArchive("raw", {{"m", data}}, nullptr, nullptr, "gzip");
    };
    // The expected lists show how far each file gets. In "huge.txt.gz" the card lies 3 * 1048576 +
    // 5 bytes in, so it is found only if reading goes on past three MiB, and a failure comes
    // directly after the file's own scanning line, before any member is announced.
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList expected; // the reports; a failure's reason is cut after its first word(s)
    } const cases[] = {
        // No handler for what it holds: nothing is decompressed.
        {"photo.raw.gz", gz(kCard), {"scanning:photo.raw.gz"}},
        {"data.gz", gz(kCard), {"scanning:data.gz"}},
        // Any size is read to its end, decompressed as it is read.
        {"huge.txt.gz",
         gz(QByteArray(3 * 1048576 + 5, ' ') + kCard),
         {"scanning:huge.txt.gz", "scanning:huge.txt.gz/huge.txt", "scanning:huge.txt.gz/huge.txt",
          "found:huge.txt.gz/huge.txt"}},
        {"fake.txt.gz", "not gzip " + kCard, {"scanning:fake.txt.gz", "failed:fake.txt.gz Not a compressed"}},
        {"cut.txt.xz",
         qvtest::WriteArchive("raw", {{"m", QByteArray(5000, 'a') + kCard}}, nullptr, nullptr, "xz").left(40),
         {"scanning:cut.txt.xz", "failed:cut.txt.xz Cannot decompress"}},
        // Compressed twice: the layers cannot be told apart from outside, so it is not read.
        {"twice.txt.gz.gz",
         gz(gz(kCard)),
         {"scanning:twice.txt.gz.gz", "failed:twice.txt.gz.gz Compressed more than once"}},
    };
    // A failure line that starts with an expected one is replaced by it, which drops the rest of
    // the reason: "failed:cut.txt.xz Cannot decompress" plus any further words compares equal. A
    // failure that matches no expected prefix stays as it is and makes the comparison fail.
    for (const Case &c : cases) {
        QStringList got = Scan(c.name, c.bytes);
        for (QString &line : got) {
            if (line.startsWith("failed:")) {
                for (const QString &e : c.expected)
                    if (e.startsWith("failed:") && line.startsWith(e))
                        line = e;
            }
        }
        EXPECT_EQ(Lines(got), Lines(c.expected)) << c.name;
    }
}

TEST_F(TarAndCompressedTest, InflatingBeyondTheBudgetFailsTheFileOnDiskOnce)
{
    TScanLimits limits;
    limits.MaxInflatedBytes = 64 * 1024;
    const TScopedScanLimits scoped(limits);
    // 200 KiB of one letter pack into very little, so the zip and the inner file are small, and
    // the 64 KiB budget is passed only when the gzip layer is inflated.
    const QByteArray inner = qvtest::WriteArchive("raw", {{"m", QByteArray(200 * 1024, 'z')}}, nullptr, nullptr, "gzip");
    const QStringList got = Scan("a.zip", qvtest::Zip({{"big.txt.gz", inner}}));
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.filter("failed:").size(), 1) << Lines(got);
    // The failure must carry the zip's own name followed by a space, not "a.zip/big.txt.gz": going
    // over the budget ends the whole file on disk, not one member.
    EXPECT_TRUE(got.last().startsWith("failed:a.zip ")) << Lines(got);
}

TEST_F(TarAndCompressedTest, ADecompressedDocumentGoesToTheOfficeHandler)
{
    const QByteArray odt = qvtest::ReadFile(QString(QV_FIXTURES_DIR) + "/office/notes.odt");
    // Stops at once when the fixture file cannot be read; otherwise an empty document would be
    // compressed and the later failure would point at the wrong place.
    ASSERT_FALSE(odt.isEmpty());
    const QByteArray gz = qvtest::WriteArchive("raw", {{"m", odt}}, nullptr, nullptr, "gzip");
    const QStringList got = Scan("notes.odt.gz", gz);
    EXPECT_TRUE(got.filter("failed:").isEmpty()) << Lines(got);
    // Looks for one line instead of the whole list, so the test does not fix how many other
    // reports the document brings.
    EXPECT_TRUE(got.contains("found:notes.odt.gz/notes.odt")) << Lines(got);
}

} // namespace
