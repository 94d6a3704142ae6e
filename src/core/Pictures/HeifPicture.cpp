/*
 * Reads a HEIF file's primary image through libheif and converts it to a Leptonica page. The
 * constructor parses the boxes and keeps the context, the image handle and the declared size;
 * decode then uses the handle and holds the result against that size. The caller's bytes are not
 * copied, so they have to stay alive and unchanged until the picture is gone. Failures leave as
 * EDocumentError, and the libheif objects are held by owning pointers that release them on every
 * such exit.
 */
#include "core/Pictures/HeifPicture.h"

#include "core/Common/Errors.h"
#include "core/Pictures/HevcDecoder.h"

#include <libheif/heif.h>
#include <leptonica/allheaders.h>

#include <QString>

namespace qv {

namespace {

// Builds the exception and leaves the throwing to the caller. When libheif gives no message, the
// code stands in for it, as in "The HEIF picture is damaged: error 2".
EDocumentError HeifError(const QString &What, const heif_error &Error)
{
    const QString reason = Error.message && *Error.message ? QString::fromUtf8(Error.message).trimmed()
                                                           : QStringLiteral("error %1").arg(int(Error.code));
    return EDocumentError(QStringLiteral("%1: %2").arg(What, reason));
}

struct TImageDeleter {
    void operator()(heif_image *Image) const { heif_image_release(Image); }
};

struct TOptionsDeleter {
    void operator()(heif_decoding_options *Options) const { heif_decoding_options_free(Options); }
};

} // namespace

bool IsHeifPicture(const QByteArray &Bytes)
{
    // Twelve bytes are the box size, "ftyp" and the major brand. The length goes to libheif as an
    // int, so it is capped at 1 MiB, which keeps the conversion in range for very large files. A
    // HEIF file that libheif recognises but does not support counts as no.
    return Bytes.size() >= 12 &&
           heif_check_filetype(reinterpret_cast<const uint8_t *>(Bytes.constData()),
                               int(qMin<qsizetype>(Bytes.size(), 1 << 20))) == heif_filetype_yes_supported;
}

void THeifPicture::TContextDeleter::operator()(heif_context *Context) const
{
    heif_context_free(Context);
}

void THeifPicture::THandleDeleter::operator()(heif_image_handle *Handle) const
{
    heif_image_handle_release(Handle);
}

THeifPicture::THeifPicture(const QByteArray &Bytes)
{
    // Registers the decoders this program wants before libheif has to choose one; repeated calls
    // register nothing more.
    UseHevcDecoderOnThisThread();
    m_context.reset(heif_context_alloc());
    if (!m_context)
        throw EDocumentError(QStringLiteral("The HEIF picture could not be read: out of memory"));
    // Grid pictures (a phone's photo is often made of tiles) are decoded tile after tile on
    // this thread, like every other picture.
    heif_context_set_max_decoding_threads(m_context.get(), 0);
    const heif_error read = heif_context_read_from_memory_without_copy(m_context.get(), Bytes.constData(),
                                                                       size_t(Bytes.size()), nullptr);
    if (read.code != heif_error_Ok)
        throw HeifError(QStringLiteral("The HEIF picture is damaged"), read);
    heif_image_handle *handle = nullptr;
    const heif_error primary = heif_context_get_primary_image_handle(m_context.get(), &handle);
    // The null check also covers a call that reports success without giving a handle.
    if (primary.code != heif_error_Ok || !handle)
        throw HeifError(QStringLiteral("The HEIF picture holds no image that can be read"), primary);
    // Owned from here on, so the size check below can throw without leaking the handle.
    m_handle.reset(handle);
    m_width = heif_image_handle_get_width(handle);
    m_height = heif_image_handle_get_height(handle);
    // decode multiplies these two into its pixel bound, which needs both to be positive.
    if (m_width <= 0 || m_height <= 0)
        throw EDocumentError(QStringLiteral("The HEIF picture's header is damaged"));
}

// Members go in reverse order of declaration, so the handle is released before the context it came
// from.
THeifPicture::~THeifPicture() = default;

TPix THeifPicture::decode() const
{
    const std::unique_ptr<heif_decoding_options, TOptionsDeleter> options(heif_decoding_options_alloc());
    if (!options)
        throw EDocumentError(QStringLiteral("The HEIF picture could not be decoded: out of memory"));
    // Pictures with more than 8 bits a sample are brought down to 8, the only depth the copy loop
    // below can read.
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    const heif_error error = heif_decode_image(m_handle.get(), &decoded, heif_colorspace_RGB,
                                               heif_chroma_interleaved_RGB, options.get());
    // Takes ownership before the error is looked at, so an image handed out along with an error is
    // freed as well.
    const std::unique_ptr<heif_image, TImageDeleter> image(decoded);
    // The decoder's own reasons (a coding that is not read, coded data it cannot make sense
    // of) come as its errors; everything else libheif finds wrong is damage to the file.
    if (error.code == heif_error_Decoder_plugin_error)
        throw HeifError(QStringLiteral("The HEIF picture could not be decoded"), error);
    if (error.code != heif_error_Ok || !image)
        throw HeifError(QStringLiteral("The HEIF picture is damaged and could not be decoded"), error);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    // A row may be padded: stride is its length in bytes and can exceed the 3 * w that hold
    // pixels.
    const uint8_t *rows = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The decoded image keeps within what the file declared, which its bound was checked
    // against (turned a quarter, it has the same pixels; cropped, fewer).
    if (!rows || w <= 0 || h <= 0 || qint64(w) * h > qint64(m_width) * m_height || stride < 3 * w ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        throw EDocumentError(
            QStringLiteral("The HEIF picture is damaged: its image is not the one it declares"));
    TPix pix(pixCreate(w, h, 32));
    if (!pix)
        throw EDocumentError(QStringLiteral("The HEIF picture could not be decoded: out of memory"));
    l_uint32 *out = pixGetData(pix.get());
    // Counted in 32-bit words, unlike stride, so it is added to a word pointer.
    const l_int32 wpl = pixGetWpl(pix.get());
    for (int y = 0; y < h; ++y) {
        // Widened before multiplying, since the offset of a late row in a large picture can exceed
        // an int.
        const uint8_t *in = rows + qsizetype(y) * stride;
        l_uint32 *line = out + qsizetype(y) * wpl;
        // Packs three bytes into one word with red on top: 0x11, 0x22, 0x33 become 0x11223300. The
        // lowest byte stays 0.
        for (int x = 0; x < w; ++x, in += 3)
            line[x] = l_uint32(in[0]) << L_RED_SHIFT | l_uint32(in[1]) << L_GREEN_SHIFT |
                      l_uint32(in[2]) << L_BLUE_SHIFT;
    }
    return pix;
}

} // namespace qv
