// Pictures read by text recognition: every format, turned pages, every page of a TIFF, the
// bounds before decoding, damaged files, and pictures inside an archive.

#include "../Formats/FormatTestSupport.h"
#include "PictureFixtures.h"
#include "../Privacy/ScanRecorder.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include "core/Formats/FormatHandlers.h"
#include "core/Formats/PictureHandler.h"
#include "core/Pictures/PictureDecoder.h"
#include "core/Pictures/TextRecogniser.h"
#include "core/Privacy/ScanThread.h"
#include "core/Scan/ScanBudget.h"
#include "core/Shell/Settings.h"

#include <QTemporaryDir>

#include <QBuffer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qv;
using qvtest::HandlerRecorder;

namespace {

QString Fixture(const QString &name)
{
    return qvtest::PictureFixture(name);
}

using qvtest::SsnEndingIn6789;

struct Scanned {
    HandlerRecorder rec;
    std::vector<QString> reasons; // of the failed reports
};

// Scans a fixture as a file on disk through the picture handler.
void ScanFixture(const QString &name, Scanned &out)
{
    TPictureHandler handler;
    handler.CheckFile(FileExtension(name), Fixture(name), {}, nullptr, SsnEndingIn6789(),
                      [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &, int,
                          const QString &reason) {
                          out.rec.reports.push_back({s, p, item});
                          if (s == drFailed)
                              out.reasons.push_back(reason);
                      });
}

struct PictureCase {
    const char *file;
    QStringList reports; // HandlerRecorder::summary, with "F" for the fixture's path
};

class PictureFilesTest : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureFilesTest, ReportsAsExpected)
{
    Scanned s;
    ScanFixture(GetParam().file, s);
    QStringList want = GetParam().reports;
    want.replaceInStrings("F", Fixture(GetParam().file));
    EXPECT_EQ(s.rec.summary(), want) << (s.reasons.empty() ? std::string() : s.reasons.front().toStdString());
    for (const auto &r : s.rec.reports) {
        if (r.status == drFound) {
            EXPECT_TRUE(r.item->Ocr());
        }
    }
}

const QStringList kFound{"scanning:F", "found:F"};
const QStringList kNothing{"scanning:F"};
const QStringList kFailed{"scanning:F", "failed:F"};

INSTANTIATE_TEST_SUITE_P(Files, PictureFilesTest,
                         testing::Values(PictureCase{"ssn.png", kFound}, PictureCase{"ssn.jpg", kFound},
                                         PictureCase{"ssn.tif", kFound}, PictureCase{"ssn.bmp", kFound},
                                         PictureCase{"ssn.gif", kFound}, PictureCase{"ssn.webp", kFound},
                                         // Found only once the page is turned upright.
                                         PictureCase{"upside_down.png", kFound},
                                         // The number is on the second page.
                                         PictureCase{"two_pages.tif", kFound},
                                         // Noise: whatever recognition makes of it holds no number.
                                         PictureCase{"noise.png", kNothing},
                                         // Too small to hold a number: passed over, no report of failure.
                                         PictureCase{"icon.png", kNothing},
                                         // 100,000 x 100,000 declared: refused before anything is decoded.
                                         PictureCase{"huge_declared.png", kFailed},
                                         PictureCase{"cut_off.jpg", kFailed}),
                         [](const testing::TestParamInfo<PictureCase> &info) {
                             return QString(info.param.file).replace('.', '_').toStdString();
                         });

TEST(PictureHandler, TheReasonsOfRefusedPicturesSayWhy)
{
    Scanned huge;
    ScanFixture("huge_declared.png", huge);
    ASSERT_EQ(huge.reasons.size(), 1u);
    EXPECT_TRUE(huge.reasons[0].contains("more than the 40 million")) << huge.reasons[0].toStdString();
    Scanned cut;
    ScanFixture("cut_off.jpg", cut);
    ASSERT_EQ(cut.reasons.size(), 1u);
    EXPECT_TRUE(cut.reasons[0].contains("damaged")) << cut.reasons[0].toStdString();
}

TEST(PictureHandler, NotAPictureFailsTheFile)
{
    TPictureHandler handler;
    HandlerRecorder rec;
    qvtest::CheckBytes(handler, ".png", "/in/a.png", "SSN 123-45-6789 as text, not a picture",
                       SsnEndingIn6789(), rec);
    EXPECT_EQ(rec.summary(), (QStringList{"scanning:/in/a.png", "failed:/in/a.png"}));
}

TEST(PictureHandler, DecodedPixelsAreChargedToTheBudget)
{
    // The page of ssn.png takes some 600 KB decoded as the header declares it (1 byte a
    // pixel charged): a budget of 100 KB for the whole file refuses it before decoding.
    TScanLimits limits;
    limits.MaxInflatedBytes = 100 * 1024;
    const TScopedScanLimits scoped(limits);
    Scanned s;
    ScanFixture("ssn.png", s);
    EXPECT_EQ(s.rec.summary(),
              (QStringList{"scanning:" + Fixture("ssn.png"), "failed:" + Fixture("ssn.png")}));
}

TEST(PictureHandler, WithOcrOffPicturesAreLeftUnread)
{
    TScanLimits limits;
    limits.Ocr = false;
    const TScopedScanLimits scoped(limits);
    Scanned s;
    ScanFixture("ssn.png", s);
    EXPECT_TRUE(s.rec.reports.empty());
}

// A cancelled scan ends a picture as it ends every file: no finding, no failure.
TEST(PictureHandler, ACancelledScanEndsThePictureWithoutAReport)
{
    std::atomic<bool> cancel{true};
    TScanLimits limits;
    limits.Cancel = &cancel;
    const TScopedScanLimits scoped(limits);
    Scanned s;
    ScanFixture("ssn.png", s);
    EXPECT_EQ(s.rec.summary(), QStringList{"scanning:" + Fixture("ssn.png")});
}

// The file's time and the scan's cancel reach inside the recognition of a page: the engine
// stops where it is and the file ends as any reader's would.
TEST(TextRecogniser, AFileOutOfTimeOrCancelledStopsInsideThePage)
{
    const TPictureDecoder decoder(qvtest::ReadFile(Fixture("upside_down.png")));
    {
        TScanLimits limits;
        limits.MaxMilliseconds = 1;
        const TScopedScanLimits scoped(limits);
        const TScanBudgetScope budget;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_THROW(TTextRecogniser::ForThisThread().read(decoder.decode(0), 60000), EBudgetExceeded);
    }
    {
        std::atomic<bool> cancel{true};
        TScanLimits limits;
        limits.Cancel = &cancel;
        const TScopedScanLimits scoped(limits);
        const TScanBudgetScope budget;
        EXPECT_THROW(TTextRecogniser::ForThisThread().read(decoder.decode(0), 60000), EScanCancelled);
    }
    // And the same engine reads the next page in full.
    EXPECT_TRUE(
        TTextRecogniser::ForThisThread().read(decoder.decode(0), 60000).Lines.contains("SSN 123-45-6789"));
}

TEST(PictureHandler, ExtractGivesTheRecognisedLinesOfEveryPage)
{
    TPictureHandler handler;
    const QStringList lines =
        qvtest::ExtractFromBytes(handler, ".tif", qvtest::ReadFile(Fixture("two_pages.tif")));
    EXPECT_EQ(lines,
              (QStringList{"Page one says hello", "and holds no number.", "Page two:", "SSN 123-45-6789"}));
}

TEST(PictureDecoder, TheBoundsComeFromTheHeaderAlone)
{
    const TPictureDecoder huge(qvtest::ReadFile(Fixture("huge_declared.png")));
    const TPictureDecoder::TPageHeader header = huge.header(0);
    EXPECT_EQ(header.Width, 100000);
    EXPECT_EQ(header.Height, 100000);
    EXPECT_THROW(TPictureDecoder::decodedBytes(header), EDocumentError);
    EXPECT_THROW(huge.decode(0), EDocumentError);

    const TPictureDecoder icon(qvtest::ReadFile(Fixture("icon.png")));
    EXPECT_TRUE(TPictureDecoder::tooSmall(icon.header(0)));
    const TPictureDecoder pages(qvtest::ReadFile(Fixture("two_pages.tif")));
    EXPECT_EQ(pages.pageCount(), 2);
    EXPECT_FALSE(pages.morePages());
    EXPECT_FALSE(TPictureDecoder::tooSmall(pages.header(1)));
    EXPECT_THROW(pages.header(2), EDocumentError);
}

TEST(PictureDecoder, AGifIsBoundedByEveryFrameItDeclares)
{
    // A GIF of 1 x 1 pixels whose second frame declares 65535 x 65535: giflib would decode
    // every frame, so the file is refused.
    QByteArray gif("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
    const QByteArray frame1("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
    const QByteArray frame2("\x2C\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x02\x02\x44\x01\x00", 15);
    gif += frame1 + frame2 + ";";
    const TPictureDecoder decoder(gif);
    EXPECT_THROW(decoder.header(0), EDocumentError);
}

TEST(OcrSetting, OnUntilStoredOff)
{
    QTemporaryDir config;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const bool fresh = OcrSetting();
    ASSERT_TRUE(
        RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kOcrSettingValue), false));
    const bool stored = OcrSetting();
    qputenv("XDG_CONFIG_HOME", before);
    EXPECT_TRUE(fresh);
    EXPECT_FALSE(stored);
}

class PicturesInArchivesTest : public qvtest::RealScanTest {};

TEST_F(PicturesInArchivesTest, APictureInsideAZipIsReadAndItsFindingMarked)
{
    const QByteArray png = qvtest::ReadFile(Fixture("ssn.png"));
    Make("scan/photos.zip", qvtest::BuildZip({{"cards/scan.png", png}}).bytes);
    TPrivacyScanOptions options;
    options.SearchItems = SsnEndingIn6789();
    options.Roots = QList<TScanRoot>{{root + "/scan", true}};
    options.Ocr = true;
    RunScan(options);
    ASSERT_EQ(FoundLocations(), QStringList{root + "/scan/photos.zip/cards/scan.png"});
    EXPECT_TRUE(Of(drFound).front().item->Ocr());

    // And with the scan's Ocr off, the same picture is left unread.
    reports.clear();
    options.Ocr = false;
    RunScan(options);
    EXPECT_TRUE(FoundLocations().isEmpty());
    EXPECT_TRUE(Of(drFailed).isEmpty());

    // A scan that is not told takes the setting.
    reports.clear();
    options.Ocr.reset();
    ASSERT_TRUE(
        RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kOcrSettingValue), false));
    RunScan(options);
    RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kOcrSettingValue), true);
    EXPECT_TRUE(FoundLocations().isEmpty());
}

} // namespace
