#pragma once
// Pictures read from memory through Leptonica, one page at a time, each page bounded by what
// its header declares before any pixel is decoded.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct Pix;

namespace qv {

class THeifPicture;

// A decoded page, freed with pixDestroy.
struct TPixDeleter {
    void operator()(Pix *pix) const;
};
using TPix = std::unique_ptr<Pix, TPixDeleter>;

// The bounds every picture is read within.
// A page narrower or lower than this holds no number a person could read (an icon, a bullet,
// a thumbnail): it is passed over without a report.
inline constexpr int kMinPictureWidth = 40;
inline constexpr int kMinPictureHeight = 16;
// A page declaring more pixels than this is not decoded (an A0 poster at 300 dpi has 140
// million; a declared 100,000 x 100,000 is a bomb): the file fails with the reason.
inline constexpr qint64 kMaxDecodedPixels = 40'000'000;
// A decoded page with more pixels than this is scaled down to it before recognition (an A4
// page at 400 dpi has 15.5 million).
inline constexpr qint64 kMaxRecognisedPixels = 16'000'000;
// Pages read of one file (a multi-page TIFF); the pages after them are left unread and the
// file is reported incomplete.
inline constexpr int kMaxPicturePages = 100;

// One picture file held in memory. The bytes are kept for the life of the decoder.
class TPictureDecoder {
public:
    // Identifies the format from the first bytes; throws EDocumentError when Leptonica knows
    // none or the picture is a PDF or PostScript file, which are not pictures.
    // A HEIF picture (.heic, .heif) is read through libheif instead.
    explicit TPictureDecoder(QByteArray bytes);
    ~TPictureDecoder();
    TPictureDecoder(const TPictureDecoder &) = delete;
    TPictureDecoder &operator=(const TPictureDecoder &) = delete;

    // Pages that can be read: for a TIFF every directory up to kMaxPicturePages, else one
    // (the first frame of an animated GIF or WebP).
    int pageCount() const { return m_pages; }
    // Whether the file has more pages than were counted.
    bool morePages() const { return m_morePages; }

    // The declared width, height and bytes per pixel of page Index, from its header alone.
    struct TPageHeader {
        int Width = 0;
        int Height = 0;
        int BytesPerPixel = 0;
    };
    // Throws EDocumentError when the header cannot be read.
    TPageHeader header(int Index) const;

    // Whether a page of these declared dimensions is too small to hold a number.
    static bool tooSmall(const TPageHeader &Header);
    // The bytes a page of this header takes decoded (as Leptonica holds it: 1, 8 or 32 bits a
    // pixel, rows padded to 32 bits). Throws EDocumentError beyond kMaxDecodedPixels.
    static qint64 decodedBytes(const TPageHeader &Header);

    // Decodes page Index. Throws EDocumentError when it cannot be decoded (damaged data) or
    // its header is outside the bounds. Call header, tooSmall and decodedBytes first. Damaged
    // (when given) says whether only part of the page could be decoded (a JPEG cut short: the
    // rest of it is grey).
    TPix decode(int Index, bool *Damaged = nullptr) const;

private:
    QByteArray m_bytes;
    int m_format = 0;
    int m_pages = 0;
    bool m_morePages = false;
    std::unique_ptr<THeifPicture> m_heif; // reads m_bytes in place
};

// Scales a page down to at most kMaxRecognisedPixels (kept as it is when within).
TPix BoundedForRecognition(TPix page);

// Turns a page by Quarters quarter turns clockwise (0 to 3).
TPix TurnedClockwise(TPix page, int Quarters);

// Keeps Leptonica from writing its messages to the standard error stream (it writes one for
// every damaged picture); called by the decoder itself, once for the process.
void SilenceLeptonica();

} // namespace qv
