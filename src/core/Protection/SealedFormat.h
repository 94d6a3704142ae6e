#pragma once
// The authenticated formats the secure storage writes. Every file starts with one 72-byte header:
//
//   0   "QVSEAL"           magic
//   6   1                  version
//   7   kind               1: one sealed block (encrypted INI files of earlier versions, of no
//                          stated content), 2: a stream of chunks (files), 3, 4, 5: one sealed
//                          block holding the password list, the note list, the vault list
//   8   opsLimit           Argon2id passes, 32-bit little-endian
//   12  memLimitKiB        Argon2id memory in KiB, 32-bit little-endian
//   16  salt               16 bytes
//   32  nonce              24 bytes: the XChaCha20-Poly1305 nonce (kind 1) or the stream header (kind 2)
//   56  key check          16 bytes: a keyed hash of bytes 0 to 55 under the derived key
//
// Kinds 1, 3, 4 and 5 continue with the XChaCha20-Poly1305 ciphertext of the whole text and its tag, the
// header being the additional data. Kind 2 continues with chunks of libsodium's secret stream,
// each of at most kChunkBytes plain bytes, the last one marked final.

#include "core/Protection/KeyDerivation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace qv {

inline constexpr int kSealHeaderBytes = 72;
inline constexpr qsizetype kChunkBytes = 64 * 1024;

enum class TSealKind : uint8_t { Block = 1, Stream = 2, PasswordList = 3, NoteList = 4, VaultList = 5 };

// Whether a kind is one sealed block (an untyped one or a list).
bool IsBlockKind(TSealKind kind);

// How opening a sealed file ended; the codes are those the callers pass on.
enum class TOpenResult {
    Opened = 0,
    Failed = 1,
    WrongPassword = 2, // the key check fails: another password, or a damaged header
    Damaged = 3,       // ours, and the key check passes (or the file is cut short), but the rest fails
    WrongKind = 4,     // opens, but holds another list than the one asked for
};

struct TSealHeader {
    TSealKind kind = TSealKind::Block;
    TKdfParams params;
    QByteArray salt;  // kSaltBytes
    QByteArray nonce; // 24 bytes
    QByteArray keyCheck;

    // The first 56 bytes (what the key check covers).
    QByteArray CheckedPart() const;
    QByteArray Bytes() const;
    // Parses the first kSealHeaderBytes of data; nothing when they are not a header of ours.
    static std::optional<TSealHeader> Parse(QByteArrayView data);
};

// Whether data begins with the magic of the formats.
bool IsSealed(QByteArrayView data);

// A new header of a kind with a fresh salt and nonce, the current cost, and the key derived from
// the password; false when the key cannot be derived.
bool NewSealHeader(TSealKind kind, const QString &password, TSealHeader &header, TSecretKey &key);

// Derives the key of a header's file and checks it: WrongPassword when the check value differs,
// Failed when the header asks for a cost we refuse or the key cannot be made.
TOpenResult KeyForHeader(const TSealHeader &header, const QString &password, TSecretKey &key);

// A text sealed as one block of a kind under a password; empty when the key cannot be made.
QByteArray SealBlock(QByteArrayView plain, const QString &password, TSealKind kind = TSealKind::Block);

// Opens a block sealed by SealBlock. Failed when the data does not start with the magic;
// Damaged when it does but is cut short or has an unknown version or kind, or when the key check
// passes and the tag does not; WrongPassword when the key check fails. With expected a list
// kind, a block of another list kind is WrongKind (an untyped block of kind 1 is accepted).
TOpenResult OpenBlock(QByteArrayView sealed, const QString &password, QByteArray &plain,
                      TSealKind expected = TSealKind::Block);

// Whether data that does not start with the magic is a header of ours whose magic alone was
// damaged: with the magic put back, the key check passes under the password.
bool IsSealedWithDamagedMagic(QByteArrayView data, const QString &password);

} // namespace qv
