// How far a file's reading has come: whole percents of the file reported once each, in the
// share of the part being read, and turned into the scan's percentage by the file's place.

#include "core/Scan/FileProgress.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace qv;

namespace {

struct Recorded {
    std::vector<int> percents;
    QStringList paths;
    TPrivacyScanCallback callback()
    {
        return [this](TPrivacyScanStatus status, const QString &path, const IPrivacyItemPtr &, bool &,
                      int percent, const QString &) {
            EXPECT_EQ(status, drScanning);
            percents.push_back(percent);
            paths << path;
        };
    }
};

TEST(FileProgress, EachWholePercentOfTheFileIsReportedOnce)
{
    Recorded r;
    {
        const TFileProgressScope scope(r.callback(), "/a/scan.tif");
        for (double f : {0.0, 0.004, 0.012, 0.015, 0.5, 0.3, 0.999, 1.0, 1.0, 7.0})
            TFileProgressScope::Report(f);
    }
    // 0 is no progress; going back and staying put report nothing; beyond the end is the end.
    EXPECT_EQ(r.percents, (std::vector<int>{1, 50, 99, 100}));
    EXPECT_EQ(r.paths, QStringList(4, "/a/scan.tif"));
    // Without a scope nothing is reported, and nothing fails.
    TFileProgressScope::Report(0.5);
    EXPECT_EQ(r.percents.size(), 4u);
}

TEST(FileProgress, ProgressWithinAPartIsItsShareOfTheFile)
{
    Recorded r;
    const TFileProgressScope scope(r.callback(), "/a/form.pdf");
    for (int page = 0; page < 4; ++page) {
        const TFileProgressPart part(page, 4);
        TFileProgressScope::Report(0.5);
        if (page == 2) {
            // The second of two images of page 3.
            const TFileProgressPart image(1, 2);
            TFileProgressScope::Report(0.5);
        }
        TFileProgressScope::Report(1.0);
    }
    // After a part, progress is that of the range around it again.
    TFileProgressScope::Report(1.0);
    EXPECT_EQ(r.percents, (std::vector<int>{12, 25, 37, 50, 62, 68, 75, 87, 100}));
}

TEST(FileProgress, APartOutOfRangeIsTheRangeAroundIt)
{
    Recorded r;
    const TFileProgressScope scope(r.callback(), "/a/x.pdf");
    {
        const TFileProgressPart outer(1, 2); // 50 to 100
        for (const auto &[index, count] : std::vector<std::pair<qint64, qint64>>{{5, 2}, {-1, 2}, {0, 0}}) {
            const TFileProgressPart part(index, count);
            TFileProgressScope::Report(0.2);
        }
    }
    EXPECT_EQ(r.percents, (std::vector<int>{60}));
}

TEST(FileProgress, TheInnermostScopeHasTheReports)
{
    Recorded outer, inner;
    const TFileProgressScope a(outer.callback(), "/a");
    {
        const TFileProgressScope b(inner.callback(), "/b");
        TFileProgressScope::Report(0.3);
    }
    TFileProgressScope::Report(0.2);
    EXPECT_EQ(inner.percents, (std::vector<int>{30}));
    EXPECT_EQ(outer.percents, (std::vector<int>{20}));
}

TEST(FileProgress, TheScansPercentageSplitsTheFilesShare)
{
    struct Case {
        TPrivacyScanStatus status;
        int percent;
        qint64 file, files;
        int expected;
    };
    for (const Case &c :
         {Case{drScanning, 50, 0, 1, 50}, Case{drScanning, 50, 3, 10, 35}, Case{drScanning, 100, 9, 10, 100},
          Case{drScanning, 1, 0, 400, 0}, Case{drScanning, 40, 200, 400, 50},
          // A handler's own report at the file carries no percent: it stays 0.
          Case{drScanning, 0, 3, 10, 0},
          // What a file yields keeps what it carries.
          Case{drFound, 50, 3, 10, 50}, Case{drFailed, 0, 3, 10, 0},
          // A file outside the scan's count is left as it is.
          Case{drScanning, 50, 10, 10, 50}}) {
        EXPECT_EQ(ScanPercentOf(c.status, c.percent, c.file, c.files), c.expected)
            << int(c.status) << " " << c.percent << " " << c.file << "/" << c.files;
        EXPECT_EQ(IsFileProgress(c.status, c.percent), c.status == drScanning && c.percent > 0);
    }
    std::vector<int> seen;
    const TPrivacyScanCallback callback = [&](TPrivacyScanStatus, const QString &, const IPrivacyItemPtr &,
                                              bool &, int percent,
                                              const QString &) { seen.push_back(percent); };
    const TPrivacyScanCallback turned = WithScanPercent(callback, 1, 4);
    bool cancel = false;
    turned(drScanning, "/a", nullptr, cancel, 0, QString());
    turned(drScanning, "/a", nullptr, cancel, 60, QString());
    turned(drFound, "/a", nullptr, cancel, 60, QString());
    EXPECT_EQ(seen, (std::vector<int>{0, 40, 60}));
}

} // namespace
