/*
 * Seals a block of bytes under a password and opens it again. SealBlock writes a header, then the
 * ciphertext with its tag; the header holds what is needed to derive the key again, and a check
 * value that tells a wrong password from a damaged body. NewSealHeader and KeyForHeader are the
 * two sides of that: one makes salt, nonce, key and check value, the other derives the key from a
 * parsed header and compares.
 */
#include "core/Protection/SealedFormat.h"

#include <QtEndian>

#include <algorithm>

#include <sodium.h>

namespace qv {

namespace {

constexpr char kMagic[6] = {'Q', 'V', 'S', 'E', 'A', 'L'};
constexpr uint8_t kVersion = 1;
constexpr int kNonceBytes = 24;
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kNonceBytes);
static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES == kNonceBytes);
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == kKeyBytes);

} // namespace

// These are the first 56 bytes: magic 6, version 1, kind 1, cost 8, salt 16, nonce 24. The key
// check stays out because it is computed over them. Parse reads the same fixed offsets, so a
// change of order or size has to be made in both.
QByteArray TSealHeader::CheckedPart() const
{
    QByteArray b(kMagic, sizeof kMagic);
    b.append(char(kVersion)).append(char(kind));
    char words[8];
    qToLittleEndian<uint32_t>(params.opsLimit, words);
    qToLittleEndian<uint32_t>(params.memLimitKiB, words + 4);
    b.append(words, 8);
    b += salt;
    b += nonce;
    return b;
}

QByteArray TSealHeader::Bytes() const
{
    return CheckedPart() + keyCheck;
}

std::optional<TSealHeader> TSealHeader::Parse(QByteArrayView data)
{
    if (data.size() < kSealHeaderBytes || !IsSealed(data) || uint8_t(data[6]) != kVersion)
        return std::nullopt;
    const uint8_t kind = uint8_t(data[7]);
    // Tested before the cast, so that no unknown value becomes a TSealKind. A kind numbered above
    // VaultList would be refused until this bound is moved.
    if (kind < uint8_t(TSealKind::Block) || kind > uint8_t(TSealKind::VaultList))
        return std::nullopt;
    TSealHeader h;
    h.kind = TSealKind(kind);
    h.params.opsLimit = qFromLittleEndian<uint32_t>(data.data() + 8);
    h.params.memLimitKiB = qFromLittleEndian<uint32_t>(data.data() + 12);
    h.salt = data.sliced(16, kSaltBytes).toByteArray();
    h.nonce = data.sliced(32, kNonceBytes).toByteArray();
    h.keyCheck = data.sliced(56, kKeyCheckBytes).toByteArray();
    return h;
}

bool IsBlockKind(TSealKind kind)
{
    return kind != TSealKind::Stream;
}

bool IsSealed(QByteArrayView data)
{
    return data.size() >= qsizetype(sizeof kMagic) && QByteArrayView(data.data(), sizeof kMagic) == QByteArrayView(kMagic, sizeof kMagic);
}

bool NewSealHeader(TSealKind kind, const QString &password, TSealHeader &header, TSecretKey &key)
{
    header.kind = kind;
    header.params = CurrentKdfParams();
    header.salt = RandomBytes(kSaltBytes);
    header.nonce = RandomBytes(kNonceBytes);
    // The key check comes last, since it needs the key and covers every field set above. On
    // failure the header is left without one and must not be written.
    if (!DeriveFileKey(password, header.salt, header.params, key))
        return false;
    header.keyCheck = KeyCheckValue(key, header.CheckedPart());
    return true;
}

TOpenResult KeyForHeader(const TSealHeader &header, const QString &password, TSecretKey &key)
{
    // The cost comes from the file, so it is bounded before any time or memory is spent on it.
    // Because the check value covers the whole header before it, a changed salt or nonce byte also
    // shows as WrongPassword.
    if (!IsAcceptableKdf(header.params) || !DeriveFileKey(password, header.salt, header.params, key))
        return TOpenResult::Failed;
    return SameBytes(KeyCheckValue(key, header.CheckedPart()), header.keyCheck) ? TOpenResult::Opened
                                                                                 : TOpenResult::WrongPassword;
}

QByteArray SealBlock(QByteArrayView plain, const QString &password, TSealKind kind)
{
    TSealHeader header;
    TSecretKey key;
    if (!IsBlockKind(kind) || !NewSealHeader(kind, password, header, key))
        return QByteArray();
    // The header goes in as additional data, so the tag covers it too. For 100 bytes of plain text
    // the result is the header, 100 bytes and a 16-byte tag; even empty input gives header and
    // tag, so an empty result can only mean failure.
    const QByteArray head = header.Bytes();
    QByteArray out = head;
    out.resize(head.size() + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char *>(out.data() + head.size()), &written,
        reinterpret_cast<const unsigned char *>(plain.data()), size_t(plain.size()),
        reinterpret_cast<const unsigned char *>(head.constData()), size_t(head.size()), nullptr,
        reinterpret_cast<const unsigned char *>(header.nonce.constData()), key.data());
    out.resize(head.size() + qsizetype(written));
    return out;
}

TOpenResult OpenBlock(QByteArrayView sealed, const QString &password, QByteArray &plain, TSealKind expected)
{
    plain.clear();
    if (!IsSealed(sealed))
        return TOpenResult::Failed;
    // Every file we write is a whole header and at least a tag: anything less was cut short.
    const std::optional<TSealHeader> header = TSealHeader::Parse(sealed);
    if (!header)
        return TOpenResult::Damaged;
    if (!IsBlockKind(header->kind))
        return TOpenResult::WrongKind;
    TSecretKey key;
    const TOpenResult keyed = KeyForHeader(*header, password, key);
    if (keyed != TOpenResult::Opened)
        return keyed;
    // Tested after the key, so a file cut short right after its header still reports a wrong
    // password first.
    if (sealed.size() < kSealHeaderBytes + qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES))
        return TOpenResult::Damaged;
    const QByteArrayView body = sealed.sliced(kSealHeaderBytes);
    plain.resize(body.size());
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char *>(plain.data()), &written, nullptr,
            reinterpret_cast<const unsigned char *>(body.data()), size_t(body.size()),
            reinterpret_cast<const unsigned char *>(sealed.data()), kSealHeaderBytes,
            reinterpret_cast<const unsigned char *>(header->nonce.constData()), key.data()) != 0) {
        plain.clear();
        return TOpenResult::Damaged; // the key is the file's: the bytes after the header changed
    }
    // The buffer was sized for body and tag together, so the tag's 16 bytes are cut off here.
    // Sealed empty text ends as an empty plain with Opened: callers have to go by the result, not
    // the size.
    plain.resize(qsizetype(written));
    // The kind is covered by the key check and the tag, so it is the one the writer gave.
    if (expected != TSealKind::Block && header->kind != TSealKind::Block && header->kind != expected) {
        // Reached only when both kinds are specific and differ; Block on either side matches any
        // block kind. The text is already decrypted, so it is wiped before it is dropped.
        sodium_memzero(plain.data(), size_t(plain.size()));
        plain.clear();
        return TOpenResult::WrongKind;
    }
    return TOpenResult::Opened;
}

bool IsSealedWithDamagedMagic(QByteArrayView data, const QString &password)
{
    // Works on a copy of the header with the six magic bytes put back: if the key check then
    // matches, only those bytes were wrong. False can also mean another password, and true says
    // nothing about the body, which is not looked at.
    if (data.size() < kSealHeaderBytes || IsSealed(data))
        return false;
    QByteArray repaired = data.first(kSealHeaderBytes).toByteArray();
    std::copy(kMagic, kMagic + sizeof kMagic, repaired.begin());
    const std::optional<TSealHeader> header = TSealHeader::Parse(repaired);
    // Only a cost we write ourselves is tried: bytes that merely look like a header must not
    // make us spend more than opening one of our files does.
    const TKdfParams ours = CurrentKdfParams();
    if (!header || header->params.opsLimit > ours.opsLimit || header->params.memLimitKiB > ours.memLimitKiB)
        return false;
    TSecretKey key;
    return KeyForHeader(*header, password, key) == TOpenResult::Opened;
}

} // namespace qv
