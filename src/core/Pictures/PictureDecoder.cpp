#include "core/Pictures/PictureDecoder.h"

#include "core/Common/Errors.h"
#include "core/Pictures/HeifPicture.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <mutex>

namespace qv {

void TPixDeleter::operator()(Pix *pix) const
{
    pixDestroy(&pix);
}

void SilenceLeptonica()
{
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

namespace {

// Bytes Leptonica's format test and header readers look at unconditionally.
constexpr qsizetype kMinPictureBytes = 12;

quint16 Le16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

// The pixels every frame of a GIF declares, added up, and the largest frame: giflib decodes
// every frame of the file before Leptonica keeps the first, so all of them are bounded. The
// blocks are walked without decoding anything. Throws EDocumentError on a cut-off file.
struct TGifFrames {
    qint64 Pixels = 0;
    int Width = 0;
    int Height = 0;
};
TGifFrames ScanGifFrames(const QByteArray &b)
{
    const auto need = [&](qsizetype at, qsizetype n) {
        if (at < 0 || n < 0 || at + n > b.size())
            throw EDocumentError(QStringLiteral("The GIF picture is cut off"));
    };
    need(0, 13);
    TGifFrames frames;
    frames.Width = Le16(b, 6);
    frames.Height = Le16(b, 8);
    qsizetype at = 13;
    const quint8 flags = quint8(b[10]);
    if (flags & 0x80)
        at += 3 * (qsizetype(1) << ((flags & 7) + 1));
    const auto skipSubBlocks = [&] {
        for (;;) {
            need(at, 1);
            const quint8 n = quint8(b[at++]);
            if (n == 0)
                return;
            at += n;
        }
    };
    bool any = false;
    for (;;) {
        need(at, 1);
        const quint8 kind = quint8(b[at++]);
        if (kind == 0x3B) // trailer
            break;
        if (kind == 0x21) { // extension: its label, then sub-blocks
            need(at, 1);
            ++at;
            skipSubBlocks();
        } else if (kind == 0x2C) { // a frame
            need(at, 9);
            const int w = Le16(b, at + 4);
            const int h = Le16(b, at + 6);
            const quint8 local = quint8(b[at + 8]);
            at += 9;
            if (local & 0x80)
                at += 3 * (qsizetype(1) << ((local & 7) + 1));
            need(at, 1);
            ++at; // the LZW code size
            skipSubBlocks();
            frames.Pixels += qint64(w) * h;
            if (!any) {
                frames.Width = qMax(frames.Width, w);
                frames.Height = qMax(frames.Height, h);
                any = true;
            }
            if (frames.Pixels > kMaxDecodedPixels)
                break;
        } else {
            throw EDocumentError(QStringLiteral("The GIF picture is damaged"));
        }
    }
    if (!any)
        throw EDocumentError(QStringLiteral("The GIF picture holds no image"));
    frames.Pixels = qMax(frames.Pixels, qint64(frames.Width) * frames.Height);
    return frames;
}

int DepthOf(int bitsPerSample, int samplesPerPixel)
{
    if (samplesPerPixel >= 3)
        return 32;
    const int bits = qMax(1, bitsPerSample * qMax(1, samplesPerPixel));
    for (int d : {1, 2, 4, 8, 16})
        if (bits <= d)
            return d;
    return 32;
}

EDocumentError TooLarge(qint64 pixels)
{
    return EDocumentError(QStringLiteral("The picture declares %1 million pixels, more than the %2 million "
                                         "that are read")
                              .arg(pixels / 1'000'000)
                              .arg(kMaxDecodedPixels / 1'000'000));
}

} // namespace

TPictureDecoder::TPictureDecoder(QByteArray bytes) : m_bytes(std::move(bytes))
{
    SilenceLeptonica();
    if (m_bytes.size() < kMinPictureBytes)
        throw EDocumentError(QStringLiteral("Not a picture: too short"));
    if (IsHeifPicture(m_bytes)) {
        m_heif = std::make_unique<THeifPicture>(m_bytes);
        m_pages = 1;
        return;
    }
    l_int32 format = IFF_UNKNOWN;
    findFileFormatBuffer(reinterpret_cast<const l_uint8 *>(m_bytes.constData()), &format);
    if (format == IFF_UNKNOWN || format == IFF_PS || format == IFF_LPDF || format == IFF_SPIX ||
        format == IFF_DEFAULT)
        throw EDocumentError(QStringLiteral("Not a picture format that can be read"));
    m_format = format;
    if (!L_FORMAT_IS_TIFF(format)) {
        m_pages = 1;
        return;
    }
    // The directories of a TIFF, counted by reading their headers.
    const auto *data = reinterpret_cast<const l_uint8 *>(m_bytes.constData());
    for (int n = 0; n <= kMaxPicturePages; ++n) {
        l_int32 w = 0, h = 0, bps = 0, spp = 0, res = 0, cmap = 0, fmt = 0;
        if (readHeaderMemTiff(data, size_t(m_bytes.size()), n, &w, &h, &bps, &spp, &res, &cmap, &fmt) != 0)
            break;
        if (n == kMaxPicturePages) {
            m_morePages = true;
            break;
        }
        m_pages = n + 1;
    }
    if (m_pages == 0)
        throw EDocumentError(QStringLiteral("The TIFF picture is damaged: no page can be read"));
}

TPictureDecoder::~TPictureDecoder() = default;

TPictureDecoder::TPageHeader TPictureDecoder::header(int Index) const
{
    if (Index < 0 || Index >= m_pages)
        throw EDocumentError(QStringLiteral("No page %1 in the picture").arg(Index + 1));
    if (m_heif) {
        // Decoded to 32 bits a pixel, beside libheif's own planes of the image and their
        // interleaved copy (some 4.5 bytes a pixel more) while the page is made: 8 are charged.
        return {m_heif->width(), m_heif->height(), 8};
    }
    const auto *data = reinterpret_cast<const l_uint8 *>(m_bytes.constData());
    const auto size = size_t(m_bytes.size());
    l_int32 w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    if (m_format == IFF_GIF) {
        // Leptonica reads a GIF's header by decoding the whole file: the blocks are walked here.
        const TGifFrames frames = ScanGifFrames(m_bytes);
        if (frames.Pixels > kMaxDecodedPixels)
            throw TooLarge(frames.Pixels);
        return {frames.Width, frames.Height, 1};
    }
    bool ok = false;
    if (L_FORMAT_IS_TIFF(m_format)) {
        l_int32 res = 0, fmt = 0;
        ok = readHeaderMemTiff(data, size, Index, &w, &h, &bps, &spp, &res, &cmap, &fmt) == 0;
    } else {
        l_int32 fmt = 0;
        ok = pixReadHeaderMem(data, size, &fmt, &w, &h, &bps, &spp, &cmap) == 0;
    }
    if (!ok || w <= 0 || h <= 0)
        throw EDocumentError(QStringLiteral("The picture's header is damaged"));
    return {w, h, (DepthOf(bps, spp) + 7) / 8};
}

bool TPictureDecoder::tooSmall(const TPageHeader &Header)
{
    return Header.Width < kMinPictureWidth || Header.Height < kMinPictureHeight;
}

qint64 TPictureDecoder::decodedBytes(const TPageHeader &Header)
{
    const qint64 pixels = qint64(Header.Width) * Header.Height;
    if (Header.Width <= 0 || Header.Height <= 0 || pixels > kMaxDecodedPixels)
        throw TooLarge(pixels);
    // Rows of 32-bit words; a byte or more a pixel as the header says (a bilevel page takes
    // one bit a pixel, and that is what the byte count over-charges at most).
    const qint64 rowBytes = (qint64(Header.Width) * qMax(1, Header.BytesPerPixel) * 8 + 31) / 32 * 4;
    return rowBytes * Header.Height;
}

TPix TPictureDecoder::decode(int Index, bool *Damaged) const
{
    if (Damaged)
        *Damaged = false;
    const TPageHeader declared = header(Index);
    decodedBytes(declared); // throws beyond the bound
    const auto *data = reinterpret_cast<const l_uint8 *>(m_bytes.constData());
    const auto size = size_t(m_bytes.size());
    TPix pix;
    if (m_heif) {
        pix = m_heif->decode();
    } else if (m_format == IFF_JFIF_JPEG) {
        l_int32 warnings = 0;
        pix.reset(pixReadMemJpeg(data, size, 0, 1, &warnings, 0));
        if (Damaged)
            *Damaged = warnings > 0;
    } else if (L_FORMAT_IS_TIFF(m_format)) {
        pix.reset(pixReadMemTiff(data, size, Index));
    } else {
        pix.reset(pixReadMem(data, size));
    }
    if (!pix)
        throw EDocumentError(QStringLiteral("The picture is damaged and could not be decoded"));
    l_int32 w = 0, h = 0, d = 0;
    pixGetDimensions(pix.get(), &w, &h, &d);
    if (qint64(w) * h > kMaxDecodedPixels)
        throw TooLarge(qint64(w) * h);
    // Recognition takes 1, 8 and 32 bits a pixel without a colour map.
    if (pixGetColormap(pix.get()) || (d != 1 && d != 8 && d != 32)) {
        TPix grey(pixConvertTo8(pix.get(), 0));
        if (!grey)
            throw EDocumentError(QStringLiteral("The picture's colours could not be converted"));
        pix = std::move(grey);
    }
    return pix;
}

TPix BoundedForRecognition(TPix page)
{
    l_int32 w = 0, h = 0, d = 0;
    pixGetDimensions(page.get(), &w, &h, &d);
    const qint64 pixels = qint64(w) * h;
    if (pixels <= kMaxRecognisedPixels)
        return page;
    const float factor = float(std::sqrt(double(kMaxRecognisedPixels) / double(pixels)));
    TPix scaled(pixScale(page.get(), factor, factor));
    if (!scaled)
        throw EDocumentError(QStringLiteral("The picture could not be scaled down for reading"));
    return scaled;
}

TPix TurnedClockwise(TPix page, int Quarters)
{
    Quarters = ((Quarters % 4) + 4) % 4;
    if (Quarters == 0)
        return page;
    TPix turned(pixRotateOrth(page.get(), Quarters));
    if (!turned)
        throw EDocumentError(QStringLiteral("The picture could not be turned upright"));
    return turned;
}

} // namespace qv
