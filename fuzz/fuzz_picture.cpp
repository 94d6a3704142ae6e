// Takes arbitrary bytes as a picture file: the format test, the page count of a TIFF, every
// page's declared bounds (the walk over a GIF's frames among them), and the decoding, scaling
// and turning of the pages within them. Text recognition is left out: it reads what these
// produce and is the recognition library's own.
#include "core/Common/Errors.h"
#include "core/Pictures/PictureDecoder.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const qv::TPictureDecoder decoder(bytes);
        for (int page = 0; page < decoder.pageCount(); ++page) {
            try {
                const qv::TPictureDecoder::TPageHeader header = decoder.header(page);
                if (qv::TPictureDecoder::tooSmall(header))
                    continue;
                // Pages the fuzzer makes stay small enough to decode many a second.
                if (qv::TPictureDecoder::decodedBytes(header) > 4 * 1024 * 1024)
                    continue;
                bool damaged = false;
                qv::TPix pix = decoder.decode(page, &damaged);
                pix = qv::TurnedClockwise(qv::BoundedForRecognition(std::move(pix)), 1 + page % 3);
            } catch (const qv::EDocumentError &) {
            }
        }
    } catch (const qv::EDocumentError &) {
    }
    return 0;
}
