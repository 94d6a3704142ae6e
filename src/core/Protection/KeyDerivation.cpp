/*
 * Turns a password and a salt into a key with Argon2id, and supplies the keyed hash, random bytes
 * and comparison used around it. The cost for new data is state of the calling thread, swapped and
 * put back by a scoped object; derivation takes its cost as an argument instead, so stored data
 * can be opened with the cost it names.
 */
#include "core/Protection/KeyDerivation.h"

#include <sodium.h>

namespace qv {

namespace {

// The cost a thread writes new files with; a TScopedKdfParams changes it for its lifetime.
thread_local TKdfParams t_params;

bool SodiumReady()
{
    // Runs sodium_init once per process, even when threads race here. It returns 1 when the
    // library is already set up, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

TKdfParams CurrentKdfParams()
{
    return t_params;
}

TScopedKdfParams::TScopedKdfParams(const TKdfParams &params) : m_before(t_params)
{
    t_params = params;
}

TScopedKdfParams::~TScopedKdfParams()
{
    // Scopes may nest if they end in reverse order, on the thread that began them.
    t_params = m_before;
}

TSecretKey::TSecretKey()
{
    SodiumReady();
}

TSecretKey::~TSecretKey()
{
    sodium_memzero(m_key.data(), m_key.size());
}

bool IsAcceptableKdf(const TKdfParams &params)
{
    // The product is taken in 64 bits: 4194304 KiB times 1024 is 2^32, which would wrap to 0 in 32
    // bits.
    return params.opsLimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN && params.opsLimit <= 64 &&
           uint64_t(params.memLimitKiB) * 1024 >= crypto_pwhash_argon2id_MEMLIMIT_MIN &&
           params.memLimitKiB <= 4u * 1024 * 1024;
}

bool DeriveFileKey(const QString &password, QByteArrayView salt, const TKdfParams &params, TSecretKey &key)
{
    if (!SodiumReady() || salt.size() != kSaltBytes || !IsAcceptableKdf(params))
        return false;
    QByteArray utf8 = password.toUtf8();
    const int status = crypto_pwhash(key.data(), kKeyBytes, utf8.constData(), size_t(utf8.size()),
                                     reinterpret_cast<const unsigned char *>(salt.data()), params.opsLimit,
                                     size_t(params.memLimitKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13);
    // Wiped before the status is looked at, so a failed derivation leaves no copy here either.
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return status == 0;
}

QByteArray KeyCheckValue(const TSecretKey &key, QByteArrayView header)
{
    QByteArray out(kKeyCheckBytes, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(header.data()), size_t(header.size()), key.data(),
                       kKeyBytes);
    return out;
}

QByteArray RandomBytes(int count)
{
    SodiumReady();
    QByteArray out(count, '\0');
    randombytes_buf(out.data(), size_t(count));
    return out;
}

bool SameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() &&
           (a.isEmpty() || sodium_memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

} // namespace qv
