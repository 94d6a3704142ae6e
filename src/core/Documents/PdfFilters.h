#pragma once
// The stream filters of PDF files: Flate (with the PNG row predictors), ASCIIHex, ASCII85 and
// LZW. What they produce is charged to the scan budget of the file being read.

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
// Pairs of hexadecimal digits to bytes, at most maxOut; blanks are skipped and ">" ends the
// data. A pair that is not hexadecimal fails with its 1-based number as the message.
QByteArray ASCIIHexDecode(QByteArrayView data, qint64 maxOut);
// Groups of five characters to four bytes, "z" for four zero bytes, "~>" ends the data.
QByteArray ASCII85Decode(QByteArrayView data);
// LZW with codes of 9 to 12 bits, clear code 256, end code 257 and early change; at most
// maxOut bytes; cut (when given) tells whether the data held more than that.
QByteArray LZWDecode(QByteArrayView data, qint64 maxOut, bool *cut = nullptr);

} // namespace qv::pdf
