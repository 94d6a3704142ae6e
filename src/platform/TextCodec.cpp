/*
 * Turns raw bytes into QString by byte-order mark, by a count of zero bytes or in the ANSI code
 * page, and reads and replaces whole files. Both decoding entry points ask DetectBom first and
 * slice off the mark before the body reaches DecodeAs, which does not look for one itself. Reading
 * stops at a byte limit, and writing goes through QSaveFile, so the target changes only at commit.
 */
#include "platform/TextCodec.h"

#include "platform/CodePage.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace qv {

BomInfo DetectBom(QByteArrayView b)
{
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(b[i]); };
    // The size is tested before at() is called, since indexing past the end of a view is not
    // allowed; empty input falls through to the default result.
    if (b.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        return {TextEncoding::Utf8, 3};
    if (b.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE)
        return {TextEncoding::Utf16LE, 2};
    if (b.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF)
        return {TextEncoding::Utf16BE, 2};
    return {};
}

namespace {

QString DecodeAs(QByteArrayView body, TextEncoding enc)
{
    switch (enc) {
    case TextEncoding::Utf8:
        return QString::fromUtf8(body.data(), body.size());
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const qsizetype n = body.size() / 2;
        QString out(n, Qt::Uninitialized);
        char16_t *dst = reinterpret_cast<char16_t *>(out.data());
        const auto *src = reinterpret_cast<const unsigned char *>(body.data());
        const bool le = enc == TextEncoding::Utf16LE;
        // Units are put together byte by byte, so neither the host's byte order nor the alignment
        // of body matters. Little-endian 41 00 gives 0x41 | (0x00 << 8), U+0041.
        for (qsizetype i = 0; i < n; ++i) {
            const unsigned lo = src[2 * i + (le ? 0 : 1)];
            const unsigned hi = src[2 * i + (le ? 1 : 0)];
            dst[i] = static_cast<char16_t>(lo | (hi << 8));
        }
        return out;
    }
    case TextEncoding::Ansi:
        break;
    }
    return DecodeAnsi(body);
}

} // namespace

QString DecodeText(QByteArrayView bytes)
{
    const BomInfo bom = DetectBom(bytes);
    return DecodeAs(bytes.sliced(bom.length), bom.encoding);
}

QString DecodeTextSniffing(QByteArrayView bytes)
{
    const BomInfo bom = DetectBom(bytes);
    if (bom.length > 0)
        return DecodeAs(bytes.sliced(bom.length), bom.encoding);
    // Look at a prefix: mostly zero odd bytes and non-zero even bytes is UTF-16LE text,
    // the reverse is UTF-16BE.
    const qsizetype pairs = qMin<qsizetype>(bytes.size() / 2, 4096);
    if (pairs >= 2) {
        qsizetype oddZero = 0, evenZero = 0;
        for (qsizetype i = 0; i < pairs; ++i) {
            if (bytes[2 * i] == 0)
                ++evenZero;
            if (bytes[2 * i + 1] == 0)
                ++oddZero;
        }
        // Nine tenths against one tenth, in whole numbers: of 10 pairs at least 9 need a zero odd
        // byte and none may have a zero even byte, since 1 * 10 < 10 is false.
        if (oddZero * 10 >= pairs * 9 && evenZero * 10 < pairs)
            return DecodeAs(bytes, TextEncoding::Utf16LE);
        if (evenZero * 10 >= pairs * 9 && oddZero * 10 < pairs)
            return DecodeAs(bytes, TextEncoding::Utf16BE);
    }
    return DecodeAnsi(bytes);
}

QStringList SplitLines(QStringView text)
{
    QStringList lines;
    ForEachLine(text, [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

bool ReadFileLimited(const QString &path, qint64 maxBytes, QByteArray &out, bool *truncated)
{
    out.clear();
    if (truncated)
        *truncated = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // Read in chunks: the size of special files is not to be trusted.
    constexpr qint64 chunk = 1 << 16;
    while (out.size() < maxBytes) {
        const qint64 want = qMin(chunk, maxBytes - out.size());
        const qsizetype old = out.size();
        // Grown before the read and cut back to what arrived, so a short read leaves no unset
        // bytes at the end.
        out.resize(old + want);
        const qint64 got = f.read(out.data() + old, want);
        if (got < 0) {
            out.clear();
            return false;
        }
        out.resize(old + got);
        if (got == 0)
            return true;
    }
    // Reached only when the limit is filled without an end of file. One more byte tells a file of
    // exactly maxBytes from a longer one.
    if (truncated) {
        char probe;
        *truncated = f.read(&probe, 1) == 1;
    }
    return true;
}

bool WriteFileAtomic(const QString &path, QByteArrayView data, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // The files we keep are the user's own (criteria, ignore list, settings): readable by
    // nobody else, also when an earlier version left one readable by all.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(data.data(), data.size()) != data.size()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    // Until this call succeeds, the file at path keeps its old content.
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace qv
