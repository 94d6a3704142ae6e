/*
 * Collects a device's remaining bytes in chunks of at most 64 KiB until a read returns nothing,
 * and throws as soon as the limit is passed.
 */
#include "core/Common/StreamRead.h"

#include "core/Common/Errors.h"

#include <QIODevice>

namespace qv {

QByteArray ReadStreamLimited(QIODevice &Stream, qint64 maxBytes)
{
    if (!Stream.isReadable())
        throw EDocumentError(QStringLiteral("Stream is not readable"));
    QByteArray out;
    // A stream that knows its size gets its room at once; one that does not, doubling room.
    if (!Stream.isSequential()) {
        const qint64 left = Stream.size() - Stream.pos();
        if (left > 0)
            out.reserve(qsizetype(qMin(left, maxBytes) + 1));
    }
    constexpr qint64 chunk = 1 << 16;
    for (;;) {
        const qsizetype old = out.size();
        if (old + chunk > out.capacity())
            out.reserve(qMax<qsizetype>(2 * out.capacity(), old + chunk));
        // One byte beyond the limit may be requested, so that an overlong stream shows itself.
        // With maxBytes 10 the first request is for 11 bytes; if all 11 arrive, the next request
        // comes to 0 and throws.
        const qint64 want = qMin(chunk, maxBytes + 1 - old);
        if (want <= 0)
            throw EDocumentError(QStringLiteral("File is too large"));
        out.resize(old + want);
        const qint64 got = Stream.read(out.data() + old, want);
        if (got < 0)
            throw EDocumentError(QStringLiteral("Read error"));
        out.resize(old + got);
        if (got == 0)
            break;
    }
    if (out.size() > maxBytes)
        throw EDocumentError(QStringLiteral("File is too large"));
    return out;
}

} // namespace qv
