#pragma once
// The stream filters of PDF files: Flate and LZW (with the PNG row predictors and the TIFF
// predictor), ASCIIHex, ASCII85 and RunLength. What they produce is charged to the scan budget of the file
// being read.

#include "core/Common/Errors.h"

#include <QByteArray>
#include <QByteArrayView>

namespace qv::pdf {

// A stream that a filter cannot decode; the message says why.
class EPdfFilterError : public EDocumentError {
public:
    using EDocumentError::EDocumentError;
};

// zlib inflation; fails with zlib's message when the data is not a zlib stream and nothing
// came out of it. At most maxOut bytes are produced; cut (when given) tells whether the stream
// held more than that.
QByteArray FlateDecode(QByteArrayView data, qint64 maxOut, bool *cut = nullptr);
// Undoes the PNG row filters (None, Sub, Up, Average, Paeth) on rows of columns bytes, each
// preceded by its filter-type byte; bytesPerPixel bytes make one pixel.
QByteArray UndoPngPredictor(QByteArrayView data, int columns, int bytesPerPixel = 1);
// Undoes the predictor of a Flate or LZW stream on rows of columns pixels, each of colors
// components of bitsPerComponent bits (1, 2, 4, 8 or 16): predictor 2 (TIFF: every component
// is the difference from the same component of the pixel before it), 10 to 15 (the PNG row
// filters, on whole bytes of a pixel: ceil(colors * bitsPerComponent / 8)). Other predictors,
// and sizes out of range, leave the data as it stands.
QByteArray UndoPredictor(QByteArrayView data, int predictor, int colors, int bitsPerComponent, int columns);
// Pairs of hexadecimal digits to bytes, at most maxOut; blanks are skipped and ">" ends the
// data. A pair that is not hexadecimal fails with its 1-based number as the message.
QByteArray ASCIIHexDecode(QByteArrayView data, qint64 maxOut);
// Groups of five characters to four bytes, "z" for four zero bytes, "~>" ends the data.
QByteArray ASCII85Decode(QByteArrayView data);
// Runs of bytes: a length byte 0 to 127 copies the next 1 to 128 bytes, 129 to 255 repeats
// the next byte 128 to 2 times, 128 ends the data; at most maxOut bytes.
QByteArray RunLengthDecode(QByteArrayView data, qint64 maxOut);
// LZW with codes of 9 to 12 bits, clear code 256, end code 257 and early change; at most
// maxOut bytes; cut (when given) tells whether the data held more than that.
QByteArray LZWDecode(QByteArrayView data, qint64 maxOut, bool *cut = nullptr);

} // namespace qv::pdf
