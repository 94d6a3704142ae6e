#include "core/Documents/PdfFilters.h"

#include "PdfWriter.h"
#include "core/Scan/ScanBudget.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using namespace qv::pdf;

TEST(PdfFilters, FlateInflatesAndFailsWithZlibsMessage)
{
    const QByteArray text = QByteArray("Statement 4111 1111 1111 1111 ").repeated(50);
    EXPECT_EQ(FlateDecode(qvtest::ZlibDeflate(text), 1 << 20), text);
    try {
        FlateDecode("not a zlib stream", 1 << 20);
        FAIL() << "garbage inflated";
    } catch (const EPdfFilterError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    // A stream cut short keeps what came out of it.
    const QByteArray cut = qvtest::ZlibDeflate(text).chopped(6);
    EXPECT_TRUE(text.startsWith(FlateDecode(cut, 1 << 20)));
}

TEST(PdfFilters, AStreamBeyondTheLimitIsSaidToBeCut)
{
    const QByteArray text = QByteArray("0123456789").repeated(1000); // 10,000 bytes
    const QByteArray deflated = qvtest::ZlibDeflate(text);
    // The LZW codes of "-----A---B" and its end code (the same as the LZW test below).
    const QByteArray lzw = QByteArray::fromHex("800B6050220C0C8501");
    struct Case {
        const char *name;
        std::function<QByteArray(bool *)> decode;
        qsizetype size;
        bool cut;
    } const cases[] = {
        {"flate below the limit", [&](bool *c) { return FlateDecode(deflated, 20000, c); }, 10000, false},
        {"flate exactly at the limit", [&](bool *c) { return FlateDecode(deflated, 10000, c); }, 10000, false},
        {"flate beyond the limit", [&](bool *c) { return FlateDecode(deflated, 9999, c); }, 9999, true},
        {"lzw whole", [&](bool *c) { return LZWDecode(lzw, 1000, c); }, 10, false},
        {"lzw beyond the limit", [&](bool *c) { return LZWDecode(lzw, 4, c); }, 4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool cut = !c.cut;
        EXPECT_EQ(c.decode(&cut).size(), c.size);
        EXPECT_EQ(cut, c.cut);
    }
}

TEST(PdfFilters, FlateIsChargedToTheBudget)
{
    TScanLimits limits;
    limits.MaxInflatedBytes = 100000;
    TScopedScanLimits scoped(limits);
    TScanBudgetScope budget;
    const QByteArray bomb = qvtest::ZlibDeflate(QByteArray(10 * 1000 * 1000, 'A'));
    EXPECT_THROW(FlateDecode(bomb, qint64(1) << 40), EBudgetExceeded);
}

TEST(PdfFilters, PngPredictorsAreUndone)
{
    // Two rows of three columns: Sub then Up.
    const QByteArray rows = QByteArray::fromHex("01 010101 02 010101");
    EXPECT_EQ(UndoPngPredictor(rows, 3).toHex(), "010203020304");
    // Paeth on the first row takes the left byte; Average halves left plus up.
    EXPECT_EQ(UndoPngPredictor(QByteArray::fromHex("04 0a0a"), 2).toHex(), "0a14");
    EXPECT_EQ(UndoPngPredictor(QByteArray::fromHex("00 0408 03 0202"), 2).toHex(), "04080408");
}

// The predictors of image streams work on whole pixels: the PNG filters on the bytes of one
// pixel (rounded up), the TIFF predictor on each component of the pixel before.
TEST(PdfFilters, PredictorsWorkOnThePixelsComponents)
{
    struct Case {
        const char *name;
        int predictor, colors, bits, columns;
        const char *encoded, *decoded;
    };
    const Case cases[] = {
        // Sub on RGB: each byte adds the byte three before it, not the one before.
        {"PngSubRgb", 15, 3, 8, 2, "01 102030 010203", "102030112233"},
        // Up then Sub on 16-bit grey: two bytes a pixel.
        {"PngSubGrey16", 15, 1, 16, 2, "01 1000 0101 02 0001 0000", "1000110110011101"},
        // Four-bit RGB makes 12 bits a pixel: the PNG filters go back two bytes.
        {"PngSubNibbleRgb", 12, 3, 4, 2, "01 123456", "123468"},
        // TIFF on RGB: every component adds the same component of the pixel before.
        {"TiffRgb", 2, 3, 8, 3, "102030 010203 ffffff", "102030112233102132"},
        // TIFF on four-bit grey: each nibble adds the nibble before, modulo 16.
        {"TiffNibbles", 2, 1, 4, 4, "1111 f000", "1234ffff"},
        // TIFF on 16-bit grey, carrying across the byte.
        {"TiffGrey16", 2, 1, 16, 2, "00ff 0001 1234 ffff", "00ff010012341233"},
        // TIFF on one-bit samples: a 1 turns the run round.
        {"TiffBits", 2, 1, 1, 8, "88", "f0"},
        // Another predictor, or a size out of range, leaves the data as it stands.
        {"NoPredictor", 1, 3, 8, 2, "01020304", "01020304"},
        {"SevenBits", 2, 1, 7, 2, "0102", "0102"},
    };
    for (const Case &c : cases) {
        const QByteArray encoded = QByteArray::fromHex(QByteArray(c.encoded).replace(' ', ""));
        EXPECT_EQ(UndoPredictor(encoded, c.predictor, c.colors, c.bits, c.columns).toHex(),
                  QByteArray(c.decoded))
            << c.name;
    }
}

TEST(PdfFilters, RunLengthCopiesAndRepeatsUpToItsEnd)
{
    struct Case {
        const char *name, *encoded, *decoded;
        qint64 maxOut;
    };
    const Case cases[] = {
        {"CopyAndRepeat", "02 414243 fe 5a 80 4444", "414243 5a5a5a", 100},
        {"WithoutEnd", "00 41 ff 42", "41 4242", 100},
        {"RepeatCutAtTheLimit", "81 43", "4343 4343 4343", 6},
        {"CopyRunningOutOfData", "05 4142", "4142", 100},
        {"LengthWithoutByte", "01 4142 fd", "4142", 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunLengthDecode(QByteArray::fromHex(c.encoded), c.maxOut).toHex(),
                  QByteArray(c.decoded).replace(' ', ""))
            << c.name;
}

TEST(PdfFilters, ASCIIHexReadsPairsAndNamesTheBadOne)
{
    EXPECT_EQ(ASCIIHexDecode("48 65 6C6c6F>", 100), "Hello");
    EXPECT_EQ(ASCIIHexDecode("4865>", 1), "H");
    EXPECT_EQ(ASCIIHexDecode("7", 100), "p");
    try {
        ASCIIHexDecode("4142zz", 100);
        FAIL();
    } catch (const EPdfFilterError &e) {
        EXPECT_EQ(e.message(), "3");
    }
}

TEST(PdfFilters, ASCII85GroupsZerosAndEnd)
{
    EXPECT_EQ(ASCII85Decode("87cURD]j7BEbo80~>"), "Hello world!");
    EXPECT_EQ(ASCII85Decode("z~>"), QByteArray(4, '\0'));
    EXPECT_EQ(ASCII85Decode("87cUR~>ignored"), "Hell");
    EXPECT_EQ(ASCII85Decode("87cURD]"), "Hello");
}

TEST(PdfFilters, LZWDecodesTheStandardsExample)
{
    // The example of the format's description: 45 45 45 45 45 65 45 45 45 66 in 9-bit codes.
    const QByteArray coded = QByteArray::fromHex("800B6050220C0C8501");
    EXPECT_EQ(LZWDecode(coded, 1000), "-----A---B");
    EXPECT_EQ(LZWDecode(coded, 4), "----");
    // Codes the table cannot hold end the data instead of reading outside it.
    EXPECT_NO_THROW(LZWDecode(QByteArray::fromHex("FFFFFFFFFFFF"), 1000));
}
