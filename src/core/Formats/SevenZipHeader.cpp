/*
 * Finds how many entries, blocks and streams a 7z header declares by walking the header without
 * building a table from it. ReadSevenZipCounts takes the header's place and size from the first 32
 * bytes, fetches a prefix of it and hands that to ParseHeader, which drives a TParser over it.
 * When the prefix is too short the parser throws TNeedMore, and the same parse starts again from
 * the first byte on a longer prefix. When the header turns out to be packed, TEncodedHeader
 * carries its block's description to a TUnpacker, which then supplies the bytes of the next level
 * in place of the archive. Failures leave as EDocumentError.
 */
#include "core/Formats/SevenZipHeader.h"

#include "core/Common/Errors.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace qv {

// Example: 0x81 0x02 gives 258. The top bit of 0x81 is set, so 0x02 becomes the lowest byte; the
// next bit is clear, so the remaining low bits (1) go in above it, 1 << 8. On false, pos may
// already have moved and value may be partly filled, so neither is to be used.
bool ReadSevenZipNumber(QByteArrayView b, qsizetype &pos, quint64 &value)
{
    if (pos >= b.size())
        return false;
    const quint8 first = static_cast<quint8>(b[pos++]);
    value = 0;
    quint8 mask = 0x80;
    for (int i = 0; i < 8; ++i, mask >>= 1) {
        if ((first & mask) == 0) {
            value |= quint64(first & (mask - 1)) << (8 * i);
            return true;
        }
        if (pos >= b.size())
            return false;
        value |= quint64(static_cast<quint8>(b[pos++])) << (8 * i);
    }
    // Reached when the first byte is 0xFF: eight whole bytes followed and it has no bits left to
    // add.
    return true;
}

namespace {

[[noreturn]] void Unreadable(const QString &why)
{
    throw EDocumentError(QStringLiteral("Archive header cannot be read: ") + why);
}

// The header bytes ran out before the parse was done: more are unpacked, or the header is cut.
struct TNeedMore {};

// Property ids of the 7z header.
enum : quint8 {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnPackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCRC = 0x0A,
    kFolder = 0x0B,
    kCodersUnPackSize = 0x0C,
    kNumUnPackStream = 0x0D,
    kEncodedHeader = 0x17,
};

// The single coder of a packed header's block and where its packed bytes are.
struct TEncodedHeader {
    QByteArray Method;
    QByteArray Properties;
    quint64 PackPos = 0, PackSize = 0, UnpackSize = 0;
    bool HasPackSize = false, HasUnpackSize = false;
    int Coders = 0;
    // Has to be set before parsing: with the default of 0, any unpacked size but zero would be
    // refused.
    quint64 MaxUnpackSize = 0; // refused as soon as it is read
};

[[noreturn]] void TooLarge(quint64 size, quint64 max)
{
    throw EDocumentError(
        QStringLiteral("Archive header unpacks to %1 bytes, more than %2").arg(size).arg(max));
}

// A forward cursor over the prefix at hand. Each read checks the bytes left and throws TNeedMore
// instead of reading past them, so the methods below can follow the layout without checks of their
// own.
class TParser {
public:
    TParser(QByteArrayView h, quint64 maxCount) : m_h(h), m_max(maxCount) {}

    quint8 Byte()
    {
        if (m_pos >= m_h.size())
            throw TNeedMore{};
        return static_cast<quint8>(m_h[m_pos++]);
    }
    quint64 Number()
    {
        quint64 v = 0;
        if (!ReadSevenZipNumber(m_h, m_pos, v))
            throw TNeedMore{};
        return v;
    }
    void Skip(quint64 count)
    {
        // Compared with what is left rather than added to m_pos first: a declared count near 2^64
        // would wrap the sum or turn negative in the conversion to qsizetype.
        if (count > quint64(m_h.size() - m_pos))
            throw TNeedMore{};
        m_pos += qsizetype(count);
    }
    // A list of n flags, all set or one bit each, then a CRC for each one set; the flags.
    std::vector<bool> Digests(quint64 n)
    {
        // Allocated before any flag is read, so callers pass an n that was already held to m_max.
        std::vector<bool> defined(size_t(n), true);
        if (Byte() == 0) {
            const qsizetype start = m_pos;
            Skip((n + 7) / 8);
            // Flags run from the highest bit down: entry 9 is bit 6 of the second byte (9 / 8 = 1,
            // 7 - 9 % 8 = 6).
            for (quint64 i = 0; i < n; ++i)
                defined[size_t(i)] = (static_cast<quint8>(m_h[start + qsizetype(i / 8)]) >> (7 - i % 8)) & 1;
        }
        quint64 count = 0;
        for (bool d : defined)
            count += d;
        // Four bytes for each CRC; the values are stepped over, as only their presence matters to
        // the parse.
        Skip(4 * count);
        return defined;
    }
    bool Over(quint64 n) const { return n > m_max; }

    // Streams info; false when a count went over the bound (the rest is not read).
    bool StreamsInfo(TSevenZipCounts &c, TEncodedHeader *encoded)
    {
        // Filled by the block list and used right after it, since the list of unpacked sizes holds
        // one entry for each output stream of each block.
        std::vector<quint64> outStreams; // per block
        std::vector<bool> blockCrc;
        for (;;) {
            const quint8 id = Byte();
            if (id == kEnd)
                return true;
            if (id == kPackInfo) {
                const quint64 pos = Number();
                c.PackStreams = Number();
                // The count is stored in c before the test, so the caller receives the number that
                // went over the bound.
                if (Over(c.PackStreams))
                    return false;
                if (encoded)
                    encoded->PackPos = pos;
                for (;;) {
                    const quint8 p = Byte();
                    if (p == kEnd)
                        break;
                    if (p == kSize) {
                        // Every size has to be read to reach what follows, even though just the
                        // first is kept, and that only for a packed header.
                        for (quint64 i = 0; i < c.PackStreams; ++i) {
                            const quint64 size = Number();
                            if (i == 0 && encoded) {
                                encoded->PackSize = size;
                                encoded->HasPackSize = true;
                            }
                        }
                    } else if (p == kCRC) {
                        Digests(c.PackStreams);
                    } else {
                        Unreadable(QStringLiteral("unknown pack information %1").arg(p));
                    }
                }
            } else if (id == kUnPackInfo) {
                if (Byte() != kFolder)
                    Unreadable(QStringLiteral("no block list"));
                c.Folders = Number();
                if (Over(c.Folders))
                    return false;
                if (Byte() != 0)
                    Unreadable(QStringLiteral("block list kept elsewhere"));
                outStreams.assign(size_t(c.Folders), 0);
                for (quint64 f = 0; f < c.Folders; ++f)
                    outStreams[size_t(f)] = Folder(f == 0 ? encoded : nullptr);
                if (Byte() != kCodersUnPackSize)
                    Unreadable(QStringLiteral("no unpacked sizes"));
                for (quint64 f = 0; f < c.Folders; ++f)
                    for (quint64 s = 0; s < outStreams[size_t(f)]; ++s) {
                        const quint64 size = Number();
                        if (f == 0 && encoded) {
                            // Refused while still parsing, before the packed bytes are fetched or
                            // any room is made for the unpacked ones.
                            if (size > encoded->MaxUnpackSize)
                                TooLarge(size, encoded->MaxUnpackSize);
                            encoded->UnpackSize = size;
                            encoded->HasUnpackSize = true;
                        }
                    }
                // Stays all false when the section has no CRC list; the stream information below
                // then expects a CRC entry for every stream.
                blockCrc.assign(size_t(c.Folders), false);
                for (;;) {
                    const quint8 p = Byte();
                    if (p == kEnd)
                        break;
                    if (p != kCRC)
                        Unreadable(QStringLiteral("unknown block information %1").arg(p));
                    blockCrc = Digests(c.Folders);
                }
            } else if (id == kSubStreamsInfo) {
                // A block holds one stream unless the list of stream counts says otherwise, and
                // that list may be absent.
                std::vector<quint64> perBlock(size_t(c.Folders), 1);
                quint8 p = Byte();
                if (p == kNumUnPackStream) {
                    quint64 total = 0;
                    for (quint64 f = 0; f < c.Folders; ++f) {
                        perBlock[size_t(f)] = Number();
                        // Each count is cut to m_max + 1 before it is added, so the sum cannot
                        // wrap and still shows the excess. With m_max 1000, a block of 900 and one
                        // of 2^60 streams give 900 + 1001 = 1901, which is over. The total
                        // reported may thus be less than what was declared.
                        total += qMin(perBlock[size_t(f)], m_max + 1);
                        if (Over(total)) {
                            c.SubStreams = total;
                            return false;
                        }
                    }
                    p = Byte();
                }
                c.SubStreams = 0;
                for (quint64 n : perBlock)
                    c.SubStreams += n;
                // A block of n streams lists n - 1 sizes, the last being what remains of the
                // block: 3 streams take two numbers here, 1 or 0 streams take none.
                if (p == kSize) {
                    for (quint64 n : perBlock)
                        for (quint64 s = 1; s < n; ++s)
                            Number();
                    p = Byte();
                }
                while (p != kEnd) {
                    if (p != kCRC)
                        Unreadable(QStringLiteral("unknown stream information %1").arg(p));
                    quint64 unknown = 0;
                    // A block of exactly one stream whose CRC came with the block list is not
                    // listed again. With one such block and another of 3 streams, the list here
                    // covers 3; a wrong number would put every later read out of step.
                    for (size_t f = 0; f < perBlock.size(); ++f)
                        if (perBlock[f] != 1 || f >= blockCrc.size() || !blockCrc[f])
                            unknown += perBlock[f];
                    Digests(unknown);
                    p = Byte();
                }
            } else {
                Unreadable(QStringLiteral("unknown streams information %1").arg(id));
            }
        }
    }

    // One block's coders; gives its number of unpacked streams.
    quint64 Folder(TEncodedHeader *encoded)
    {
        const quint64 coders = Number();
        // The limits of 64 here and on a coder's streams keep the loops and sums below small
        // whatever the header declares.
        if (coders == 0 || coders > 64)
            Unreadable(QStringLiteral("a block of %1 coders").arg(coders));
        quint64 totalIn = 0, totalOut = 0;
        for (quint64 i = 0; i < coders; ++i) {
            // The low four bits give the length of the method id, 0x10 says stream counts follow,
            // 0x20 that properties follow. 0x23 is thus a three-byte id with properties, one
            // stream in and one out.
            const quint8 flags = Byte();
            if (flags & 0x80)
                Unreadable(QStringLiteral("alternative coders"));
            const qsizetype idAt = m_pos;
            Skip(flags & 0x0F);
            quint64 in = 1, out = 1;
            if (flags & 0x10) {
                in = Number();
                out = Number();
                if (in > 64 || out > 64)
                    Unreadable(QStringLiteral("a coder of too many streams"));
            }
            totalIn += in;
            totalOut += out;
            QByteArray props;
            if (flags & 0x20) {
                const quint64 size = Number();
                const qsizetype at = m_pos;
                Skip(size);
                props = m_h.sliced(at, qsizetype(size)).toByteArray();
            }
            if (encoded && i == 0) {
                encoded->Method = m_h.sliced(idAt, flags & 0x0F).toByteArray();
                encoded->Properties = props;
            }
        }
        if (encoded)
            encoded->Coders = int(coders);
        // All outputs but one feed an input of another coder, so totalOut - 1 pairs follow. This
        // test also keeps the subtraction for packed below from wrapping.
        if (totalOut == 0 || totalIn + 1 < totalOut)
            Unreadable(QStringLiteral("a block whose streams do not join"));
        for (quint64 b = 0; b + 1 < totalOut; ++b) {
            Number();
            Number();
        }
        // Inputs not fed by a coder come from packed streams: 7 inputs and 4 outputs make 3 pairs
        // and 4 packed streams. Their indexes are listed only when there is more than one.
        const quint64 packed = totalIn - (totalOut - 1);
        if (packed > 1)
            for (quint64 s = 0; s < packed; ++s)
                Number();
        return totalOut;
    }

    qsizetype m_pos = 0;

private:
    // A view, not a copy: the prefix must stay unchanged for as long as the parser is used.
    QByteArrayView m_h;
    quint64 m_max;
};

// Unpacks the first wanted bytes (at most) of a packed header.
class TUnpacker {
public:
    // Takes over the packed bytes because the decoder keeps a pointer into them between calls of
    // Grow. A throw from here skips the destructor, so m_open is set only once there is a decoder
    // to end.
    TUnpacker(const TEncodedHeader &e, QByteArray packed, quint64 bound) : m_packed(std::move(packed))
    {
        if (e.Coders != 1)
            Unreadable(QStringLiteral("a packed header of %1 coders").arg(e.Coders));
        if (e.Method == QByteArrayView("\x00", 1)) {
            m_copy = true;
            return;
        }
        // The second entry stays LZMA_VLI_UNKNOWN, which marks the end of the filter chain for
        // liblzma.
        lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (e.Method == QByteArrayView("\x03\x01\x01", 3))
            filters[0].id = LZMA_FILTER_LZMA1;
        else if (e.Method == QByteArrayView("\x21", 1))
            filters[0].id = LZMA_FILTER_LZMA2;
        else
            Unreadable(QStringLiteral("the header is packed by method %1 (encrypted?)")
                           .arg(QString::fromLatin1(e.Method.toHex())));
        if (lzma_properties_decode(&filters[0], nullptr,
                                   reinterpret_cast<const uint8_t *>(e.Properties.constData()),
                                   size_t(e.Properties.size())) != LZMA_OK)
            Unreadable(QStringLiteral("packing properties"));
        // Nothing beyond the bound is unpacked, so a larger dictionary is never needed.
        auto *options = static_cast<lzma_options_lzma *>(filters[0].options);
        // A header of 20,000 bytes that declares a 1 GiB dictionary gets one of 20,000. The qMax
        // keeps the upper limit from falling below the lower one, which std::clamp requires.
        const quint64 dict = std::clamp<quint64>(bound, LZMA_DICT_SIZE_MIN,
                                                 qMax<quint64>(LZMA_DICT_SIZE_MIN, options->dict_size));
        options->dict_size = uint32_t(dict);
        const lzma_ret rc = lzma_raw_decoder(&m_stream, filters);
        // liblzma allocated the options with malloc, as no allocator was given. They are freed
        // before rc is looked at, so the failing path releases them too.
        std::free(filters[0].options);
        if (rc != LZMA_OK)
            Unreadable(QStringLiteral("packing properties"));
        m_open = true;
        m_stream.next_in = reinterpret_cast<const uint8_t *>(m_packed.constData());
        m_stream.avail_in = size_t(m_packed.size());
    }
    ~TUnpacker()
    {
        if (m_open)
            lzma_end(&m_stream);
    }
    // A copy would share the decoder's state and end it a second time.
    TUnpacker(const TUnpacker &) = delete;
    TUnpacker &operator=(const TUnpacker &) = delete;

    // Grows the unpacked bytes to size (fewer at the end of the data); false at the end.
    bool Grow(QByteArray &out, qsizetype size)
    {
        if (m_copy) {
            const qsizetype before = out.size();
            out = m_packed.left(size);
            return out.size() > before;
        }
        if (m_ended)
            return false;
        // out must still hold exactly what earlier calls produced, as decoding goes on behind it.
        // The output pointer is set anew on each call because resize may move the buffer.
        const qsizetype before = out.size();
        out.resize(size);
        m_stream.next_out = reinterpret_cast<uint8_t *>(out.data()) + before;
        m_stream.avail_out = size_t(size - before);
        while (m_stream.avail_out > 0) {
            const lzma_ret rc = lzma_code(&m_stream, LZMA_FINISH);
            if (rc == LZMA_STREAM_END || (rc == LZMA_OK && m_stream.avail_in == 0) || rc == LZMA_BUF_ERROR) {
                m_ended = true;
                break;
            }
            if (rc != LZMA_OK)
                Unreadable(QStringLiteral("the packed header is damaged"));
        }
        // Cuts off the part that was not written, so the parser sees decoded bytes only.
        out.resize(size - qsizetype(m_stream.avail_out));
        return out.size() > before;
    }

private:
    QByteArray m_packed;
    lzma_stream m_stream = LZMA_STREAM_INIT;
    bool m_open = false, m_copy = false, m_ended = false;
};

// Parses a whole header (plain); false when it is a packed header, whose block is in encoded.
bool ParseHeader(QByteArrayView h, quint64 maxCount, TSevenZipCounts &c, TEncodedHeader &encoded)
{
    TParser p(h, maxCount);
    const quint8 id = p.Byte();
    if (id == kEncodedHeader) {
        // The counts of the packed header's own block say nothing about the archive's entries, so
        // they are kept out of c.
        TSevenZipCounts ignored;
        if (!p.StreamsInfo(ignored, &encoded))
            Unreadable(QStringLiteral("a packed header of %1 blocks").arg(ignored.Largest()));
        return false;
    }
    if (id != kHeader)
        Unreadable(QStringLiteral("unknown header kind %1").arg(id));
    quint8 next = p.Byte();
    // The parts come in a fixed order and each may be absent, so next moves on only when a part
    // was there.
    if (next == kArchiveProperties) {
        for (;;) {
            const quint64 type = p.Number();
            if (type == 0)
                break;
            p.Skip(p.Number());
        }
        next = p.Byte();
    }
    if (next == kAdditionalStreamsInfo) {
        // Counts of the additional streams reach the caller only when they go over the bound;
        // otherwise they are dropped and c is left for the main streams.
        TSevenZipCounts more;
        if (!p.StreamsInfo(more, nullptr)) {
            c = more;
            return true;
        }
        next = p.Byte();
    }
    if (next == kMainStreamsInfo) {
        // True here means the counts are final, not that they are within the bound: the caller of
        // ReadSevenZipCounts compares them with maxCount.
        if (!p.StreamsInfo(c, nullptr))
            return true;
        next = p.Byte();
    }
    // The number of files is the last thing needed; the names and attributes behind it need not
    // even be fetched.
    if (next == kFilesInfo)
        c.Files = p.Number();
    else if (next != kEnd)
        Unreadable(QStringLiteral("unknown header part %1").arg(next));
    return true;
}

} // namespace

TSevenZipCounts ReadSevenZipCounts(const TSevenZipReadAt &ReadAt, quint64 maxHeaderBytes, quint64 maxCount)
{
    // The literal also has a closing zero, hence the explicit length of 6 in the comparison.
    static constexpr char kSignature[] = "7z\xbc\xaf\x27\x1c";
    const QByteArray start = ReadAt(0, 32);
    if (start.size() < 32 || !start.startsWith(QByteArrayView(kSignature, 6)))
        Unreadable(QStringLiteral("no 7z signature"));
    const auto le64 = [&](int at) {
        quint64 v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | static_cast<quint8>(start[at + i]);
        return v;
    };
    const quint64 offset = le64(12), size = le64(20);
    TSevenZipCounts counts;
    if (size == 0)
        return counts; // an empty archive
    if (size > maxHeaderBytes)
        TooLarge(size, maxHeaderBytes);
    // Keeps the sum 32 + offset + have, used for each read below, from wrapping round to the start
    // of the archive.
    if (offset > std::numeric_limits<quint64>::max() - 32 - size)
        Unreadable(QStringLiteral("a header beyond the archive"));

    // The plain header is read, and a packed one unpacked, only as far as the parse needs:
    // 64 KiB first, twice as much each time the parse runs out, up to the header's size.
    std::function<bool(QByteArray &, qsizetype)> grow = [&, have = quint64(0)](QByteArray &h,
                                                                               qsizetype want) mutable {
        if (have >= size)
            return false;
        const quint64 more = qMin<quint64>(quint64(want) - have, size - have);
        const QByteArray got = ReadAt(32 + offset + have, qsizetype(more));
        h += got;
        have += quint64(got.size());
        // A short read is taken as the end: with have at size, later calls return at once and the
        // parse has to do with what is there.
        if (quint64(got.size()) < more)
            have = size; // the archive ends first
        return !got.isEmpty();
    };
    std::unique_ptr<TUnpacker> unpacker;
    // Length of the header at the current level: first the one stored in the archive, then the
    // unpacked size of each packed one.
    quint64 bound = size;
    // A packed header may unpack to another packed one. Four levels allow a plain header under up
    // to three packings; a fourth packing is refused after the loop.
    for (int level = 0; level < 4; ++level) {
        QByteArray h;
        qsizetype want = 64 * 1024;
        for (;;) {
            // h keeps its earlier bytes and is only extended. A header of 200 KiB is tried with
            // 64, 128 and at last 200 KiB.
            grow(h, qsizetype(qMin<quint64>(quint64(want), bound)));
            try {
                TEncodedHeader encoded;
                encoded.MaxUnpackSize = maxHeaderBytes;
                if (ParseHeader(h, maxCount, counts, encoded))
                    return counts;
                // A packed header: its block is unpacked, within the header bound.
                if (!encoded.HasPackSize || !encoded.HasUnpackSize)
                    Unreadable(QStringLiteral("a packed header without its sizes"));
                // Both values come from the header, so they are checked before they size a read
                // and enter the offset below.
                if (encoded.PackSize > maxHeaderBytes ||
                    encoded.PackPos > std::numeric_limits<quint64>::max() - 32 - encoded.PackSize)
                    Unreadable(QStringLiteral("a packed header of %1 bytes").arg(encoded.PackSize));
                const QByteArray packed = ReadAt(32 + encoded.PackPos, qsizetype(encoded.PackSize));
                if (quint64(packed.size()) != encoded.PackSize)
                    Unreadable(QStringLiteral("the packed header is cut short"));
                // The packed block is read from the archive, not from the previous level's output,
                // so the unpacker of that level can be replaced here.
                unpacker = std::make_unique<TUnpacker>(encoded, packed, encoded.UnpackSize);
                bound = encoded.UnpackSize;
                // Captures the pointer by reference, so grow uses whichever unpacker is current.
                // The break then starts the next level with an empty h and 64 KiB again.
                grow = [&unpacker](QByteArray &out, qsizetype wanted) { return unpacker->Grow(out, wanted); };
                break;
            } catch (const TNeedMore &) {
                // Either test means the whole header was already asked for, so another round could
                // bring nothing new; this is what ends the loop on a truncated header.
                if (quint64(h.size()) >= bound || quint64(want) >= bound)
                    Unreadable(QStringLiteral("the header ends early"));
                want *= 2;
                // The failed attempt may have filled some counts; they are cleared because the
                // next one parses from the first byte again.
                counts = {};
            }
        }
    }
    Unreadable(QStringLiteral("headers packed in too many layers"));
}

} // namespace qv
