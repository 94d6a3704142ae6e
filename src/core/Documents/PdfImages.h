#pragma once
// The images of scanned PDF pages, decoded for text recognition: JPEG (DCTDecode) and JPEG 2000
// (JPXDecode) through the picture decoder, CCITT fax data (G3 one- and two-dimensional, G4)
// through a TIFF made around it in memory, JBIG2 through jbig2dec with the document's shared
// symbols (JBIG2Globals), and plain samples (what is left after the reader's own filters, or
// after RunLengthDecode) in
// their colour space and bits per component. Every image is bounded by what its dictionary
// declares before anything is decoded.

#include "core/Documents/PdfContentText.h"
#include "core/Documents/PdfObjects.h"
#include "core/Pictures/PictureDecoder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace qv {

class TPdfResolver;

// A page whose own text holds fewer letters and digits than this is read from its images: a
// scanner's page is one image, with at most a page number or the scanner's name written on it.
inline constexpr int kMaxLettersOfAScannedPage = 32;
// Images recognised in one document at most; the images after them are left unread and the
// document is reported incomplete. All of them are charged to the budget of the file on disk.
inline constexpr int kMaxRecognisedImagesPerDocument = 200;
// Time the recognition of one image may take; the text recognised until then is searched and
// the document is reported incomplete.
inline constexpr int kMaxImageRecognitionMilliseconds = 60'000;

struct TPdfImage {
    TPix Pixels;          // null when the image is too small to hold a number
    bool Damaged = false; // only part of it could be decoded (the rest is blank)
};

// Decodes the image XObject numbered Number as a page to recognise (grey, or one bit a pixel
// where black is 1, as Leptonica holds pages), black where the page shows black: the /Decode
// array, /ImageMask, CCITT's /BlackIs1 and the colour space taken into account. The bytes it
// takes decoded are charged to the scan budget first. Throws EDocumentError when the image
// cannot be decoded: a filter the reader does not know, a colour space it cannot turn grey,
// damaged data, or more than kMaxDecodedPixels declared.
TPdfImage DecodePdfImage(int Number, TPdfResolver &Resolver);
// The same for an image drawn inline: Dictionary is the text between BI and ID (its keys and
// names may be abbreviated), Data what lies between ID and EI; the filters before the image
// filter (Flate and LZW with their predictors, ASCIIHex, ASCII85) are undone here. A colour
// space given by name is looked up in ColorSpaces, the /ColorSpace dictionary of the
// resources the image is drawn with, when it is not one of the device spaces.
TPdfImage DecodeInlineImage(const QByteArray &Dictionary, const QByteArray &Data, TPdfResolver &Resolver,
                            const TPdfValue &ColorSpaces = TPdfValue());
// The dictionary of an inline image with its keys written out (/W is /Width).
TPdfValue InlineImageDictionary(const QByteArray &Text);

// CCITT fax data as the TIFF file that holds it as its one strip (the filter's parameters
// turned into the TIFF's compression and options); for the picture decoder.
QByteArray FaxDataAsTiff(const QByteArray &Data, int Columns, int Rows, int K, bool EncodedByteAlign);

// The text recognition of the scanned pages of one document, page after page.
class TPdfPageRecognition {
public:
    // The lines recognised in the images a page drew (object numbers in the order drawn with
    // where each was drawn, then the images drawn inline); none when the scan's Ocr is off.
    // Images drawn upright side by side at about one resolution (the bands of one scan) are
    // put together into one page picture and recognised once; other images one after the
    // other. An image that cannot be decoded, or runs out of time, is noted (Incomplete) and
    // the others are read all the same; the budget running out, or the scan's cancel, ends the
    // document.
    QStringList Read(const std::vector<int> &Images, const std::vector<TPdfMatrix> &Placements,
                     const std::vector<TPdfContentText::TInlineImage> &InlineImages, TPdfResolver &Resolver,
                     int PageNumber);
    // Whether any image of the document was recognised: its findings are then marked, and the
    // letters and digits that recognition confuses are accepted.
    bool AnyRecognised() const { return m_recognised; }
    // Why part of the images' text was not read; empty when all of it was.
    const QString &Incomplete() const { return m_incomplete; }

private:
    int m_read = 0;
    bool m_recognised = false;
    QString m_incomplete;
};

} // namespace qv
