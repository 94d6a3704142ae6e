#include "core/Documents/PdfImages.h"

#include "core/Common/Errors.h"
#include "core/Documents/PdfFilters.h"
#include "core/Documents/PdfObjects.h"
#include "core/Pictures/PageComposition.h"
#include "core/Pictures/TextRecogniser.h"
#include "core/Scan/FileProgress.h"
#include "core/Scan/ScanBudget.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

// Last: the header defines "inline" away when it is not a macro, which it never is in C++.
extern "C" {
#include <jbig2.h>
}
#undef inline

namespace qv {

namespace {

[[noreturn]] void Fail(const QString &why)
{
    throw EDocumentError(why);
}

// The filters the PDF reader undoes itself before it hands a stream out.
bool ReaderUndoes(const QByteArray &name)
{
    static const char *const kNames[] = {"flatedecode",   "fl",  "asciihexdecode", "ahx",
                                         "ascii85decode", "a85", "lzwdecode",      "lzw"};
    const QByteArray lower = name.toLower();
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char *n) { return lower == n; });
}

int IntegerOf(const TPdfValue &value, int fallback)
{
    if (!value.IsNumber())
        return fallback;
    const double v = value.AsNumber();
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        return fallback;
    return int(v);
}

// ---- colour spaces -------------------------------------------------------------------------

struct TColourSpace {
    enum TKind { Gray, Rgb, Cmyk, Lab, Ink, Indexed };
    TKind Kind = Gray;
    int Components = 1; // per sample in the image's data
    // Indexed: the base space, the highest index and the table of base colours.
    TKind Base = Gray;
    int BaseComponents = 1;
    int HighestIndex = 0;
    QByteArray Lookup;
};

constexpr int kMaxColourSpaceDepth = 4;

TColourSpace SpaceByName(const QByteArray &name)
{
    TColourSpace s;
    if (name == "DeviceGray" || name == "G" || name == "CalGray")
        return s;
    if (name == "DeviceRGB" || name == "RGB" || name == "CalRGB") {
        s.Kind = TColourSpace::Rgb;
        s.Components = 3;
        return s;
    }
    if (name == "DeviceCMYK" || name == "CMYK") {
        s.Kind = TColourSpace::Cmyk;
        s.Components = 4;
        return s;
    }
    Fail(
        QStringLiteral("The image's colour space %1 cannot be read").arg(QString::fromLatin1(name.left(64))));
}

TColourSpace SpaceOf(const TPdfValue &value, TPdfResolver &resolver, int depth)
{
    const TPdfValue space = resolver.Resolve(value);
    if (space.IsName())
        return SpaceByName(space.Bytes());
    if (!space.IsArray() || space.Size() < 1 || depth > kMaxColourSpaceDepth)
        Fail(QStringLiteral("The image has no colour space that can be read"));
    const QByteArray family = resolver.Resolve(space.At(0)).Bytes();
    TColourSpace s;
    if (family == "CalGray" || family == "CalRGB" || family == "DeviceGray" || family == "DeviceRGB" ||
        family == "DeviceCMYK")
        return SpaceByName(family);
    if (family == "Lab") {
        s.Kind = TColourSpace::Lab;
        s.Components = 3;
        return s;
    }
    if (family == "ICCBased" && space.Size() >= 2) {
        // The profile's stream says how many components a colour has.
        const TPdfValue profile = resolver.Resolve(space.At(1));
        const int n = IntegerOf(resolver.Get(profile, "N"), 0);
        if (n == 1)
            return SpaceByName("DeviceGray");
        if (n == 3)
            return SpaceByName("DeviceRGB");
        if (n == 4)
            return SpaceByName("DeviceCMYK");
        Fail(QStringLiteral("The image's colour profile has %1 components").arg(n));
    }
    if (family == "Separation") {
        s.Kind = TColourSpace::Ink;
        return s;
    }
    if (family == "DeviceN" && space.Size() >= 2) {
        const TPdfValue names = resolver.Resolve(space.At(1));
        if (!names.IsArray() || names.Size() < 1 || names.Size() > 32)
            Fail(QStringLiteral("The image's colour space names no inks"));
        s.Kind = TColourSpace::Ink;
        s.Components = names.Size();
        return s;
    }
    if ((family == "Indexed" || family == "I") && space.Size() >= 4) {
        const TColourSpace base = SpaceOf(space.At(1), resolver, depth + 1);
        if (base.Kind == TColourSpace::Indexed || base.Kind == TColourSpace::Ink)
            Fail(QStringLiteral("The image's colour table has a base that cannot be read"));
        s.Kind = TColourSpace::Indexed;
        s.Base = base.Kind;
        s.BaseComponents = base.Components;
        s.HighestIndex = qBound(0, IntegerOf(resolver.Resolve(space.At(2)), 0), 255);
        const TPdfValue table = space.At(3);
        const TPdfValue resolved = resolver.Resolve(table);
        s.Lookup = resolved.IsString() ? resolved.Bytes() : resolver.StreamOf(table);
        return s;
    }
    Fail(QStringLiteral("The image's colour space %1 cannot be read")
             .arg(QString::fromLatin1(family.left(64))));
}

// One colour of Components values (each 0 to 255) as a grey level, 0 black to 255 white.
int GreyOf(TColourSpace::TKind kind, const int *c, int components)
{
    switch (kind) {
    case TColourSpace::Gray:
        return c[0];
    case TColourSpace::Rgb:
        return (c[0] * 77 + c[1] * 150 + c[2] * 29) >> 8;
    case TColourSpace::Cmyk: {
        const int r = 255 - qMin(255, c[0] + c[3]), g = 255 - qMin(255, c[1] + c[3]),
                  b = 255 - qMin(255, c[2] + c[3]);
        return (r * 77 + g * 150 + b * 29) >> 8;
    }
    case TColourSpace::Lab:
        return c[0]; // lightness
    case TColourSpace::Ink: {
        // Ink on paper: the more of it, the darker.
        int most = 0;
        for (int i = 0; i < components; ++i)
            most = qMax(most, c[i]);
        return 255 - most;
    }
    case TColourSpace::Indexed:
        break;
    }
    return 255;
}

// ---- samples -------------------------------------------------------------------------------

// Samples of Bits bits (1, 2, 4, 8 or 16) read from a row, most significant bit first.
class TSampleReader {
public:
    TSampleReader(const uchar *row, int bits) : m_row(row), m_bits(bits) {}
    int Next()
    {
        if (m_bits == 8) {
            const int v = m_row[m_bit / 8];
            m_bit += 8;
            return v;
        }
        if (m_bits == 16) {
            const int v = m_row[m_bit / 8]; // the high byte is enough for a grey level
            m_bit += 16;
            return v;
        }
        const int byte = m_row[m_bit / 8];
        const int shift = 8 - m_bits - (m_bit % 8);
        m_bit += m_bits;
        return (byte >> shift) & ((1 << m_bits) - 1);
    }

private:
    const uchar *m_row;
    int m_bits;
    qint64 m_bit = 0;
};

// Decodes samples to grey. inverted says, per component, whether its /Decode range runs
// downwards; indexRange is the /Decode range of an index (from 0 to the largest sample unless
// the image says otherwise).
TPix SamplesAsGrey(const QByteArray &data, int width, int height, int bits, const TColourSpace &space,
                   const std::vector<bool> &inverted, std::pair<double, double> indexRange, bool *damaged)
{
    const int components = space.Components;
    const qint64 rowBytes = (qint64(width) * components * bits + 7) / 8;
    const qint64 rows = qMin<qint64>(height, rowBytes > 0 ? data.size() / rowBytes : 0);
    *damaged = rows < height;
    TPix pix(pixCreate(width, height, 8));
    if (!pix)
        Fail(QStringLiteral("The image does not fit in memory"));
    pixSetAll(pix.get()); // white where the data ends early
    l_uint32 *const start = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    const int maxSample = bits == 16 ? 255 : (1 << bits) - 1;
    int values[32];
    for (qint64 y = 0; y < rows; ++y) {
        if ((y & 63) == 0)
            TScanBudgetScope::Poll();
        TSampleReader reader(reinterpret_cast<const uchar *>(data.constData()) + y * rowBytes, bits);
        l_uint32 *line = start + y * wpl;
        for (int x = 0; x < width; ++x) {
            int grey;
            if (space.Kind == TColourSpace::Indexed) {
                const double mapped =
                    indexRange.first + reader.Next() * (indexRange.second - indexRange.first) / maxSample;
                const int index = qBound(0, int(std::lround(mapped)), space.HighestIndex);
                const qint64 at = qint64(index) * space.BaseComponents;
                for (int c = 0; c < space.BaseComponents; ++c)
                    values[c] = at + c < space.Lookup.size() ? uchar(space.Lookup[at + c]) : 0;
                grey = GreyOf(space.Base, values, space.BaseComponents);
            } else {
                for (int c = 0; c < components; ++c) {
                    int v = reader.Next() * 255 / maxSample;
                    if (size_t(c) < inverted.size() && inverted[size_t(c)])
                        v = 255 - v;
                    values[c] = v;
                }
                grey = GreyOf(space.Kind, values, components);
            }
            SET_DATA_BYTE(line, x, l_uint32(qBound(0, grey, 255)));
        }
    }
    return pix;
}

// ---- CCITT fax -----------------------------------------------------------------------------

void PutShort(QByteArray &out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void PutLong(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// ---- JBIG2 ---------------------------------------------------------------------------------

// jbig2dec's memory, counted against a bound: a page or symbol dictionary that declares more
// than the bound gets no memory, and the decoder fails instead of taking it.
struct TJbig2Memory {
    Jbig2Allocator Base;
    size_t Used = 0;
    size_t Limit = 0;
};

constexpr size_t kHeader = alignof(std::max_align_t);

void *Jbig2Alloc(Jbig2Allocator *allocator, size_t size)
{
    auto *memory = reinterpret_cast<TJbig2Memory *>(allocator);
    if (size > memory->Limit - memory->Used)
        return nullptr;
    auto *block = static_cast<unsigned char *>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    memory->Used += size;
    return block + kHeader;
}

void Jbig2Free(Jbig2Allocator *allocator, void *p)
{
    if (!p)
        return;
    auto *memory = reinterpret_cast<TJbig2Memory *>(allocator);
    unsigned char *block = static_cast<unsigned char *>(p) - kHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    memory->Used -= size;
    std::free(block);
}

void *Jbig2Realloc(Jbig2Allocator *allocator, void *p, size_t size)
{
    if (!p)
        return Jbig2Alloc(allocator, size);
    auto *memory = reinterpret_cast<TJbig2Memory *>(allocator);
    unsigned char *block = static_cast<unsigned char *>(p) - kHeader;
    size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > memory->Limit - memory->Used)
        return nullptr;
    auto *grown = static_cast<unsigned char *>(std::realloc(block, size + kHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    memory->Used = memory->Used - old + size;
    return grown + kHeader;
}

// The decoder tells of a region it could not decode (a pattern dictionary or symbols missing,
// data cut short) as a warning and goes on without it: warnings and fatal errors alike count as
// damage, the first one kept as the reason.
void Jbig2Error(void *data, const char *message, Jbig2Severity severity, uint32_t)
{
    auto *first = static_cast<QString *>(data);
    if ((severity == JBIG2_SEVERITY_WARNING || severity == JBIG2_SEVERITY_FATAL) && message && first &&
        first->isEmpty())
        *first = QString::fromUtf8(message).left(200);
}

struct TJbig2CtxFree {
    void operator()(Jbig2Ctx *ctx) const { jbig2_ctx_free(ctx); }
};
struct TJbig2GlobalFree {
    void operator()(Jbig2GlobalCtx *ctx) const { jbig2_global_ctx_free(ctx); }
};

// The page of an embedded JBIG2 stream; damaged says whether the decoder met an error on the way
// (a region it could not decode is left blank: a symbol or pattern missing, data cut short).
TPix Jbig2Page(const QByteArray &data, const QByteArray &globals, qint64 declaredBytes, bool *damaged)
{
    TJbig2Memory memory;
    memory.Base = {Jbig2Alloc, Jbig2Free, Jbig2Realloc};
    // The page itself, the symbols and regions it is made of, and the decoder's own tables.
    memory.Limit =
        size_t(qMin<qint64>(TScanBudgetScope::BytesLeft(), 4 * declaredBytes + (qint64(16) << 20)));
    QString error;
    std::unique_ptr<Jbig2GlobalCtx, TJbig2GlobalFree> shared;
    if (!globals.isEmpty()) {
        Jbig2Ctx *ctx = jbig2_ctx_new(&memory.Base, JBIG2_OPTIONS_EMBEDDED, nullptr, Jbig2Error, &error);
        if (!ctx)
            Fail(QStringLiteral("The JBIG2 decoder could not start"));
        jbig2_data_in(ctx, reinterpret_cast<const unsigned char *>(globals.constData()),
                      size_t(globals.size()));
        shared.reset(jbig2_make_global_ctx(ctx));
    }
    const std::unique_ptr<Jbig2Ctx, TJbig2CtxFree> ctx(
        jbig2_ctx_new(&memory.Base, JBIG2_OPTIONS_EMBEDDED, shared.get(), Jbig2Error, &error));
    if (!ctx)
        Fail(QStringLiteral("The JBIG2 decoder could not start"));
    jbig2_data_in(ctx.get(), reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    jbig2_complete_page(ctx.get());
    Jbig2Image *image = jbig2_page_out(ctx.get());
    if (!image)
        Fail(error.isEmpty() ? QStringLiteral("The JBIG2 image holds no page")
                             : QStringLiteral("The JBIG2 image is damaged: %1").arg(error));
    const auto release = [&](Jbig2Image *i) { jbig2_release_page(ctx.get(), i); };
    const std::unique_ptr<Jbig2Image, decltype(release)> page(image, release);
    if (page->width == 0 || page->height == 0 || page->width > (1u << 20) || page->height > (1u << 20) ||
        qint64(page->width) * page->height > kMaxDecodedPixels)
        Fail(QStringLiteral("The JBIG2 page is %1 x %2 pixels").arg(page->width).arg(page->height));
    *damaged = !error.isEmpty();
    TPix pix(pixCreate(int(page->width), int(page->height), 1));
    if (!pix)
        Fail(QStringLiteral("The image does not fit in memory"));
    l_uint32 *const start = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    const uint32_t rowBytes = (page->width + 7) / 8;
    for (uint32_t y = 0; y < page->height; ++y) {
        const uint8_t *row = page->data + size_t(y) * page->stride;
        l_uint32 *line = start + size_t(y) * wpl;
        for (uint32_t i = 0; i < rowBytes; ++i)
            SET_DATA_BYTE(line, i, row[i]); // 1 is black, as in Leptonica's one-bit pages
    }
    return pix;
}

} // namespace

QByteArray FaxDataAsTiff(const QByteArray &Data, int Columns, int Rows, int K, bool EncodedByteAlign)
{
    // Compression 4 is G4 (K < 0); 3 is G3, two-dimensional when K > 0 (T4Options bit 0), its
    // lines ending on a byte boundary when the data says so (bit 2); rows of one-dimensional
    // data that each begin on a byte and have no end-of-line codes are compression 2.
    int compression = 4;
    quint32 options = 0;
    if (K == 0 && EncodedByteAlign) {
        compression = 2;
    } else if (K >= 0) {
        compression = 3;
        options = (K > 0 ? 1u : 0u) | (EncodedByteAlign ? 4u : 0u);
    }
    struct TEntry {
        int Tag, Type;
        quint32 Value;
    };
    constexpr int kShort = 3, kLong = 4;
    const int entries = compression == 2 ? 9 : 10;
    const quint32 dataOffset = quint32(8 + 2 + entries * 12 + 4);
    std::vector<TEntry> ifd{{256, kLong, quint32(Columns)},
                            {257, kLong, quint32(Rows)},
                            {258, kShort, 1},
                            {259, kShort, quint32(compression)},
                            {262, kShort, 0}, // white is zero: the fax's black runs are black
                            {273, kLong, dataOffset},
                            {277, kShort, 1},
                            {278, kLong, quint32(Rows)},
                            {279, kLong, quint32(Data.size())}};
    if (compression == 3)
        ifd.push_back({292, kLong, options});
    else if (compression == 4)
        ifd.push_back({293, kLong, 0});
    QByteArray tiff("II*\0", 4);
    PutLong(tiff, 8);
    PutShort(tiff, int(ifd.size()));
    for (const TEntry &e : ifd) {
        PutShort(tiff, e.Tag);
        PutShort(tiff, e.Type);
        PutLong(tiff, 1);
        if (e.Type == kShort) {
            PutShort(tiff, int(e.Value));
            PutShort(tiff, 0);
        } else {
            PutLong(tiff, e.Value);
        }
    }
    PutLong(tiff, 0);
    return tiff + Data;
}

namespace {

// The data of the image in decoding: a stream of the document (its reader's filters undone), or
// the data of an inline image (whose filters before the image filter are undone here).
class TImageData {
public:
    virtual ~TImageData() = default;
    // The data with every filter before the image filter undone; FirstFilters are the names of
    // those filters, Parms the decode parameters of each (null where there are none).
    virtual QByteArray Get(const QList<QByteArray> &FirstFilters, const std::vector<TPdfValue> &Parms) = 0;
};

class TStreamData : public TImageData {
public:
    TStreamData(int Number, TPdfResolver &Resolver) : m_number(Number), m_resolver(Resolver) {}
    QByteArray Get(const QList<QByteArray> &, const std::vector<TPdfValue> &) override
    {
        return m_resolver.Stream(m_number);
    }

private:
    int m_number;
    TPdfResolver &m_resolver;
};

class TInlineData : public TImageData {
public:
    TInlineData(const QByteArray &Data, TPdfResolver &Resolver) : m_data(Data), m_resolver(Resolver) {}
    QByteArray Get(const QList<QByteArray> &FirstFilters, const std::vector<TPdfValue> &Parms) override
    {
        QByteArray data = m_data;
        const qint64 maxOut = qMin<qint64>(TScanBudgetScope::MaxPartBytes(), 256 * 1024 * 1024);
        for (qsizetype i = 0; i < FirstFilters.size(); ++i) {
            const QByteArray name = FirstFilters[i].toLower();
            if (name == "flatedecode" || name == "fl") {
                data = UndoPredictor(pdf::FlateDecode(data, maxOut), Parms[size_t(i)]);
            } else if (name == "asciihexdecode" || name == "ahx") {
                data = pdf::ASCIIHexDecode(data, maxOut);
            } else if (name == "ascii85decode" || name == "a85") {
                data = pdf::ASCII85Decode(data);
            } else if (name == "lzwdecode" || name == "lzw") {
                data = UndoPredictor(pdf::LZWDecode(data, maxOut), Parms[size_t(i)]);
            }
        }
        return data;
    }

private:
    // Data with the predictor of the filter's parameters undone.
    QByteArray UndoPredictor(const QByteArray &data, const TPdfValue &parms)
    {
        const int predictor = IntegerOf(m_resolver.Get(parms, "Predictor"), 1);
        if (predictor != 2 && predictor < 10)
            return data;
        return pdf::UndoPredictor(data, predictor, IntegerOf(m_resolver.Get(parms, "Colors"), 1),
                                  IntegerOf(m_resolver.Get(parms, "BitsPerComponent"), 8),
                                  IntegerOf(m_resolver.Get(parms, "Columns"), 1));
    }

    QByteArray m_data;
    TPdfResolver &m_resolver;
};

TPdfImage DecodeImage(const TPdfValue &image, TImageData &source, TPdfResolver &Resolver,
                      const TPdfValue &ColorSpaces)
{
    const int width = IntegerOf(Resolver.Get(image, "Width"), 0);
    const int height = IntegerOf(Resolver.Get(image, "Height"), 0);
    if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20))
        Fail(QStringLiteral("The image declares %1 x %2 pixels").arg(width).arg(height));
    const TPictureDecoder::TPageHeader declared{width, height, 1};
    TPdfImage result;
    if (TPictureDecoder::tooSmall(declared))
        return result;
    // Throws beyond kMaxDecodedPixels.
    const qint64 greyBytes = TPictureDecoder::decodedBytes(declared);

    // The filters: those the reader undoes, then at most one of the image filters.
    const TPdfValue filter = Resolver.Get(image, "Filter");
    const TPdfValue parmsValue = Resolver.Get(image, "DecodeParms");
    QByteArray last;
    TPdfValue parms;
    QList<QByteArray> first;
    std::vector<TPdfValue> firstParms;
    if (filter.IsName()) {
        last = filter.Bytes();
        parms = parmsValue;
    } else if (filter.IsArray()) {
        for (int i = 0; i < filter.Size() && i < 16; ++i) {
            const QByteArray name = Resolver.Resolve(filter.At(i)).Bytes();
            if (!last.isEmpty() && !ReaderUndoes(last))
                Fail(QStringLiteral("The image's filter %1 is followed by another")
                         .arg(QString::fromLatin1(last.left(64))));
            if (!last.isEmpty()) {
                first.append(last);
                firstParms.push_back(parms);
            }
            last = name;
            parms = parmsValue.IsArray() ? Resolver.Resolve(parmsValue.At(i)) : parmsValue;
        }
    }
    if (ReaderUndoes(last)) {
        first.append(last);
        firstParms.push_back(parms);
        last.clear();
    }
    const auto imageData = [&] { return source.Get(first, firstParms); };

    const TPdfValue decode = Resolver.Get(image, "Decode");
    const bool mask = Resolver.Get(image, "ImageMask").AsBool();
    // Whether the first component's Decode range runs downwards ([1 0]): the samples are read
    // inverted.
    const auto invertedAt = [&](int component) {
        return decode.IsArray() && decode.Size() >= 2 * component + 2 &&
               Resolver.Resolve(decode.At(2 * component)).AsNumber() >
                   Resolver.Resolve(decode.At(2 * component + 1)).AsNumber();
    };

    if (last == "DCTDecode" || last == "DCT" || last == "JPXDecode") {
        const QByteArray data = imageData();
        const TPictureDecoder decoder(data);
        const TPictureDecoder::TPageHeader header = decoder.header(0);
        if (TPictureDecoder::tooSmall(header))
            return result;
        TScanBudgetScope::ChargeBytes(TPictureDecoder::decodedBytes(header));
        result.Pixels = decoder.decode(0, &result.Damaged);
        return result;
    }
    if (last == "CCITTFaxDecode" || last == "CCF") {
        TScanBudgetScope::ChargeBytes(greyBytes / 8 + 1);
        const int columns = IntegerOf(Resolver.Get(parms, "Columns"), 1728);
        int rows = IntegerOf(Resolver.Get(parms, "Rows"), 0);
        if (rows <= 0)
            rows = height;
        if (columns <= 0 || columns > (1 << 20) || rows > (1 << 20) ||
            qint64(columns) * rows > kMaxDecodedPixels)
            Fail(QStringLiteral("The fax image declares %1 x %2 pixels").arg(columns).arg(rows));
        const QByteArray data = imageData();
        if (data.isEmpty())
            Fail(QStringLiteral("The fax image has no data"));
        const QByteArray tiff = FaxDataAsTiff(data, columns, rows, IntegerOf(Resolver.Get(parms, "K"), 0),
                                              Resolver.Get(parms, "EncodedByteAlign").AsBool());
        SilenceLeptonica();
        result.Pixels.reset(
            pixReadMemTiff(reinterpret_cast<const l_uint8 *>(tiff.constData()), size_t(tiff.size()), 0));
        if (!result.Pixels)
            Fail(QStringLiteral("The fax image is damaged"));
        // Decoded, a black run is 0 unless /BlackIs1 says 1, and 0 shows black unless /Decode
        // turns it round (a mask paints its 0 samples): the page shows the fax's black runs
        // black exactly when the two agree.
        if (Resolver.Get(parms, "BlackIs1").AsBool() != invertedAt(0))
            pixInvert(result.Pixels.get(), result.Pixels.get());
        return result;
    }
    if (last == "JBIG2Decode") {
        TScanBudgetScope::ChargeBytes(greyBytes / 8 + 1);
        const QByteArray globals = Resolver.StreamOf(parms.Get("JBIG2Globals"));
        result.Pixels = Jbig2Page(imageData(), globals, greyBytes / 8 + 1, &result.Damaged);
        // The decoder's 1 is black; the filter hands it out as 0, which shows black unless
        // /Decode turns it round.
        if (invertedAt(0))
            pixInvert(result.Pixels.get(), result.Pixels.get());
        return result;
    }
    const bool runLength = last == "RunLengthDecode" || last == "RL";
    if (!last.isEmpty() && !runLength)
        Fail(QStringLiteral("The image's filter %1 cannot be read").arg(QString::fromLatin1(last.left(64))));

    // Samples as they stand.
    int bits = mask ? 1 : IntegerOf(Resolver.Get(image, "BitsPerComponent"), 8);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        Fail(QStringLiteral("The image has %1 bits a component").arg(bits));
    // A mask paints its 0 samples (in the fill colour, taken as black): as grey samples, 0 is black.
    // An inline image may name a colour space of the resources it is drawn with.
    TPdfValue spaceValue = image.Get("ColorSpace");
    if (spaceValue.IsName() && ColorSpaces.IsDict() && ColorSpaces.Has(spaceValue.Bytes()))
        spaceValue = ColorSpaces.Get(spaceValue.Bytes());
    const TColourSpace space = mask ? TColourSpace() : SpaceOf(spaceValue, Resolver, 0);
    std::vector<bool> inverted;
    for (int c = 0; c < space.Components; ++c)
        inverted.push_back(invertedAt(c));
    std::pair<double, double> indexRange{0, bits == 16 ? 255 : (1 << bits) - 1};
    if (space.Kind == TColourSpace::Indexed && decode.IsArray() && decode.Size() >= 2) {
        const double low = Resolver.Resolve(decode.At(0)).AsNumber(),
                     high = Resolver.Resolve(decode.At(1)).AsNumber();
        if (std::isfinite(low) && std::isfinite(high) && std::fabs(low) < 1e6 && std::fabs(high) < 1e6)
            indexRange = {low, high};
    }
    TScanBudgetScope::ChargeBytes(greyBytes);
    QByteArray data = imageData();
    if (runLength) {
        // Runs of the samples' bytes: never more than the rows the image declares.
        const qint64 rowBytes = (qint64(width) * space.Components * bits + 7) / 8;
        data = pdf::RunLengthDecode(data, rowBytes * height);
    }
    if (data.isEmpty())
        Fail(QStringLiteral("The image has no data"));
    result.Pixels = SamplesAsGrey(data, width, height, bits, space, inverted, indexRange, &result.Damaged);
    return result;
}

// The keys an inline image may abbreviate, written out.
QByteArray FullKey(const QByteArray &key)
{
    static const std::pair<const char *, const char *> kKeys[] = {{"BPC", "BitsPerComponent"},
                                                                  {"CS", "ColorSpace"},
                                                                  {"D", "Decode"},
                                                                  {"DP", "DecodeParms"},
                                                                  {"F", "Filter"},
                                                                  {"H", "Height"},
                                                                  {"IM", "ImageMask"},
                                                                  {"I", "Interpolate"},
                                                                  {"W", "Width"},
                                                                  {"L", "Length"}};
    for (const auto &[abbreviated, full] : kKeys)
        if (key == abbreviated)
            return full;
    return key;
}

} // namespace

TPdfImage DecodePdfImage(int Number, TPdfResolver &Resolver)
{
    TStreamData source(Number, Resolver);
    return DecodeImage(Resolver.Object(Number), source, Resolver, TPdfValue());
}

TPdfValue InlineImageDictionary(const QByteArray &Text)
{
    qsizetype pos = 0;
    const QByteArray wrapped = "<<" + Text + ">>";
    const TPdfValue written = pdf::ParseValue(wrapped, pos);
    TPdfValue dict;
    dict.SetKind(TPdfValue::Dict);
    for (const auto &[key, value] : written.Entries())
        dict.Insert(FullKey(key), value);
    return dict;
}

TPdfImage DecodeInlineImage(const QByteArray &Dictionary, const QByteArray &Data, TPdfResolver &Resolver,
                            const TPdfValue &ColorSpaces)
{
    TInlineData source(Data, Resolver);
    return DecodeImage(InlineImageDictionary(Dictionary), source, Resolver, Resolver.Resolve(ColorSpaces));
}

namespace {

// The rectangle of the page an image drawn with this transformation covers, when it is drawn
// upright and unturned (the only way bands of one scan are drawn).
bool UprightPlacement(const TPdfMatrix &m, TPlacedPicture &placed)
{
    const double tolerance = 1e-3 * (std::fabs(m.a) + std::fabs(m.d));
    if (!(m.a > 0 && m.d > 0) || std::fabs(m.b) > tolerance || std::fabs(m.c) > tolerance)
        return false;
    placed.Left = m.e;
    placed.Bottom = m.f;
    placed.Width = m.a;
    placed.Height = m.d;
    return true;
}

} // namespace

QStringList TPdfPageRecognition::Read(const std::vector<int> &Images,
                                      const std::vector<TPdfMatrix> &Placements,
                                      const std::vector<TPdfContentText::TInlineImage> &InlineImages,
                                      TPdfResolver &Resolver, int PageNumber)
{
    QStringList lines;
    if (!CurrentScanLimits().Ocr)
        return lines;
    const auto note = [this](const QString &why) {
        if (m_incomplete.isEmpty())
            m_incomplete = why;
    };
    // Every image of the page decoded first, with where it is drawn.
    std::vector<TPlacedPicture> decoded;
    bool upright = true;
    const qsizetype count = qsizetype(Images.size() + InlineImages.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (m_read == kMaxRecognisedImagesPerDocument) {
            note(QStringLiteral("Only the first %1 images of the scanned pages were read")
                     .arg(kMaxRecognisedImagesPerDocument));
            break;
        }
        ++m_read;
        try {
            const size_t at = size_t(i);
            const bool drawn = at < Images.size();
            const TPdfContentText::TInlineImage *inlined =
                drawn ? nullptr : &InlineImages[at - Images.size()];
            TPdfImage image =
                drawn ? DecodePdfImage(Images[at], Resolver)
                      : DecodeInlineImage(inlined->Dictionary, inlined->Data, Resolver, inlined->ColorSpaces);
            if (!image.Pixels)
                continue;
            if (image.Damaged)
                note(QStringLiteral("An image of page %1 is damaged: only part of it could be read")
                         .arg(PageNumber));
            TPlacedPicture placed;
            const TPdfMatrix placement =
                drawn ? (at < Placements.size() ? Placements[at] : TPdfMatrix()) : inlined->Placement;
            upright = UprightPlacement(placement, placed) && upright;
            placed.Pixels = std::move(image.Pixels);
            decoded.push_back(std::move(placed));
        } catch (const EBudgetExceeded &) {
            throw;
        } catch (const EDocumentError &e) {
            note(
                QStringLiteral("An image of page %1 could not be read: %2").arg(PageNumber).arg(e.message()));
        }
    }
    // The bands of one scan are read as the one page they make; other images one by one.
    std::vector<TPix> pages;
    if (upright) {
        try {
            if (TPix page = ComposedPage(decoded))
                pages.push_back(std::move(page));
        } catch (const EBudgetExceeded &) {
            throw;
        } catch (const EDocumentError &e) {
            note(QStringLiteral("The images of page %1 could not be put together: %2")
                     .arg(PageNumber)
                     .arg(e.message()));
        }
    }
    if (pages.empty())
        for (TPlacedPicture &placed : decoded)
            if (placed.Pixels)
                pages.push_back(std::move(placed.Pixels));
    decoded.clear();
    for (size_t i = 0; i < pages.size(); ++i) {
        TPix &page = pages[i];
        const TFileProgressPart part(qint64(i), qint64(pages.size()));
        try {
            const TRecognisedPage read =
                TTextRecogniser::ForThisThread().read(std::move(page), kMaxImageRecognitionMilliseconds);
            m_recognised = true;
            lines += read.Lines;
            if (read.TimedOut)
                note(QStringLiteral("Reading an image of page %1 took longer than allowed: only part of its "
                                    "text was searched")
                         .arg(PageNumber));
        } catch (const EBudgetExceeded &) {
            throw;
        } catch (const EDocumentError &e) {
            note(
                QStringLiteral("An image of page %1 could not be read: %2").arg(PageNumber).arg(e.message()));
        }
    }
    return lines;
}

} // namespace qv
