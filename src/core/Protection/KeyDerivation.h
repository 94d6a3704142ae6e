#pragma once
// Keys made from a password for the authenticated formats: Argon2id with a per-file salt, the
// cost stored beside the salt so that a file can always be opened with what it says, and a check
// value that tells a wrong password from a damaged file.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace qv {

inline constexpr int kKeyBytes = 32;
inline constexpr int kSaltBytes = 16;
inline constexpr int kKeyCheckBytes = 16;

// The cost of one key derivation. The defaults are libsodium's interactive limits: about a
// tenth of a second and 64 MiB.
struct TKdfParams {
    uint32_t opsLimit = 2;
    uint32_t memLimitKiB = 64 * 1024;

    bool operator==(const TKdfParams &) const = default;
};

// The cost new files are written with: the defaults, unless a TScopedKdfParams is alive (tests
// choose a cheaper one).
TKdfParams CurrentKdfParams();

class TScopedKdfParams {
public:
    explicit TScopedKdfParams(const TKdfParams &params);
    ~TScopedKdfParams();
    TScopedKdfParams(const TScopedKdfParams &) = delete;
    TScopedKdfParams &operator=(const TScopedKdfParams &) = delete;

private:
    TKdfParams m_before;
};

// A key that is wiped when it goes.
class TSecretKey {
public:
    TSecretKey();
    ~TSecretKey();
    TSecretKey(const TSecretKey &) = delete;
    TSecretKey &operator=(const TSecretKey &) = delete;
    unsigned char *data() { return m_key.data(); }
    const unsigned char *data() const { return m_key.data(); }

private:
    std::array<unsigned char, kKeyBytes> m_key{};
};

// Whether the cost is one a file may ask for: at least libsodium's minimum, at most 4 GiB of
// memory and 64 passes (a damaged or hostile file must not make us spend hours).
bool IsAcceptableKdf(const TKdfParams &params);

// Derives the key of a password (as UTF-8) and a salt. False when the memory cannot be had or
// the cost is not acceptable.
bool DeriveFileKey(const QString &password, QByteArrayView salt, const TKdfParams &params, TSecretKey &key);

// A value that only the right key gives for this header: a keyed hash of the header bytes.
QByteArray KeyCheckValue(const TSecretKey &key, QByteArrayView header);

// Fresh random bytes from the system's cryptographic source.
QByteArray RandomBytes(int count);

// Constant-time comparison of two byte strings of equal length; false when the lengths differ.
bool SameBytes(QByteArrayView a, QByteArrayView b);

} // namespace qv
