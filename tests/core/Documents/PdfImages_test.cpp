// Scanned PDF pages: every image filter and colour space decoded black on white, pages without
// text of their own read by recognition, pages with text read as before, and the bounds.

#include "../Formats/FormatTestSupport.h"
#include "../Pictures/PictureFixtures.h"
#include "TestSupport.h"

#include "core/Common/Errors.h"
#include "core/Documents/PdfFilters.h"
#include "core/Documents/PdfImages.h"
#include "core/Documents/PdfObjectSource.h"
#include "core/Documents/PdfObjects.h"
#include "core/Documents/PdfReader.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/ScanBudget.h"

#include <leptonica/allheaders.h>

#include <QMap>

#include <gtest/gtest.h>

using namespace qv;

namespace {

QString Fixture(const QString &name)
{
    return qvtest::PictureFixture(name);
}

using qvtest::SsnEndingIn6789;

// The objects of a small uncompressed PDF (the fixtures are written object by object), or of
// objects given as text; streams come out Flate-inflated when their dictionary says so, and as
// they stand otherwise, as the reader hands them out.
class ObjectsSource : public TSMPDFObjectSource {
public:
    explicit ObjectsSource(const QByteArray &pdf)
    {
        for (qsizetype at = pdf.indexOf(" 0 obj\n"); at >= 0; at = pdf.indexOf(" 0 obj\n", at + 1)) {
            qsizetype start = at;
            while (start > 0 && pdf[start - 1] >= '0' && pdf[start - 1] <= '9')
                --start;
            const int number = pdf.mid(start, at - start).toInt();
            const qsizetype end = pdf.indexOf("\nendobj", at);
            objects[number] = pdf.mid(at + 7, end - at - 7);
        }
    }
    ObjectsSource() = default;
    QByteArray FetchObject(int N) override { return objects.value(N); }
    QByteArray DecodeObjectStream(const QByteArray &T, int) override
    {
        const qsizetype start = T.indexOf("stream\n") + 7;
        const qsizetype end = T.lastIndexOf("\nendstream");
        const QByteArray data = T.mid(start, end - start);
        return T.left(start).contains("/FlateDecode") ? pdf::FlateDecode(data, 1 << 26) : data;
    }
    QMap<int, QByteArray> objects;
};

// The share of black pixels of a decoded page, and the colour of its top left corner (the
// scans' background), 0 black to 255 white.
struct Shades {
    double black = 0;
    int corner = 0;
};

Shades ShadesOf(Pix *pix)
{
    Pix *grey = pixConvertTo8(pix, 0);
    const int w = int(pixGetWidth(grey)), h = int(pixGetHeight(grey));
    qint64 dark = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            l_uint32 v = 0;
            pixGetPixel(grey, x, y, &v);
            dark += v < 128 ? 1 : 0;
        }
    l_uint32 corner = 0;
    pixGetPixel(grey, 2, 2, &corner);
    pixDestroy(&grey);
    return {double(dark) / (double(w) * h), int(corner)};
}

// The fixtures' image: one line of black text on white, 900 x 160, undamaged.
void ExpectLineOfTextOnWhite(const TPdfImage &image)
{
    ASSERT_TRUE(image.Pixels);
    EXPECT_FALSE(image.Damaged);
    EXPECT_EQ(pixGetWidth(image.Pixels.get()), 900);
    EXPECT_EQ(pixGetHeight(image.Pixels.get()), 160);
    const Shades shades = ShadesOf(image.Pixels.get());
    EXPECT_GT(shades.corner, 200);
    EXPECT_GT(shades.black, 0.03);
    EXPECT_LT(shades.black, 0.25);
}

class ScannedImageTest : public testing::TestWithParam<const char *> {};

// Each fixture's image (object 5) is the same line of black text on white, stored another way:
// decoded, its background is white and its text a small share of black, whatever the filter,
// the colour space, the polarity parameters or the form it is drawn in.
TEST_P(ScannedImageTest, DecodesBlackTextOnWhite)
{
    ObjectsSource source(qvtest::ReadFile(Fixture(GetParam())));
    TPdfResolver resolver(&source);
    ExpectLineOfTextOnWhite(DecodePdfImage(5, resolver));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ScannedImageTest,
                         testing::Values("scan_jpeg.pdf", "scan_jpx.pdf", "scan_g4.pdf",
                                         "scan_g4_blackis1.pdf", "scan_g3.pdf", "scan_flate_grey.pdf",
                                         "scan_rgb_in_form.pdf", "scan_icc_cmyk.pdf", "scan_indexed.pdf",
                                         "scan_mask.pdf", "scan_jbig2.pdf", "scan_jbig2_globals.pdf"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return QString(info.param).replace('.', '_').toStdString();
                         });

// The same line of text stored with the filters and predictors that the PDF reader undoes
// itself (Flate and LZW with the PNG predictors on RGB and 16-bit grey pixels, and the TIFF
// predictor on RGB), or that the image decoder undoes (RunLength): decoded through the reader,
// as a scan is.
class ReaderDecodedImageTest : public testing::TestWithParam<const char *> {};

TEST_P(ReaderDecodedImageTest, DecodesBlackTextOnWhite)
{
    TSMPDFReader reader;
    reader.ParseItems = {};
    reader.LoadFromBytes(qvtest::ReadFile(Fixture(GetParam())));
    TPdfResolver resolver(&reader);
    ExpectLineOfTextOnWhite(DecodePdfImage(5, resolver));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReaderDecodedImageTest,
                         testing::Values("scan_runlength.pdf", "scan_png_predictor_rgb.pdf",
                                         "scan_png_predictor_grey16.pdf", "scan_tiff_predictor_rgb.pdf",
                                         "scan_lzw_tiff_predictor_rgb.pdf", "scan_flate_grey.pdf"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return QString(info.param).replace('.', '_').toStdString();
                         });

// RunLength data that runs on past the rows the image declares yields those rows only; data
// that ends early leaves the rest of the image blank, and the image damaged.
TEST(PdfImages, RunLengthSamplesAreBoundByTheImage)
{
    struct Case {
        const char *name;
        QByteArray data;
        bool damaged;
    };
    // 48 x 20 grey: each row 24 dark bytes, then 24 light ones, as two runs.
    const QByteArray row = QByteArray::fromHex("e900e9ff");
    for (const Case &c :
         {Case{"Exact", row.repeated(20) + "\x80", false}, Case{"Longer", row.repeated(4000), false},
          Case{"Shorter", row.repeated(10), true}}) {
        ObjectsSource source;
        source.objects[5] =
            "<< /Subtype /Image /Width 48 /Height 20 /ColorSpace /DeviceGray /BitsPerComponent 8 "
            "/Filter /RunLengthDecode >>\nstream\n" +
            c.data + "\nendstream";
        TPdfResolver resolver(&source);
        const TScanBudgetScope budget;
        const qint64 before = TScanBudgetScope::BytesLeft();
        TPdfImage image = DecodePdfImage(5, resolver);
        ASSERT_TRUE(image.Pixels) << c.name;
        EXPECT_EQ(image.Damaged, c.damaged) << c.name;
        // The samples and the grey page, nothing for the runs beyond the page.
        EXPECT_LE(before - TScanBudgetScope::BytesLeft(), 2 * 48 * 20 + 64) << c.name;
        Pix *grey = pixConvertTo8(image.Pixels.get(), 0);
        l_uint32 left = 0, right = 0, lastLeft = 0;
        pixGetPixel(grey, 5, 2, &left);
        pixGetPixel(grey, 40, 2, &right);
        pixGetPixel(grey, 5, 19, &lastLeft);
        pixDestroy(&grey);
        EXPECT_LT(left, 128u) << c.name;
        EXPECT_GT(right, 128u) << c.name;
        EXPECT_EQ(lastLeft < 128, !c.damaged) << c.name;
    }
}

// Images described in the test, each 48 x 20 with its left half dark: where the left half
// comes out depends on the /Decode array, the mask and the palette.
struct SamplesCase {
    const char *name;
    QByteArray dictionary;
    QByteArray (*samples)();
    bool leftBlack;
};

QByteArray GreyHalves()
{
    QByteArray row(24, '\0');
    row += QByteArray(24, '\xFF');
    return row.repeated(20);
}
QByteArray BitHalves()
{
    return QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6).repeated(20);
}
QByteArray RgbHalves()
{
    QByteArray row;
    for (int x = 0; x < 48; ++x)
        row += x < 24 ? QByteArray("\x10\x20\x30", 3) : QByteArray("\xF0\xF0\xE0", 3);
    return row.repeated(20);
}
QByteArray IndexHalves()
{
    QByteArray row(24, '\x01');
    row += QByteArray(24, '\0');
    return row.repeated(20);
}
QByteArray NibbleHalves()
{
    return (QByteArray(12, '\x00') + QByteArray(12, '\xFF')).repeated(20);
}

// ASCII85 of bytes, "~>" at the end.
QByteArray Ascii85(const QByteArray &bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); i += 4) {
        const qsizetype n = qMin<qsizetype>(4, bytes.size() - i);
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = v << 8 | (k < n ? uchar(bytes[i + k]) : 0);
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = char('!' + v % 85);
            v /= 85;
        }
        out.append(group, n + 1);
    }
    return out + "~>";
}

class SamplesTest : public testing::TestWithParam<SamplesCase> {};

TEST_P(SamplesTest, KeepsThePagesPolarity)
{
    ObjectsSource source;
    const QByteArray data = GetParam().samples();
    source.objects[5] = "<< /Type /XObject /Subtype /Image /Width 48 /Height 20 " + GetParam().dictionary +
                        " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
                        "\nendstream";
    TPdfResolver resolver(&source);
    TPdfImage image = DecodePdfImage(5, resolver);
    ASSERT_TRUE(image.Pixels);
    Pix *grey = pixConvertTo8(image.Pixels.get(), 0);
    l_uint32 left = 0, right = 0;
    pixGetPixel(grey, 5, 10, &left);
    pixGetPixel(grey, 40, 10, &right);
    pixDestroy(&grey);
    EXPECT_EQ(left < 128, GetParam().leftBlack) << left;
    EXPECT_EQ(right < 128, !GetParam().leftBlack) << right;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SamplesTest,
    testing::Values(
        SamplesCase{"Grey", "/ColorSpace /DeviceGray /BitsPerComponent 8", GreyHalves, true},
        SamplesCase{"GreyDecodedRound", "/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]",
                    GreyHalves, false},
        SamplesCase{"OneBit", "/ColorSpace /DeviceGray /BitsPerComponent 1", BitHalves, true},
        SamplesCase{"FourBits", "/ColorSpace /DeviceGray /BitsPerComponent 4", NibbleHalves, true},
        // A mask paints its 0 samples, or its 1 samples with /Decode [1 0].
        SamplesCase{"Mask", "/ImageMask true", BitHalves, true},
        SamplesCase{"MaskDecodedRound", "/ImageMask true /Decode [1 0]", BitHalves, false},
        SamplesCase{"Rgb", "/ColorSpace /DeviceRGB /BitsPerComponent 8", RgbHalves, true},
        SamplesCase{"CalRgb", "/ColorSpace [/CalRGB << /WhitePoint [1 1 1] >>] /BitsPerComponent 8",
                    RgbHalves, true},
        SamplesCase{"Palette", "/ColorSpace [/Indexed /DeviceRGB 1 <F0F0F0101010>] /BitsPerComponent 8",
                    IndexHalves, true},
        // One-bit indices, index 0 the dark colour; /Decode [1 0] maps 0 to index 1.
        SamplesCase{"PaletteOneBit", "/ColorSpace [/Indexed /DeviceRGB 1 <101010F0F0F0>] /BitsPerComponent 1",
                    BitHalves, true},
        SamplesCase{"PaletteOneBitDecodedRound",
                    "/ColorSpace [/Indexed /DeviceRGB 1 <101010F0F0F0>] /BitsPerComponent 1 "
                    "/Decode [1 0]",
                    BitHalves, false},

        // An ink: the more of it, the darker.
        SamplesCase{"Separation", "/ColorSpace [/Separation /Black /DeviceGray null] /BitsPerComponent 8",
                    GreyHalves, false}),
    [](const testing::TestParamInfo<SamplesCase> &info) { return std::string(info.param.name); });

struct RefusedCase {
    const char *name;
    QByteArray dictionary;
    QByteArray data;
    const char *reason;
};

class RefusedImageTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedImageTest, FailsWithItsReason)
{
    ObjectsSource source;
    source.objects[5] = "<< /Type /XObject /Subtype /Image " + GetParam().dictionary + " >>\nstream\n" +
                        GetParam().data + "\nendstream";
    TPdfResolver resolver(&source);
    try {
        DecodePdfImage(5, resolver);
        FAIL() << "decoded";
    } catch (const EDocumentError &e) {
        EXPECT_TRUE(e.message().contains(GetParam().reason)) << e.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedImageTest,
    testing::Values(
        // Refused from the dictionary alone, before anything is decoded.
        RefusedCase{"Huge", "/Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 8", "x",
                    "more than the 40 million"},
        RefusedCase{
            "HugeFax",
            "/Width 100 /Height 100 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 100000 /Rows "
            "100000 >>",
            "x", "100000 x 100000"},
        RefusedCase{"NoSize", "/ColorSpace /DeviceGray /BitsPerComponent 8", "x", "0 x 0"},
        RefusedCase{"UnknownFilter", "/Width 100 /Height 100 /Filter /BrotliDecode", "x", "BrotliDecode"},
        RefusedCase{"FilterAfterRunLength", "/Width 100 /Height 100 /Filter [/RunLengthDecode /DCTDecode]",
                    "x", "followed by another"},
        RefusedCase{"FilterAfterJpeg", "/Width 100 /Height 100 /Filter [/DCTDecode /FlateDecode]", "x",
                    "followed by another"},
        RefusedCase{"OddBits", "/Width 100 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 7", "x",
                    "7 bits"},
        RefusedCase{"Pattern", "/Width 100 /Height 100 /ColorSpace /Pattern /BitsPerComponent 8", "x",
                    "Pattern"},
        RefusedCase{"NoData", "/Width 100 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 8", "",
                    "no data"},
        RefusedCase{"DamagedJbig2", "/Width 100 /Height 100 /Filter /JBIG2Decode",
                    QByteArray("\x00\x00\x00\x00\x30\x00\x01\x00\x00\x00\x13garbage", 18), "JBIG2"}),
    [](const testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

// The page of scan_jbig2_globals.pdf is made of the patterns its globals stream holds: without
// them it cannot be decoded.
TEST(PdfImages, AJbig2PageNeedsItsGlobals)
{
    ObjectsSource source(qvtest::ReadFile(Fixture("scan_jbig2_globals.pdf")));
    source.objects[8] = "<< /Length 0 >>\nstream\n\nendstream";
    TPdfResolver resolver(&source);
    // The decoder hands out the page it could not fill: blank, and damaged.
    const TPdfImage image = DecodePdfImage(5, resolver);
    ASSERT_TRUE(image.Pixels);
    EXPECT_TRUE(image.Damaged);
    EXPECT_LT(ShadesOf(image.Pixels.get()).black, 0.001);
}

// An inline image abbreviates its keys and names; the filters before the image's own are
// undone by the decoder itself (the reader never sees the data as a stream).
TEST(PdfImages, InlineImagesAreDecodedFromTheirAbbreviatedDictionary)
{
    const TPdfValue dict = InlineImageDictionary("/W 48 /H 20 /CS /G /BPC 8 /F [/AHx] /IM false /D [1 0]");
    EXPECT_EQ(dict.Get("Width").AsNumber(), 48);
    EXPECT_EQ(dict.Get("Height").AsNumber(), 20);
    EXPECT_EQ(dict.Get("ColorSpace").Bytes(), "G");
    EXPECT_EQ(dict.Get("BitsPerComponent").AsNumber(), 8);
    EXPECT_TRUE(dict.Get("Filter").IsArray());
    EXPECT_TRUE(dict.Get("Decode").IsArray());
    EXPECT_TRUE(dict.Has("ImageMask"));

    ObjectsSource none;
    TPdfResolver resolver(&none);
    struct Case {
        QByteArray dictionary, data;
        bool leftBlack;
    };
    for (const Case &c : {Case{"/W 48 /H 20 /CS /G /BPC 8", GreyHalves(), true},
                          Case{"/W 48 /H 20 /CS /G /BPC 8 /F /AHx", GreyHalves().toHex() + ">", true},
                          Case{"/W 48 /H 20 /CS /G /BPC 8 /F [/A85 /Fl] /D [1 0]", QByteArray(), false},
                          Case{"/W 48 /H 20 /IM true", BitHalves(), true}}) {
        QByteArray data = c.data;
        if (data.isEmpty()) {
            // Flate, then ASCII85 over it, as the filter list says from the outside in.
            const QByteArray deflated = qCompress(GreyHalves()).mid(4); // zlib stream after Qt's size
            data = Ascii85(deflated);
        }
        const TPdfImage image = DecodeInlineImage(c.dictionary, data, resolver);
        ASSERT_TRUE(image.Pixels) << c.dictionary.constData();
        Pix *grey = pixConvertTo8(image.Pixels.get(), 0);
        l_uint32 left = 0, right = 0;
        pixGetPixel(grey, 5, 10, &left);
        pixGetPixel(grey, 40, 10, &right);
        pixDestroy(&grey);
        EXPECT_EQ(left < 128, c.leftBlack) << c.dictionary.constData();
        EXPECT_EQ(right < 128, !c.leftBlack) << c.dictionary.constData();
    }
}

// An inline image may name a colour space of the resources it is drawn with; without those
// resources the name means nothing.
TEST(PdfImages, AnInlineImagesNamedColourSpaceComesFromTheResources)
{
    ObjectsSource source;
    source.objects[9] = "[/Indexed /DeviceRGB 1 <F0F0F0101010>]";
    TPdfResolver resolver(&source);
    const QByteArray dictionary = "/W 48 /H 20 /CS /Pal /BPC 8";
    TPdfValue spaces;
    spaces.SetKind(TPdfValue::Dict);
    spaces.Insert("Pal", TPdfValue::MakeRef(9));
    TPdfValue spacesByReference = TPdfValue::MakeRef(10);
    source.objects[10] = "<< /Pal 9 0 R >>";
    for (const TPdfValue &given : {spaces, spacesByReference}) {
        const TPdfImage image = DecodeInlineImage(dictionary, IndexHalves(), resolver, given);
        ASSERT_TRUE(image.Pixels);
        Pix *grey = pixConvertTo8(image.Pixels.get(), 0);
        l_uint32 left = 0, right = 0;
        pixGetPixel(grey, 5, 10, &left);
        pixGetPixel(grey, 40, 10, &right);
        pixDestroy(&grey);
        EXPECT_LT(left, 128u);
        EXPECT_GT(right, 128u);
    }
    try {
        DecodeInlineImage(dictionary, IndexHalves(), resolver);
        FAIL() << "decoded without the resources";
    } catch (const EDocumentError &e) {
        EXPECT_TRUE(e.message().contains("Pal")) << e.message().toStdString();
    }
}

TEST(PdfImages, AnImageTooSmallToHoldANumberIsPassedOver)
{
    ObjectsSource source;
    source.objects[5] = "<< /Subtype /Image /Width 30 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                        ">>\nstream\n" +
                        QByteArray(300, '\0') + "\nendstream";
    TPdfResolver resolver(&source);
    EXPECT_FALSE(DecodePdfImage(5, resolver).Pixels);
}

TEST(PdfImages, SamplesCutShortAreDecodedAsFarAsTheyGo)
{
    ObjectsSource source;
    source.objects[5] = "<< /Subtype /Image /Width 48 /Height 20 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                        ">>\nstream\n" +
                        GreyHalves().left(48 * 10) + "\nendstream";
    TPdfResolver resolver(&source);
    const TPdfImage image = DecodePdfImage(5, resolver);
    ASSERT_TRUE(image.Pixels);
    EXPECT_TRUE(image.Damaged);
}

TEST(PdfImages, TheDecodedBytesAreChargedFirst)
{
    TScanLimits limits;
    limits.MaxInflatedBytes = 10000; // the 900 x 160 page takes 144,000 bytes as grey
    const TScopedScanLimits scoped(limits);
    const TScanBudgetScope budget;
    ObjectsSource source(qvtest::ReadFile(Fixture("scan_flate_grey.pdf")));
    TPdfResolver resolver(&source);
    EXPECT_THROW(DecodePdfImage(5, resolver), EBudgetExceeded);
}

// The fax parameters as a TIFF's compression and options: what the TIFF says is what decodes.
TEST(PdfImages, FaxParametersBecomeTheTiffsCompression)
{
    const auto tagValue = [](const QByteArray &tiff, int tag) {
        const int count = uchar(tiff[8]) | uchar(tiff[9]) << 8;
        for (int i = 0; i < count; ++i) {
            const qsizetype at = 10 + i * 12;
            if ((uchar(tiff[at]) | uchar(tiff[at + 1]) << 8) == tag)
                return int(uchar(tiff[at + 8]) | uchar(tiff[at + 9]) << 8);
        }
        return -1;
    };
    struct Case {
        int k;
        bool aligned;
        int compression, t4options;
    };
    for (const Case c : {Case{-1, false, 4, -1}, Case{0, false, 3, 0}, Case{0, true, 2, -1},
                         Case{1, false, 3, 1}, Case{2, true, 3, 5}}) {
        const QByteArray tiff = FaxDataAsTiff("data", 1728, 100, c.k, c.aligned);
        EXPECT_EQ(tagValue(tiff, 259), c.compression) << c.k << c.aligned;
        EXPECT_EQ(tagValue(tiff, 292), c.t4options) << c.k << c.aligned;
        EXPECT_EQ(tagValue(tiff, 256), 1728);
        EXPECT_TRUE(tiff.endsWith("data"));
    }
}

// ---- whole documents through the handler ----------------------------------------------------

struct DocumentCase {
    const char *file;
    QStringList reports; // "F" for the fixture's path
};

class ScannedDocumentTest : public testing::TestWithParam<DocumentCase> {};

TEST_P(ScannedDocumentTest, ReportsAsExpected)
{
    RegisterFormatHandlers();
    const IExtensionHandlerPtr handler = GetExtensionHandler("x.pdf");
    ASSERT_TRUE(handler);
    qvtest::HandlerRecorder rec;
    QStringList reasons;
    handler->CheckFile(".pdf", Fixture(GetParam().file), {}, nullptr, SsnEndingIn6789(),
                       [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &, int,
                           const QString &reason) {
                           rec.reports.push_back({s, p, item});
                           if (s == drFailed)
                               reasons << reason;
                       });
    QStringList want = GetParam().reports;
    want.replaceInStrings("F", Fixture(GetParam().file));
    EXPECT_EQ(rec.summary(), want) << reasons.join('\n').toStdString();
    for (const auto &r : rec.reports)
        if (r.status == drFound) {
            EXPECT_TRUE(r.item->Ocr());
        }
}

const QStringList kFound{"scanning:F", "found:F"};

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ScannedDocumentTest,
    testing::Values(DocumentCase{"scan_jpeg.pdf", kFound}, DocumentCase{"scan_jpx.pdf", kFound},
                    DocumentCase{"scan_g4.pdf", kFound}, DocumentCase{"scan_g4_blackis1.pdf", kFound},
                    DocumentCase{"scan_g3.pdf", kFound}, DocumentCase{"scan_flate_grey.pdf", kFound},
                    DocumentCase{"scan_rgb_in_form.pdf", kFound}, DocumentCase{"scan_icc_cmyk.pdf", kFound},
                    DocumentCase{"scan_indexed.pdf", kFound}, DocumentCase{"scan_mask.pdf", kFound},
                    DocumentCase{"scan_jbig2.pdf", kFound}, DocumentCase{"scan_jbig2_globals.pdf", kFound},
                    // Drawn inline in the content: a G4 stencil, grey samples through ASCIIHex and Flate.
                    DocumentCase{"scan_inline_g4.pdf", kFound}, DocumentCase{"scan_inline_hex.pdf", kFound},
                    // A palette named in the page's resources, drawn inline.
                    DocumentCase{"scan_inline_named_space.pdf", kFound},
                    // The reader's predictors on whole pixels, and RunLength samples.
                    DocumentCase{"scan_png_predictor_rgb.pdf", kFound},
                    DocumentCase{"scan_png_predictor_grey16.pdf", kFound},
                    DocumentCase{"scan_tiff_predictor_rgb.pdf", kFound},
                    DocumentCase{"scan_lzw_tiff_predictor_rgb.pdf", kFound},
                    DocumentCase{"scan_runlength.pdf", kFound},
                    // Six bands of one scan, the number's line across the edge of two of them.
                    DocumentCase{"scan_in_bands.pdf", kFound},
                    // A page with a text layer of its own: its picture is not read.
                    DocumentCase{"text_and_scan.pdf", {"scanning:F"}},
                    // Only the top of the page decodes, without the number: the file is damaged.
                    DocumentCase{"scan_jpeg_cut.pdf", {"scanning:F", "failed:F"}}),
    [](const testing::TestParamInfo<DocumentCase> &info) {
        return QString(info.param.file).replace('.', '_').toStdString();
    });

TEST(ScannedDocuments, TheReasonOfADamagedScanNamesItsPage)
{
    RegisterFormatHandlers();
    QStringList reasons;
    GetExtensionHandler("x.pdf")->CheckFile(".pdf", Fixture("scan_jpeg_cut.pdf"), {}, nullptr,
                                            SsnEndingIn6789(),
                                            [&](TPrivacyScanStatus s, const QString &,
                                                const IPrivacyItemPtr &, bool &, int, const QString &reason) {
                                                if (s == drFailed)
                                                    reasons << reason;
                                            });
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].startsWith("An image of page 1 ")) << reasons[0].toStdString();
    EXPECT_TRUE(reasons[0].contains("damaged")) << reasons[0].toStdString();
}

// The pages before the first scanned one are searched as read: only the scanned page's finding
// is marked as recognised.
TEST(ScannedDocuments, OnlyTheFindingsOfTheScannedPageAreMarked)
{
    RegisterFormatHandlers();
    std::vector<bool> marks;
    GetExtensionHandler("x.pdf")->CheckFile(".pdf", Fixture("text_then_scan.pdf"), {}, nullptr, SsnEndingIn6789(),
                                            [&](TPrivacyScanStatus s, const QString &, const IPrivacyItemPtr &item,
                                                bool &, int, const QString &) {
                                                if (s == drFound)
                                                    marks.push_back(item->Ocr());
                                            });
    EXPECT_EQ(marks, (std::vector<bool>{false, true}));
}

TEST(ScannedDocuments, WithOcrOffAScannedPageIsNotRecognised)
{
    RegisterFormatHandlers();
    TScanLimits limits;
    limits.Ocr = false;
    const TScopedScanLimits scoped(limits);
    qvtest::HandlerRecorder rec;
    GetExtensionHandler("x.pdf")->CheckFile(".pdf", Fixture("scan_g4.pdf"), {}, nullptr, SsnEndingIn6789(),
                                            rec.callback());
    EXPECT_EQ(rec.summary(), QStringList{"scanning:" + Fixture("scan_g4.pdf")});
}

// The bands of one scan are read as the one page they make: the line cut by the edge of two
// bands is read whole, and once.
TEST(ScannedDocuments, ThePageMadeOfBandsIsReadAsOnePage)
{
    RegisterFormatHandlers();
    const auto handler = std::dynamic_pointer_cast<TTextBasedFormatHandler>(GetExtensionHandler("x.pdf"));
    ASSERT_TRUE(handler);
    const QStringList lines = handler->ExtractLines(".pdf", Fixture("scan_in_bands.pdf"), nullptr);
    EXPECT_EQ(lines.filter("SSN 123-45-6789").size(), 1) << lines.join('|').toStdString();
    EXPECT_EQ(lines.filter("Form 1040 page one").size(), 1) << lines.join('|').toStdString();
}

TEST(ScannedDocuments, ExtractGivesTheRecognisedTextOfTheScannedPage)
{
    RegisterFormatHandlers();
    const auto handler = std::dynamic_pointer_cast<TTextBasedFormatHandler>(GetExtensionHandler("x.pdf"));
    ASSERT_TRUE(handler);
    EXPECT_TRUE(
        handler->ExtractLines(".pdf", Fixture("scan_jbig2.pdf"), nullptr).contains("SSN 123-45-6789"));
}

} // namespace
