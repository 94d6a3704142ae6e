// Decrypts a protected file (the authenticated stream format) with the password "pw", at most a
// chosen number of bytes of output. The input becomes that file in one of two ways:
//  - an input that starts with the formats' magic is the file itself, with the key cost in its
//    header lowered to the cheapest first (FuzzSealed.h), so the header and the first chunk's
//    authentication are fuzzed;
//  - any other input describes the chunks, and this target seals them itself under the cheap key
//    with the tags and sizes it asks for (and cuts a chunk where asked), so that every chunk
//    passes its authentication and what comes after it (tags, chunk sizes, the final chunk, bytes
//    after the end, the output bound) is fuzzed.
// A result other than 0, 1 and 2, the answer "wrong password" to a file sealed under the right
// one, a success whose output is not what was sealed, or a failure of a well-formed file is a bug.
#include "core/Protection/FileEncryption.h"
#include "core/Protection/KeyDerivation.h"
#include "core/Protection/SealedFormat.h"
#include "FuzzSealed.h"

#include <QBuffer>

#include <sodium.h>

#include <cstddef>
#include <cstdint>

namespace {

int Decrypt(QByteArray &file, QByteArray &out, qint64 maxBytes)
{
    QBuffer in(&file), sink(&out);
    in.open(QIODevice::ReadOnly);
    sink.open(QIODevice::WriteOnly);
    return qv::DecryptStreamTo(in, sink, QStringLiteral("pw"), maxBytes);
}

// The cheap key of "pw" under a fixed salt, derived once.
const qv::TSecretKey &CheapKey(const qv::TSealHeader &header)
{
    static qv::TSecretKey key;
    static const bool made = qv::DeriveFileKey(QStringLiteral("pw"), header.salt, header.params, key);
    if (!made)
        __builtin_trap();
    return key;
}

void SealedChunks(const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    const qint64 maxBytes = qint64(1) << (data[0] % 22);
    ++data;
    --size;
    qv::TSealHeader header;
    header.kind = qv::TSealKind::Stream;
    header.params = {1, 8};
    header.salt = QByteArray(qv::kSaltBytes, 's');
    header.nonce = QByteArray(24, '\0');
    const qv::TSecretKey &key = CheapKey(header);
    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_push(
        &state, reinterpret_cast<unsigned char *>(header.nonce.data()), key.data());
    header.keyCheck = qv::KeyCheckValue(key, header.CheckedPart());
    // plain: what a successful decryption must give, the chunks up to the first final one (it
    // can only succeed when nothing but empty cut-off chunks follow that one).
    QByteArray file = header.Bytes(), plain;
    bool finalSeen = false;
    // Each record: a control byte, a 16-bit little-endian plain length, the plain bytes (the
    // input's own bytes, repeated when it asks for more than it has).
    bool wellFormed = true, finalLast = false;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t control = data[at];
        const qsizetype length = qsizetype((data[at + 1] | (data[at + 2] << 8)) % (qv::kChunkBytes + 1));
        at += 3;
        QByteArray chunk;
        chunk.reserve(length);
        for (qsizetype i = 0; i < length; ++i)
            chunk.append(char(size > at ? data[at + size_t(i) % (size - at)] : i));
        at += size_t(qMin<qsizetype>(length, qsizetype(size - qMin(size, at))));
        static const unsigned char kTags[4] = {0, crypto_secretstream_xchacha20poly1305_TAG_PUSH,
                                               crypto_secretstream_xchacha20poly1305_TAG_REKEY,
                                               crypto_secretstream_xchacha20poly1305_TAG_FINAL};
        const unsigned char tag = kTags[control & 3];
        QByteArray cipher(chunk.size() + qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES), '\0');
        unsigned long long written = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, reinterpret_cast<unsigned char *>(cipher.data()),
                                                   &written,
                                                   reinterpret_cast<const unsigned char *>(chunk.constData()),
                                                   size_t(chunk.size()), nullptr, 0, tag);
        cipher.resize(qsizetype(written));
        const int cutBy = (control & 4) ? (control >> 3) + 1 : 0;
        if (cutBy)
            cipher.chop(qMin<qsizetype>(cutBy, cipher.size()));
        // A well-formed file: full chunks of plain text tagged as messages, then one final chunk.
        if (finalLast || cutBy || (tag != crypto_secretstream_xchacha20poly1305_TAG_FINAL && tag != 0) ||
            (tag == 0 && chunk.size() != qv::kChunkBytes))
            wellFormed = false;
        finalLast = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        file += cipher;
        if (!finalSeen)
            plain += chunk;
        finalSeen = finalSeen || finalLast;
    }
    if (!finalLast || plain.size() > maxBytes)
        wellFormed = false;
    QByteArray out;
    const int code = Decrypt(file, out, maxBytes);
    if (code < 0 || code > 1)
        __builtin_trap(); // sealed under the right password: never "wrong password"
    if (code == 0 && out != plain)
        __builtin_trap();
    if (wellFormed && code != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!qv::IsSealed(bytes)) {
        SealedChunks(data, size);
        return 0;
    }
    qvfuzz::CheapenSealedHeader(bytes);
    QByteArray out;
    const int code = Decrypt(bytes, out, 1 << 20);
    if (code < 0 || code > 2)
        __builtin_trap();
    return 0;
}
