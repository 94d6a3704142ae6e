// A whole scan over a folder of real archives: made by the zip program, by libarchive's writer
// (7z) and byte by byte (RAR 5), through the scan thread and the program's handler table.

#include "../Privacy/ScanRecorder.h"
#include "ArchiveSamples.h"
#include "TestSupport.h"

#include "core/Common/LangText.h"
#include "core/Formats/ArchiveHandler.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/IgnoreList.h"
#include "core/Privacy/ScanThread.h"
#include "core/Privacy/FileWalker.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Packs a few small files, each holding the same card line, into archives under a scan folder,
// runs one card scan over that folder, and compares the recorded reports with the expected ones.
// The source files stay in a sibling folder outside the scan root, so a finding can come only from
// inside an archive. RunZip comes before the steps that reuse its output: a.zip is later wrapped
// in nested.zip and copied to d.rar.
class ArchiveScanTest : public qvtest::RealScanTest {
protected:
    // Runs the zip program in folder `in`: zip -q -r archive names...
    void RunZip(const QString &in, const QString &archive, const QStringList &names)
    {
        const QString zip = QStandardPaths::findExecutable("zip");
        ASSERT_FALSE(zip.isEmpty()) << "the zip program is installed by scripts/install-deps.sh";
        QProcess p;
        p.setWorkingDirectory(in);
        p.start(zip, QStringList{"-q", "-r", archive} + names);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
};

TEST_F(ArchiveScanTest, FolderOfArchives)
{
    const QByteArray card = "paid with 4111 1111 1111 1234.\r\n";
    const QString src = root + "/src", scan = root + "/scan";
    qvtest::WriteFile(src + "/notes.txt", card);
    qvtest::WriteFile(src + "/docs/deep.log", "x\n" + card);
    qvtest::WriteFile(src + "/pic.raw", card); // no handler reads it: never handed on
    // 1536 * 1024 is 1572864 bytes, filled as 393216 random 32-bit words. Random bytes hardly
    // deflate, so big.zip stays above the 1048576 bytes asserted below; the fixed seed gives the
    // same bytes on each run.
    QByteArray noise(1536 * 1024, '\0');
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    qvtest::WriteFile(src + "/noise.bin", noise);
    QDir().mkpath(scan + "/more");

    RunZip(src, scan + "/a.zip", {"notes.txt", "docs", "pic.raw"});
    RunZip(src, scan + "/more/big.zip", {"noise.bin", "notes.txt"}); // over 1 MiB on disk
    // Needs a.zip from the first call. The working folder is scan, so the member is named plain
    // "a.zip", which the expected nested locations rely on.
    RunZip(scan, src + "/nested.zip", {"a.zip"});
    QFile::rename(src + "/nested.zip", scan + "/nested.zip");
    ASSERT_GT(QFileInfo(scan + "/more/big.zip").size(), 1048576);
    // x.dat carries the card too but is missing from the expected findings, as pic.raw is.
    qvtest::WriteFile(scan + "/b.7z", qvtest::SevenZip({{"id.txt", card}, {"x.dat", card}}));
    qvtest::WriteFile(scan + "/c.rar", qvtest::Rar5({{"r/r.ini", "[a]\nc=" + card}}));
    qvtest::WriteFile(scan + "/d.rar", qvtest::ReadFile(scan + "/a.zip")); // a ZIP named .rar
    qvtest::WriteFile(scan + "/e.7z", qvtest::EncryptedSevenZip("locked.txt"));

    TPrivacySearchItem item;
    item.ItemType = ptCreditCard;
    item.setText("1234");
    item.Enabled = true;
    TPrivacyScanOptions options;
    options.SearchItems = TSearchItems{item};
    options.Roots = QList<TScanRoot>{{scan, true}};
    RunScan(options);

    // Sorted on both sides, so the test does not depend on the order in which the folder is
    // walked.
    QStringList found = FoundLocations();
    found.sort();
    EXPECT_EQ(found.join("\n").toStdString(),
              QStringList({scan + "/a.zip/docs/deep.log", scan + "/a.zip/notes.txt", scan + "/b.7z/id.txt",
                           scan + "/c.rar/r/r.ini", scan + "/more/big.zip/notes.txt",
                           scan + "/nested.zip/a.zip/docs/deep.log", scan + "/nested.zip/a.zip/notes.txt"})
                  .join("\n")
                  .toStdString());
    // LocationReal must name the archive on disk even for a nested member, so it ends in an
    // archive extension and not in .txt or .log.
    for (const qvtest::Report &r : Of(drFound)) {
        EXPECT_TRUE(r.item->LocationReal().endsWith(".zip") || r.item->LocationReal().endsWith(".7z") ||
                    r.item->LocationReal().endsWith(".rar"));
        EXPECT_EQ(r.item->Value(), "1234");
    }
    QStringList failed;
    // Keeps the reason up to its first colon, so any detail after it is not compared.
    for (const qvtest::Report &r : Of(drFailed))
        failed << r.path + " " + r.reason.section(':', 0, 0);
    failed.sort();
    EXPECT_EQ(failed.join("\n").toStdString(),
              QStringList({scan + "/d.rar GetListOfFiles", scan + "/e.7z Member is encrypted"}).join("\n").toStdString());
    // The member of the nested archive is announced with both archive names.
    bool announced = false;
    for (const qvtest::Report &r : Of(drScanning))
        announced = announced || r.path == scan + "/nested.zip/a.zip/notes.txt";
    EXPECT_TRUE(announced);
    // Seven files lie on disk: a.zip, b.7z, c.rar, d.rar, e.7z, nested.zip and more/big.zip. The
    // two that fail are counted, members are not; that there are also seven findings is a
    // coincidence.
    EXPECT_EQ(LastScanFileCount(), 7);
}

} // namespace
