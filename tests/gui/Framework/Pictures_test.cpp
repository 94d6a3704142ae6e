// The pictures the windows are drawn from: every name the program uses is compiled in, at the
// size the windows are laid out for.
#include "gui/Framework/Pictures.h"

#include <QDir>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <cctype>
#include <set>

using namespace qv;

namespace {

// One row of the table is one parameter of the tests below. The size is written out because not
// every name carries it: "Form3" is 350 by 230.
struct PictureCase {
    const char *name;
    int width;
    int height;
    bool opaque; // fills a rectangular window: no pixel may let the desktop show through
};

// Also the complete list of the compiled-in pictures: one that is added or removed there needs the
// same change here, or the comparison with the resource folder fails.
const PictureCase kPictures[] = {
    {"Form350x230", 350, 230, true},
    {"Form3", 350, 230, true},
    {"Form394x269", 394, 269, true},
    {"Form400x380", 400, 380, true},
    {"Form265x150", 265, 150, true},
    {"Form415x240", 415, 240, true},
    {"Form415x180", 415, 180, true},
    {"Form388x135", 388, 135, true},
    {"Form440x440", 440, 440, true},
    {"Form600x380", 600, 380, true},
    {"Form389x382", 389, 382, true},
    {"Form395x415", 395, 415, true},
    {"WndImage", 765, 534, true},
    {"Button120x20", 120, 20, false},
    {"BtnYes", 120, 20, false},
    {"BtnNo", 120, 20, false},
    {"ButtonTopClose", 18, 18, false},
    {"Button120x32", 120, 32, false},
    {"ButtonRed120x32", 120, 32, false},
    {"Button157x31", 157, 31, false},
    {"Button100x26", 100, 26, false},
    {"ButtonGrey100x26", 100, 26, false},
    {"Button200x40", 200, 40, false},
    {"ProgressBarBack", 600, 14, false},
    {"ProgressBar", 600, 14, false},
    {"PanelItemBack", 700, 90, false},
    {"TopButtonSettings", 18, 18, false},
    {"TopButtonAbout", 18, 18, false},
    {"TopButtonMinimize", 18, 18, false},
    {"TopButtonMaximize", 18, 18, false},
    {"TopButtonRestore", 18, 18, false},
    {"TopButtonClose", 18, 18, false},
    {"HomeIcon", 128, 128, false},
    {"Logo", 64, 64, false},
    {"AppIcon", 256, 256, false},
};

// Stops at the first pixel with an alpha below 255. An image without pixels would count as opaque,
// so callers rule out a null image first.
bool EveryPixelOpaque(const QImage &image)
{
    // The conversion makes each pixel one 32-bit QRgb, whatever depth the PNG had; the cast of the
    // scan line below relies on it.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

} // namespace

class PictureResource : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureResource, LoadsAtTheSizeItsNameGives)
{
    const PictureCase &c = GetParam();
    const QPixmap pixmap = PngResource(QString::fromLatin1(c.name));
    ASSERT_FALSE(pixmap.isNull()) << c.name;
    // The size with the device pixel ratio divided out, which is the one a layout works with.
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(c.width, c.height));

    QLabel label;
    // The label version reports success through its result, and has to put the same pixels on the
    // label as the direct call returns.
    ASSERT_TRUE(LoadPngResource(&label, QString::fromLatin1(c.name)));
    EXPECT_EQ(label.pixmap().size(), QSize(c.width, c.height));
    EXPECT_EQ(label.pixmap().toImage(), pixmap.toImage());
}

TEST_P(PictureResource, BackgroundsAreOpaqueTheRestSitOnAnyGround)
{
    const PictureCase &c = GetParam();
    const QImage image = PngResource(QString::fromLatin1(c.name)).toImage();
    ASSERT_FALSE(image.isNull());
    if (c.opaque) {
        EXPECT_TRUE(EveryPixelOpaque(image)) << c.name;
        return;
    }
    // Buttons, cards and icons are drawn on a transparent ground (rounded corners, glyphs on
    // the title strips), and they are not empty.
    EXPECT_LT(qAlpha(image.pixel(0, 0)), 128) << c.name;
    EXPECT_FALSE(EveryPixelOpaque(image)) << c.name;
    // Counts nearly solid pixels and asks for more than a sixtieth of the area. An 18 by 18 button
    // has 324 pixels, and 324 / 60 is 5, so it needs at least 6; a 120 by 20 one needs at least
    // 41.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 200;
    EXPECT_GT(inked, image.width() * image.height() / 60) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, PictureResource, testing::ValuesIn(kPictures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PictureResource, NoPictureIsCompiledInThatNoWindowUses)
{
    std::set<QString> used;
    for (const PictureCase &c : kPictures)
        used.insert(QString::fromLatin1(c.name) + QStringLiteral(".png"));
    const QStringList present = QDir(QStringLiteral(":/pictures")).entryList(QDir::Files);
    // Comparing whole sets works both ways: a file without a row fails, and so does a row without
    // a file.
    EXPECT_EQ(std::set<QString>(present.begin(), present.end()), used);
}

TEST(PictureResource, PathIsTheResourceOfTheName)
{
    EXPECT_EQ(PictureResourcePath(QStringLiteral("Logo")), QStringLiteral(":/pictures/Logo.png"));
}

class MissingPicture : public testing::TestWithParam<const char *> {};

TEST_P(MissingPicture, LoadsNothingAndLeavesTheLabelAsItWas)
{
    const QString name = QString::fromLatin1(GetParam());
    EXPECT_TRUE(PngResource(name).isNull());

    QLabel label;
    // A size that no picture in the table has, so a label that was changed could not pass by
    // chance.
    QPixmap before(10, 7);
    before.fill(Qt::red);
    label.setPixmap(before);
    EXPECT_FALSE(LoadPngResource(&label, name));
    // The cache key stands for the pixmap's own data, so equal keys mean that the label was not
    // given even an identical copy.
    EXPECT_EQ(label.pixmap().cacheKey(), before.cacheKey());

    // A label that shows text keeps it too.
    QLabel text(QStringLiteral("kept"));
    EXPECT_FALSE(LoadPngResource(&text, name));
    EXPECT_EQ(text.text(), QStringLiteral("kept"));
    EXPECT_TRUE(text.pixmap().isNull());
}

// Names are matched exactly: the case counts and the extension is not part of the name.
INSTANTIATE_TEST_SUITE_P(Names, MissingPicture,
                         testing::Values("", "NoSuchPicture", "logo", "LOGO", "Logo.png", " Logo", "Logo "),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so other
                             // characters become "_". The index keeps them distinct and gives the
                             // empty name something to show: "" becomes "n0_", "Logo.png" becomes
                             // "n4_Logo_png".
                             std::string n;
                             for (const char *p = info.param; *p; ++p)
                                 n += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             return "n" + std::to_string(info.index) + "_" + n;
                         });

TEST(PictureResource, NoLabelLoadsNothing)
{
    // The picture exists, so the false can only come from the null label, which must be turned
    // down without being used.
    EXPECT_FALSE(LoadPngResource(nullptr, QStringLiteral("Logo")));
}
