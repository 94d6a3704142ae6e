// HEIF pictures: read in the scan's own process and in a reader process alike (whose filter
// ends it on any thread it would start), bounded by the size they declare before decoding,
// damaged files failing with the reason, and their colours and deep samples decoded right.

#include "PictureFixtures.h"
#include "TestSupport.h"

#include "core/Common/Errors.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Pictures/PictureDecoder.h"
#include "core/Privacy/FileWalker.h"
#include "core/Privacy/QueuedFileReader.h"
#include "core/Privacy/SandboxedFileReader.h"

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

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

struct HeifCase {
    const char *fixture;
    const char *outcome;   // "found", or "failed" and the start of the reason
    const char *says = ""; // what the reason says besides
};

struct Read {
    QStringList outcomes; // each report but the progress ones: "found", "failed: REASON"
    bool allOcr = true;
};

Read ReadThrough(IQueuedFileReader &reader, const QString &path)
{
    Read read;
    reader.ReadFile(ItemFor(path), qvtest::SsnEndingIn6789(),
                    [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &, int,
                        const QString &reason) {
                        EXPECT_EQ(p, path);
                        if (s == drFound) {
                            read.outcomes.append(QStringLiteral("found"));
                            read.allOcr = read.allOcr && item && item->Ocr();
                        } else if (s == drFailed) {
                            read.outcomes.append(QStringLiteral("failed: ") + reason);
                        }
                    });
    return read;
}

class HeifFilesTest : public testing::TestWithParam<std::tuple<HeifCase, bool>> {
protected:
    void SetUp() override { RegisterFormatHandlers(); }
};

TEST_P(HeifFilesTest, ReadInProcessAndInTheReaderAlike)
{
    const auto &[heif, sandboxed] = GetParam();
    const std::unique_ptr<IQueuedFileReader> reader =
        sandboxed ? std::unique_ptr<IQueuedFileReader>(std::make_unique<TSandboxedFileReader>())
                  : MakeInProcessFileReader();
    const Read read = ReadThrough(*reader, qvtest::PictureFixture(heif.fixture));
    ASSERT_EQ(read.outcomes.size(), 1) << read.outcomes.join(" | ").toStdString();
    EXPECT_TRUE(read.outcomes[0].startsWith(QLatin1String(heif.outcome))) << read.outcomes[0].toStdString();
    EXPECT_TRUE(read.outcomes[0].contains(QLatin1String(heif.says))) << read.outcomes[0].toStdString();
    EXPECT_TRUE(read.allOcr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HeifFilesTest,
    testing::Combine(
        testing::Values(
            // 8-bit YCbCr 4:2:0 in colour, as phones write them.
            HeifCase{"ssn.heic", "found"},
            // A 10-bit monochrome image, named .heif.
            HeifCase{"ssn_10bit.heif", "found"},
            // Cut off: its boxes point beyond the end of the file.
            HeifCase{"cut_off.heic", "failed: The HEIF picture is damaged: "},
            // A NAL unit of the coded image says it runs beyond the file.
            HeifCase{"bad_unit_size.heic", "failed: The HEIF picture is damaged and could not be decoded: "},
            // Coded in AV1 (an AVIF picture named .heif): refused with the reason, never given to
            // a decoder that starts threads (which would end the reader).
            HeifCase{"ssn_av1.heif", "failed: The HEIF picture could not be decoded: ", "coded in HEVC"},
            // 8192 x 5120 coded, 900 x 160 declared: refused on the coded image's own parameters,
            // before the decoder allocates the picture.
            HeifCase{"coded_larger_than_declared.heic",
                     "failed: The HEIF picture could not be decoded: ", "declares more pixels than are read"},
            // 30,000 x 30,000 declared: refused before anything is decoded.
            HeifCase{
                "huge_declared.heic",
                "failed: The picture declares 900 million pixels, more than the 40 million that are read"}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<HeifCase, bool>> &info) {
        return QString(std::get<0>(info.param).fixture).replace('.', '_').toStdString() +
               (std::get<1>(info.param) ? "_in_the_reader" : "_in_process");
    });

TEST(HeifPicture, ExtractInTheReaderGivesTheRecognisedLine)
{
    RegisterFormatHandlers();
    QStringList lines;
    TExtractEvents events;
    events.OnLines = [&](const QString &, const QStringList &got, bool, bool) { lines.append(got); };
    ExtractInReaderProcess(ItemFor(qvtest::PictureFixture("ssn.heic")), events);
    EXPECT_EQ(lines, QStringList{"SSN 123-45-6789"});
}

TEST(HeifPicture, TheBoundComesFromTheDeclaredSize)
{
    const TPictureDecoder huge(qvtest::ReadFile(qvtest::PictureFixture("huge_declared.heic")));
    ASSERT_EQ(huge.pageCount(), 1);
    const TPictureDecoder::TPageHeader header = huge.header(0);
    EXPECT_EQ(header.Width, 30000);
    EXPECT_EQ(header.Height, 30000);
    EXPECT_THROW(TPictureDecoder::decodedBytes(header), EDocumentError);
    EXPECT_THROW(huge.decode(0), EDocumentError);
}

// The mean of the red, green and blue of a row of a 32-bit page.
std::array<double, 3> RowMean(Pix *pix, int y)
{
    std::array<double, 3> sum{};
    const int w = int(pixGetWidth(pix));
    for (int x = 0; x < w; ++x) {
        l_int32 r = 0, g = 0, b = 0;
        l_uint32 value = 0;
        pixGetPixel(pix, x, y, &value);
        extractRGBValues(value, &r, &g, &b);
        sum[0] += r;
        sum[1] += g;
        sum[2] += b;
    }
    return {sum[0] / w, sum[1] / w, sum[2] / w};
}

TEST(HeifPicture, ColoursAndDeepSamplesAreDecodedAsShown)
{
    // ssn.heic: white, with a red dotted rule on row 5 (every third pixel 200, 30, 30, its
    // colour spread by the halved chroma): red leads there, in the right channel.
    const TPictureDecoder colour(qvtest::ReadFile(qvtest::PictureFixture("ssn.heic")));
    const TPix page = colour.decode(0);
    ASSERT_TRUE(page);
    EXPECT_EQ(pixGetWidth(page.get()), 900);
    EXPECT_EQ(pixGetHeight(page.get()), 160);
    ASSERT_EQ(pixGetDepth(page.get()), 32);
    const auto rule = RowMean(page.get(), 5);
    EXPECT_GT(rule[0] - rule[1], 10) << rule[0] << " " << rule[1] << " " << rule[2];
    EXPECT_GT(rule[0] - rule[2], 10);
    const auto margin = RowMean(page.get(), 1);
    EXPECT_GT(margin[0], 200);
    EXPECT_LT(std::abs(margin[0] - margin[1]), 12);

    // ssn_10bit.heif: black text on white in 10 bits, brought to 8: the margin is white, the
    // text's darkest pixels near black.
    const TPictureDecoder deep(qvtest::ReadFile(qvtest::PictureFixture("ssn_10bit.heif")));
    const TPix grey = deep.decode(0);
    ASSERT_TRUE(grey);
    EXPECT_GT(RowMean(grey.get(), 1)[0], 230);
    l_uint32 darkest = 255;
    for (int y = 0; y < int(pixGetHeight(grey.get())); ++y)
        for (int x = 0; x < int(pixGetWidth(grey.get())); ++x) {
            l_int32 r = 0, g = 0, b = 0;
            l_uint32 value = 0;
            pixGetPixel(grey.get(), x, y, &value);
            extractRGBValues(value, &r, &g, &b);
            darkest = qMin(darkest, l_uint32(r));
        }
    EXPECT_LT(darkest, 40u);
}

TEST(HeifPicture, APictureShownTurnedIsDecodedTurned)
{
    // turned.heic is ssn.heic with an "irot" property of a quarter turn anticlockwise: it
    // declares 160 x 900 and decodes to ssn.heic's page turned so.
    const TPictureDecoder turned(qvtest::ReadFile(qvtest::PictureFixture("turned.heic")));
    EXPECT_EQ(turned.header(0).Width, 160);
    EXPECT_EQ(turned.header(0).Height, 900);
    const TPix got = turned.decode(0);
    const TPix upright = TPictureDecoder(qvtest::ReadFile(qvtest::PictureFixture("ssn.heic"))).decode(0);
    const TPix want(pixRotateOrth(upright.get(), 3)); // three quarters clockwise
    ASSERT_TRUE(got && want);
    ASSERT_EQ(pixGetWidth(got.get()), pixGetWidth(want.get()));
    ASSERT_EQ(pixGetHeight(got.get()), pixGetHeight(want.get()));
    l_int32 same = 0;
    ASSERT_EQ(pixEqual(got.get(), want.get(), &same), 0);
    EXPECT_TRUE(same);
}

} // namespace
