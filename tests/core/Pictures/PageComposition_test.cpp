// The bands of a scanned page put together by where the page draws them, and the pictures that
// are not bands of one scan left to be read one by one.

#include "core/Pictures/PageComposition.h"

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv;

namespace {

// A picture of one grey level.
TPix Flat(int width, int height, int grey)
{
    TPix pix(pixCreate(width, height, 8));
    pixSetAllArbitrary(pix.get(), l_uint32(grey));
    return pix;
}

struct Placed {
    int width, height, grey;
    double left, bottom, w, h;
};

std::vector<TPlacedPicture> Pictures(const std::vector<Placed> &placed)
{
    std::vector<TPlacedPicture> pictures;
    for (const Placed &p : placed)
        pictures.push_back({Flat(p.width, p.height, p.grey), p.left, p.bottom, p.w, p.h});
    return pictures;
}

int GreyAt(Pix *pix, int x, int y)
{
    l_uint32 v = 0;
    pixGetPixel(pix, x, y, &v);
    return int(v);
}

struct Probe {
    int x, y, grey;
};

struct ComposedCase {
    const char *name;
    std::vector<Placed> pictures;
    int width, height;         // of the page picture
    std::vector<Probe> probes; // grey levels expected in it
};

class ComposedPageTest : public testing::TestWithParam<ComposedCase> {};

TEST_P(ComposedPageTest, PutsEachPictureWhereThePageDrawsIt)
{
    std::vector<TPlacedPicture> pictures = Pictures(GetParam().pictures);
    const TPix page = ComposedPage(pictures);
    ASSERT_TRUE(page);
    EXPECT_EQ(pixGetDepth(page.get()), 8);
    EXPECT_EQ(int(pixGetWidth(page.get())), GetParam().width);
    EXPECT_EQ(int(pixGetHeight(page.get())), GetParam().height);
    for (const Probe &p : GetParam().probes)
        EXPECT_EQ(GreyAt(page.get(), p.x, p.y), p.grey) << p.x << "," << p.y;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComposedPageTest,
    testing::Values(
        // Three bands of 2 pixels a unit, the first drawn highest (its rows come first).
        ComposedCase{
            "ThreeBands",
            {{200, 40, 10, 0, 40, 100, 20}, {200, 40, 120, 0, 20, 100, 20}, {200, 40, 240, 0, 0, 100, 20}},
            200,
            120,
            {{100, 5, 10}, {100, 39, 10}, {100, 40, 120}, {100, 79, 120}, {100, 80, 240}, {0, 119, 240}}},
        // Drawn in any order, anywhere on the page.
        ComposedCase{"BandsOutOfOrder",
                     {{200, 40, 240, 50, 300, 100, 20}, {200, 40, 10, 50, 320, 100, 20}},
                     200,
                     80,
                     {{10, 10, 10}, {10, 70, 240}}},
        // Tiles side by side.
        ComposedCase{"Tiles",
                     {{100, 50, 30, 0, 0, 50, 25}, {100, 50, 200, 50, 0, 50, 25}},
                     200,
                     50,
                     {{10, 10, 30}, {190, 40, 200}}},
        // A band at a slightly coarser resolution is scaled to the finest one.
        ComposedCase{"CoarserBand",
                     {{200, 40, 10, 0, 20, 100, 20}, {180, 36, 240, 0, 0, 100, 20}},
                     200,
                     80,
                     {{100, 10, 10}, {100, 70, 240}, {199, 79, 240}}},
        // A narrow gap between two bands stays white.
        ComposedCase{"GapBetweenBands",
                     {{200, 40, 10, 0, 25, 100, 20}, {200, 40, 240, 0, 0, 100, 20}},
                     200,
                     90,
                     {{100, 10, 10}, {100, 45, 255}, {100, 80, 240}}},
        // Bands that share a row (written rounded) are still bands.
        ComposedCase{"BandsSharingARow",
                     {{200, 41, 10, 0, 19.5, 100, 20.5}, {200, 40, 240, 0, 0, 100, 20}},
                     200,
                     80,
                     {{100, 5, 10}, {100, 75, 240}}}),
    [](const testing::TestParamInfo<ComposedCase> &info) { return std::string(info.param.name); });

struct SeparateCase {
    const char *name;
    std::vector<Placed> pictures;
};

class SeparatePicturesTest : public testing::TestWithParam<SeparateCase> {};

TEST_P(SeparatePicturesTest, AreLeftToBeReadOneByOne)
{
    std::vector<TPlacedPicture> pictures = Pictures(GetParam().pictures);
    EXPECT_FALSE(ComposedPage(pictures));
    ASSERT_EQ(pictures.size(), GetParam().pictures.size());
    for (const TPlacedPicture &p : pictures)
        EXPECT_TRUE(p.Pixels) << "a picture was given up";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SeparatePicturesTest,
    testing::Values(
        SeparateCase{"OnePicture", {{200, 40, 10, 0, 0, 100, 20}}},
        // A logo at a quarter of the scan's resolution.
        SeparateCase{"LogoBesideAScan", {{200, 40, 10, 0, 20, 100, 20}, {50, 10, 240, 0, 0, 100, 20}}},
        // A picture stretched across but not up.
        SeparateCase{"StretchedPicture", {{200, 40, 10, 0, 20, 100, 20}, {200, 20, 240, 0, 0, 100, 20}}},
        // One picture drawn over another.
        SeparateCase{"Overlapping", {{200, 40, 10, 0, 10, 100, 20}, {200, 40, 240, 0, 0, 100, 20}}},
        // Two small pictures at opposite corners of a page.
        SeparateCase{"FarApart", {{200, 40, 10, 0, 0, 100, 20}, {200, 40, 240, 500, 700, 100, 20}}},
        // A picture drawn into no area at all.
        SeparateCase{"EmptyRectangle", {{200, 40, 10, 0, 20, 100, 20}, {200, 40, 240, 0, 0, 100, 0}}}),
    [](const testing::TestParamInfo<SeparateCase> &info) { return std::string(info.param.name); });

// Bands that make a page larger than recognition reads are put together at a lower resolution,
// within the bound.
TEST(ComposedPage, IsBoundedInPixels)
{
    std::vector<TPlacedPicture> pictures =
        Pictures({{4000, 2500, 10, 0, 2500, 4000, 2500}, {4000, 2500, 240, 0, 0, 4000, 2500}});
    const TPix page = ComposedPage(pictures);
    ASSERT_TRUE(page);
    const qint64 pixels = qint64(pixGetWidth(page.get())) * pixGetHeight(page.get());
    EXPECT_LE(pixels, kMaxRecognisedPixels);
    EXPECT_GT(pixels, kMaxRecognisedPixels * 99 / 100);
    EXPECT_NEAR(double(pixGetWidth(page.get())) / pixGetHeight(page.get()), 0.8, 0.01);
    EXPECT_EQ(GreyAt(page.get(), 10, 10), 10);
    EXPECT_EQ(GreyAt(page.get(), 10, int(pixGetHeight(page.get())) - 10), 240);
}

// One-bit pictures (fax bands) come out grey, black where they are black.
TEST(ComposedPage, TakesOneBitBands)
{
    std::vector<TPlacedPicture> pictures;
    for (int k = 0; k < 2; ++k) {
        TPix band(pixCreate(200, 40, 1));
        if (k == 1)
            pixSetAll(band.get()); // all black
        pictures.push_back({std::move(band), 0, 20.0 * (1 - k), 100, 20});
    }
    const TPix page = ComposedPage(pictures);
    ASSERT_TRUE(page);
    EXPECT_EQ(GreyAt(page.get(), 50, 10), 255);
    EXPECT_EQ(GreyAt(page.get(), 50, 70), 0);
}

} // namespace
