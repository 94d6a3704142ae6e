#pragma once
// What a 7z archive's header declares, read before libarchive sees the archive: libarchive
// builds its whole table of entries (about 88 bytes each) in its first read, from counts that
// a header of a few hundred bytes can set to a hundred million. The header is followed here as
// far as those counts (unpacking a packed header first, within its size bound), so an archive
// that declares more entries than its budget allows is refused before anything is built.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <functional>

namespace qv {

// A 7z number: the leading one bits of the first byte say how many bytes follow (little-endian),
// the rest of the first byte holds the highest bits. False when the bytes end first.
bool ReadSevenZipNumber(QByteArrayView b, qsizetype &pos, quint64 &value);

struct TSevenZipCounts {
    quint64 Files = 0;      // entries of the file list
    quint64 Folders = 0;    // compressed blocks
    quint64 SubStreams = 0; // unpacked streams of all blocks
    quint64 PackStreams = 0;
    // The largest of them.
    quint64 Largest() const { return qMax(qMax(Files, Folders), qMax(SubStreams, PackStreams)); }
};

// Reads count bytes at offset of the archive (fewer at its end).
using TSevenZipReadAt = std::function<QByteArray(quint64 offset, qsizetype count)>;

// The counts the archive's header declares. Reading stops as soon as one of them is above
// maxCount (the rest are then not read). A header of more than maxHeaderBytes, packed by a
// method other than stored, LZMA or LZMA2 (an encrypted header), or that cannot be followed
// (ends early, holds what the format does not allow) raises EDocumentError with the reason.
// Bytes that do not start with the 7z signature raise it too.
TSevenZipCounts ReadSevenZipCounts(const TSevenZipReadAt &ReadAt, quint64 maxHeaderBytes, quint64 maxCount);

} // namespace qv
