#pragma once
// HEIF pictures (.heic, .heif: the photos of most phones) read from memory through libheif:
// the primary image only, its declared size known before anything is decoded.

#include "core/Pictures/PictureDecoder.h"

#include <QByteArray>

#include <memory>

struct heif_context;
struct heif_image_handle;

namespace qv {

// Whether the first bytes are those of a HEIF file libheif reads (its "ftyp" box).
bool IsHeifPicture(const QByteArray &Bytes);

// The primary image of a HEIF file. The bytes are read in place: they must outlive the picture.
// Decoding runs on the calling thread and starts no thread (core/Pictures/HevcDecoder.h).
class THeifPicture {
public:
    // Reads the file's boxes (no image data is decoded). Throws EDocumentError with libheif's
    // reason when the file is damaged or holds no image.
    explicit THeifPicture(const QByteArray &Bytes);
    ~THeifPicture();
    THeifPicture(const THeifPicture &) = delete;
    THeifPicture &operator=(const THeifPicture &) = delete;

    // The size the file declares for the primary image.
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Decodes the primary image into an RGB page (32 bits a pixel), turned and cropped as the
    // file says it is shown. Throws EDocumentError when it cannot be decoded or has more
    // pixels than it declared.
    TPix decode() const;

private:
    struct TContextDeleter {
        void operator()(heif_context *Context) const;
    };
    struct THandleDeleter {
        void operator()(heif_image_handle *Handle) const;
    };
    std::unique_ptr<heif_context, TContextDeleter> m_context;
    std::unique_ptr<heif_image_handle, THandleDeleter> m_handle;
    int m_width = 0;
    int m_height = 0;
};

} // namespace qv
