// The progress of a long picture: while its pages are recognised the scan hears how far the
// file has come, in the scan's own process and through a reader process alike, and the scan's
// percentage moves with it; what the index keeps of the file holds none of it.

#include "../Privacy/ScanRecorder.h"
#include "PictureFixtures.h"
#include "TestSupport.h"

#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/FileWalker.h"
#include "core/Privacy/IndexedFileReader.h"
#include "core/Privacy/QueuedFileReader.h"
#include "core/Privacy/SandboxedFileReader.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

using namespace qv;

namespace {

TItem ItemFor(const QString &path)
{
    TItem item;
    item.Path = path;
    item.Handler = HandlerForFile(path, &item.Extension);
    struct stat st {};
    EXPECT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    item.Device = st.st_dev;
    item.Inode = st.st_ino;
    return item;
}

// The percents of the progress reports of a file, and whether each came before its finding.
struct Heard {
    std::vector<int> percents;
    int found = 0;
    bool progressAfterFound = false;
};

Heard Listen(IQueuedFileReader &reader, const QString &path)
{
    Heard heard;
    reader.ReadFile(ItemFor(path), qvtest::SsnEndingIn6789(),
                    [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &, bool &, int percent,
                        const QString &) {
                        EXPECT_TRUE(p.startsWith(path)) << p.toStdString();
                        if (s == drFound)
                            ++heard.found;
                        if (s == drScanning && percent > 0) {
                            heard.percents.push_back(percent);
                            heard.progressAfterFound = heard.progressAfterFound || heard.found > 0;
                        }
                    });
    return heard;
}

struct ReaderCase {
    const char *name;
    bool sandboxed;
    const char *fixture;
    int lowest;  // the first progress is at most this
    int between; // one of the reports lies in [between, between + 40]
};

class PictureProgressTest : public testing::TestWithParam<ReaderCase> {
protected:
    void SetUp() override { RegisterFormatHandlers(); }
};

TEST_P(PictureProgressTest, TheFileTellsHowFarItHasCome)
{
    const std::unique_ptr<IQueuedFileReader> reader =
        GetParam().sandboxed ? std::unique_ptr<IQueuedFileReader>(std::make_unique<TSandboxedFileReader>())
                             : MakeInProcessFileReader();
    const Heard heard = Listen(*reader, qvtest::PictureFixture(GetParam().fixture));
    EXPECT_EQ(heard.found, 1);
    ASSERT_GE(heard.percents.size(), 3u);
    EXPECT_FALSE(heard.progressAfterFound) << "the matcher runs on the text recognised";
    EXPECT_LE(heard.percents.front(), GetParam().lowest);
    EXPECT_LE(heard.percents.back(), 100);
    for (size_t i = 1; i < heard.percents.size(); ++i)
        EXPECT_LT(heard.percents[i - 1], heard.percents[i]);
    EXPECT_TRUE(std::any_of(heard.percents.begin(), heard.percents.end(),
                            [](int p) { return p >= GetParam().between && p <= GetParam().between + 40; }));
}

INSTANTIATE_TEST_SUITE_P(Readers, PictureProgressTest,
                         testing::Values(
                             // A letter of fourteen lines: its progress goes word by word.
                             ReaderCase{"PictureInProcess", false, "letter.png", 40, 40},
                             ReaderCase{"PictureInAReaderProcess", true, "letter.png", 40, 40},
                             // Two pages: the first page's progress is the first half of the file's.
                             ReaderCase{"TiffInAReaderProcess", true, "two_pages.tif", 50, 55},
                             // A scanned PDF page made of bands, recognised as one.
                             ReaderCase{"ScannedPdfInAReaderProcess", true, "letter_in_bands.pdf", 40, 40}),
                         [](const testing::TestParamInfo<ReaderCase> &info) {
                             return std::string(info.param.name);
                         });

qint64 Later()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec + 60'000'000'000;
}

class PictureScanProgressTest : public qvtest::RealScanTest {
protected:
    // Scans the folder: the scan's percentages while the letter was read (its progress and the
    // report that it starts), and whether it was the second file read.
    std::vector<int> Scan(int threads, bool *second, const std::shared_ptr<TScanIndexSession> &index = {})
    {
        reports.clear();
        TPrivacyScanOptions options;
        options.SearchItems = qvtest::SsnEndingIn6789();
        options.Roots = QList<TScanRoot>{{root + "/scan", true}};
        options.Threads = threads;
        options.Index = index;
        RunScan(options);
        std::vector<int> percents;
        const QString letter = root + "/scan/letter.png";
        *second = false;
        for (const qvtest::Report &r : Of(drScanning)) {
            if (r.path == root + "/scan/a.png" && percents.empty())
                *second = true;
            if (r.path == letter && r.percent > 0)
                percents.push_back(r.percent);
        }
        return percents;
    }
};

// Of two files, the letter's progress moves the scan's percentage through the letter's half of
// it, on one thread and on several; a rescan that replays it from the index hears none.
TEST_F(PictureScanProgressTest, TheScansPercentageMovesWithinALongPicture)
{
    ASSERT_TRUE(QDir().mkpath(root + "/scan"));
    ASSERT_TRUE(QFile::copy(qvtest::PictureFixture("ssn.png"), root + "/scan/a.png"));
    ASSERT_TRUE(QFile::copy(qvtest::PictureFixture("letter.png"), root + "/scan/letter.png"));
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        bool second = false;
        const std::vector<int> percents = Scan(threads, &second);
        EXPECT_EQ(FoundLocations().size(), 2);
        ASSERT_GE(percents.size(), 5u);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        EXPECT_GE(percents.front(), second ? 50 : 1);
        EXPECT_LE(percents.back(), second ? 100 : 50);
        EXPECT_GE(percents.back() - percents.front(), 25) << "the percentage moves within the letter";
    }
    const QString indexPath = root + "/cache/scan-index.sqlite";
    bool second = false;
    auto first = std::make_shared<TScanIndexSession>(indexPath, TScanIndexUse::Replay, Later());
    EXPECT_GE(Scan(1, &second, first).size(), 5u);
    auto again = std::make_shared<TScanIndexSession>(indexPath, TScanIndexUse::Replay, Later());
    // Only the report that the letter starts, with the scan's percentage before it.
    EXPECT_LE(Scan(1, &second, again).size(), 1u);
    EXPECT_EQ(again->Counts().Replayed, 2);
    EXPECT_EQ(FoundLocations().size(), 2);
}

} // namespace
