#include "core/Pictures/HevcDecoder.h"

#include "core/Pictures/PictureDecoder.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace qv {

namespace {

// Above the priority libheif gives its own decoders (100).
constexpr int kPriority = 200;
// NAL units of one image at most (parameter sets, then the slices of the coded picture): an
// image cut into more is refused rather than walked through.
constexpr int kMaxNalUnits = 4096;
// The NAL unit type of a sequence parameter set, which declares the picture's size.
constexpr int kSequenceParameterSet = 33;

heif_error Ok()
{
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

heif_error Failed(const char *Message)
{
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, Message};
}

struct TDecoderDeleter {
    void operator()(de265_decoder_context *Context) const { de265_free_decoder(Context); }
};

// One image's decoder: libheif pushes the coded image (NAL units, each after its size in four
// big-endian bytes), then asks for it once.
struct THevcDecoder {
    std::unique_ptr<de265_decoder_context, TDecoderDeleter> Context{de265_new_decoder()};
    int NalUnits = 0;
    bool Damaged = false;
};

const char *PluginName()
{
    return "libde265 on the calling thread";
}

int SupportsFormat(heif_compression_format Format)
{
    return Format == heif_compression_HEVC ? kPriority : 0;
}

heif_error NewDecoder(void **Decoder)
{
    auto decoder = std::make_unique<THevcDecoder>();
    if (!decoder->Context)
        return Failed("The HEVC decoder could not be made");
    // No worker threads are started: de265_decode does all the work on the caller's thread.
    *Decoder = decoder.release();
    return Ok();
}

void FreeDecoder(void *Decoder)
{
    delete static_cast<THevcDecoder *>(Decoder);
}

// Reads the bits of a NAL unit's payload, its emulation prevention bytes (00 00 03) left out;
// reading past the end fails.
class TBitReader {
public:
    TBitReader(const uint8_t *Data, size_t Size)
    {
        for (size_t i = 0; i < Size; ++i) {
            if (i >= 2 && Data[i] == 3 && Data[i - 1] == 0 && Data[i - 2] == 0)
                continue;
            m_bytes.push_back(Data[i]);
        }
    }
    bool bits(int Count, uint32_t &Value)
    {
        Value = 0;
        for (int i = 0; i < Count; ++i) {
            if (m_at >= m_bytes.size() * 8)
                return false;
            Value = Value << 1 | ((m_bytes[m_at / 8] >> (7 - m_at % 8)) & 1);
            ++m_at;
        }
        return true;
    }
    bool skip(int Count)
    {
        uint32_t ignored = 0;
        for (; Count > 24; Count -= 24)
            if (!bits(24, ignored))
                return false;
        return bits(Count, ignored);
    }
    // An unsigned Exp-Golomb number of at most 31 leading zeros.
    bool ue(uint32_t &Value)
    {
        int zeros = 0;
        uint32_t bit = 0;
        for (;;) {
            if (!bits(1, bit))
                return false;
            if (bit)
                break;
            if (++zeros > 31)
                return false;
        }
        uint32_t rest = 0;
        if (!bits(zeros, rest))
            return false;
        Value = uint32_t((uint64_t(1) << zeros) - 1 + rest);
        return true;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

// The picture size a sequence parameter set (NAL unit type 33) declares, read before libde265
// allocates anything for it; false when the unit is cut short.
bool SequencePictureSize(const uint8_t *Unit, size_t Size, uint32_t &Width, uint32_t &Height)
{
    if (Size < 2)
        return false;
    TBitReader in(Unit + 2, Size - 2); // after the two bytes of the NAL unit header
    uint32_t maxSubLayersMinus1 = 0, value = 0;
    if (!in.skip(4) || !in.bits(3, maxSubLayersMinus1) || !in.skip(1))
        return false;
    // profile_tier_level: the general profile (88 bits) and level (8), then the sub-layers'.
    if (!in.skip(88 + 8))
        return false;
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        uint32_t p = 0, l = 0;
        if (!in.bits(1, p) || !in.bits(1, l))
            return false;
        profilePresent[i] = p;
        levelPresent[i] = l;
    }
    if (maxSubLayersMinus1 > 0 && !in.skip(2 * int(8 - maxSubLayersMinus1)))
        return false;
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i)
        if ((profilePresent[i] && !in.skip(88)) || (levelPresent[i] && !in.skip(8)))
            return false;
    uint32_t chroma = 0;
    if (!in.ue(value) || !in.ue(chroma) || (chroma == 3 && !in.skip(1)))
        return false;
    return in.ue(Width) && in.ue(Height);
}

heif_error PushData(void *Decoder, const void *Data, size_t Size)
{
    auto &decoder = *static_cast<THevcDecoder *>(Decoder);
    const auto *bytes = static_cast<const uint8_t *>(Data);
    size_t at = 0;
    while (at < Size) {
        if (Size - at < 4)
            return Failed("The coded image is cut off");
        const size_t length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 |
                              size_t(bytes[at + 2]) << 8 | size_t(bytes[at + 3]);
        at += 4;
        if (length > Size - at)
            return Failed("The coded image is cut off");
        if (++decoder.NalUnits > kMaxNalUnits)
            return Failed("The coded image has too many parts");
        // A parameter set declaring a picture beyond the pixels any picture may have decoded is
        // refused before libde265 allocates it (whatever size the file's boxes declare).
        const uint8_t *unit = bytes + at;
        if (length >= 2 && ((unit[0] >> 1) & 0x3F) == kSequenceParameterSet) {
            uint32_t width = 0, height = 0;
            if (!SequencePictureSize(unit, length, width, height))
                return Failed("The coded image's parameters are cut off");
            if (uint64_t(width) * height > uint64_t(kMaxDecodedPixels))
                return Failed("The coded image declares more pixels than are read");
        }
        const de265_error pushed = de265_push_NAL(decoder.Context.get(), bytes + at, int(length), 0, nullptr);
        if (!de265_isOK(pushed))
            return Failed("The coded image could not be read");
        at += length;
    }
    return Ok();
}

void SetStrictDecoding(void *, int) {}

// The decoded picture as libheif's image: its planes copied as they are (YCbCr or grey, 8 to
// 16 bits a sample), for libheif to turn into the colours it was asked for.
heif_error CopyPicture(const de265_image *Picture, heif_image **Out)
{
    const de265_chroma chroma = de265_get_chroma_format(Picture);
    heif_chroma kind = heif_chroma_420;
    switch (chroma) {
    case de265_chroma_mono:
        kind = heif_chroma_monochrome;
        break;
    case de265_chroma_420:
        kind = heif_chroma_420;
        break;
    case de265_chroma_422:
        kind = heif_chroma_422;
        break;
    case de265_chroma_444:
        kind = heif_chroma_444;
        break;
    default:
        return Failed("The coded image has an unknown chroma format");
    }
    const int width = de265_get_image_width(Picture, 0);
    const int height = de265_get_image_height(Picture, 0);
    heif_image *image = nullptr;
    const heif_error made = heif_image_create(
        width, height, chroma == de265_chroma_mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, kind,
        &image);
    if (made.code != heif_error_Ok)
        return made;
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int planes = chroma == de265_chroma_mono ? 1 : 3;
    for (int c = 0; c < planes; ++c) {
        const int w = de265_get_image_width(Picture, c);
        const int h = de265_get_image_height(Picture, c);
        const int bits = de265_get_bits_per_pixel(Picture, c);
        int inStride = 0;
        const uint8_t *in = de265_get_image_plane(Picture, c, &inStride);
        if (!in || w <= 0 || h <= 0 || bits < 1 || bits > 16) {
            heif_image_release(image);
            return Failed("The decoded image has a damaged plane");
        }
        const heif_error added = heif_image_add_plane(image, channels[c], w, h, bits);
        if (added.code != heif_error_Ok) {
            heif_image_release(image);
            return added;
        }
        int outStride = 0;
        uint8_t *out = heif_image_get_plane(image, channels[c], &outStride);
        const size_t rowBytes = size_t(w) * (bits > 8 ? 2 : 1);
        if (!out || size_t(inStride) < rowBytes || size_t(outStride) < rowBytes) {
            heif_image_release(image);
            return Failed("The decoded image has a damaged plane");
        }
        for (int y = 0; y < h; ++y)
            std::memcpy(out + size_t(y) * size_t(outStride), in + size_t(y) * size_t(inStride), rowBytes);
    }
    *Out = image;
    return Ok();
}

heif_error DecodeImage(void *Decoder, heif_image **Out)
{
    auto &decoder = *static_cast<THevcDecoder *>(Decoder);
    de265_decoder_context *context = decoder.Context.get();
    if (!de265_isOK(de265_flush_data(context)))
        return Failed("The coded image could not be read");
    // Each call decodes a part (a NAL unit, a slice of it) until everything pushed is decoded;
    // the calls are bounded by the NAL units pushed all the same.
    for (int calls = 0;; ++calls) {
        if (calls > 16 * kMaxNalUnits)
            return Failed("The coded image could not be decoded");
        int more = 0;
        const de265_error error = de265_decode(context, &more);
        if (const de265_image *picture = de265_get_next_picture(context)) {
            const heif_error copied = CopyPicture(picture, Out);
            de265_release_next_picture(context);
            return copied;
        }
        if (!de265_isOK(error) || !more)
            return Failed(de265_isOK(error) ? "The coded image holds no picture"
                                            : de265_get_error_text(error));
    }
}

const heif_decoder_plugin kPlugin = [] {
    heif_decoder_plugin plugin{};
    plugin.plugin_api_version = 3;
    plugin.get_plugin_name = PluginName;
    plugin.does_support_format = SupportsFormat;
    plugin.new_decoder = NewDecoder;
    plugin.free_decoder = FreeDecoder;
    plugin.push_data = PushData;
    plugin.decode_image = DecodeImage;
    plugin.set_strict_decoding = SetStrictDecoding;
    plugin.id_name = "quorvane-libde265";
    return plugin;
}();

// Every other coding (AV1, JPEG, ...): refused with the reason, so that no other decoder runs
// (AV1's start threads of their own).
int SupportsOtherFormats(heif_compression_format Format)
{
    return Format != heif_compression_HEVC && Format != heif_compression_undefined ? kPriority : 0;
}

heif_error RefuseDecoder(void **)
{
    return Failed("Only HEIF pictures coded in HEVC are read (this one is coded otherwise, AV1 or JPEG say)");
}

const heif_decoder_plugin kRefusal = [] {
    heif_decoder_plugin plugin{};
    plugin.plugin_api_version = 3;
    plugin.get_plugin_name = [] { return "other codings refused"; };
    plugin.does_support_format = SupportsOtherFormats;
    plugin.new_decoder = RefuseDecoder;
    plugin.free_decoder = FreeDecoder;
    plugin.push_data = [](void *, const void *, size_t) { return Failed("Not read"); };
    plugin.decode_image = [](void *, heif_image **) { return Failed("Not read"); };
    plugin.set_strict_decoding = SetStrictDecoding;
    plugin.id_name = "quorvane-refusal";
    return plugin;
}();

} // namespace

void UseHevcDecoderOnThisThread()
{
    static std::once_flag once;
    std::call_once(once, [] {
        heif_register_decoder_plugin(&kPlugin);
        heif_register_decoder_plugin(&kRefusal);
    });
}

} // namespace qv
