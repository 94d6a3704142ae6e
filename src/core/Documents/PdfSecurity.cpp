#include "core/Documents/PdfSecurity.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace qv {

namespace {

const QByteArray kPadding =
    QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");

QByteArray Md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

[[noreturn]] void PasswordInvalid()
{
    throw EPdfSecurityError(QStringLiteral("Password is not valid"));
}

} // namespace

QByteArray Rc4(const QByteArray &key, const QByteArray &data)
{
    std::array<uint8_t, 256> s;
    for (int i = 0; i < 256; ++i)
        s[size_t(i)] = uint8_t(i);
    if (key.isEmpty())
        return data;
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[size_t(i)] + uint8_t(key[i % key.size()])) & 0xFF;
        std::swap(s[size_t(i)], s[size_t(j)]);
    }
    QByteArray out(data.size(), Qt::Uninitialized);
    int i = 0, j = 0;
    for (qsizetype k = 0; k < data.size(); ++k) {
        i = (i + 1) & 0xFF;
        j = (j + s[size_t(i)]) & 0xFF;
        std::swap(s[size_t(i)], s[size_t(j)]);
        out[k] = char(uint8_t(data[k]) ^ s[size_t((s[size_t(i)] + s[size_t(j)]) & 0xFF)]);
    }
    return out;
}

QByteArray TSMPDFEncryption::DecryptStream(int, const QByteArray &DocID, const QByteArray &Password,
                                           const QByteArray &Value)
{
    if (!CheckAuthentication(DocID, Password))
        PasswordInvalid();
    return Value;
}

bool TSMPDFEncryption::CheckAuthentication(const QByteArray &, const QByteArray &)
{
    return true;
}

bool TSMPDFStandardAlgorithm12::CheckAuthentication(const QByteArray &DocID, const QByteArray &Password)
{
    if (Revision > 4)
        throw EPdfSecurityError(
            QStringLiteral("Unknown (or nonsupported) revision for Standard encryption (Algorithm 1)"));
    const int n = qBound(5, KeyLength / 8, 16);
    QByteArray input = (Password + kPadding).left(32);
    input += OwnerPasswordHash.left(32);
    const uint32_t p = uint32_t(Permissions);
    input += char(p & 0xFF);
    input += char((p >> 8) & 0xFF);
    input += char((p >> 16) & 0xFF);
    input += char((p >> 24) & 0xFF);
    input += DocID.left(16);
    if (Revision >= 4 && !EncryptMetadata)
        input += QByteArray(4, '\xFF');
    QByteArray digest = Md5(input);
    if (Revision > 2)
        for (int i = 0; i < 50; ++i)
            digest = Md5(digest.left(n));
    LastComputedKey = digest.left(n);
    if (Revision == 2)
        return Rc4(LastComputedKey, kPadding) == UserPasswordHash.left(32);
    if (Revision == 3 || Revision == 4) {
        QByteArray x = Rc4(LastComputedKey, Md5(kPadding + DocID.left(16)));
        for (int round = 1; round <= 19; ++round) {
            QByteArray k = LastComputedKey;
            for (auto &c : k)
                c = char(uint8_t(c) ^ round);
            x = Rc4(k, x);
        }
        return x == UserPasswordHash.left(16);
    }
    return false;
}

QByteArray TSMPDFStandardAlgorithm12::DecryptStream(int ContentID, const QByteArray &DocID,
                                                    const QByteArray &Password, const QByteArray &Value)
{
    // The key depends only on the document and the password: checked once per load.
    if (!m_checked) {
        if (!CheckAuthentication(DocID, Password))
            PasswordInvalid();
        m_checked = true;
    }
    QByteArray input = LastComputedKey;
    input += char(ContentID & 0xFF);
    input += char((ContentID >> 8) & 0xFF);
    input += char((ContentID >> 16) & 0xFF);
    input += QByteArray(2, '\0');
    const QByteArray key = Md5(input).left(qMin(LastComputedKey.size() + 5, 16));
    return Rc4(key, Value);
}

namespace {

// One AES-CBC pass without padding; encrypt or decrypt.
QByteArray AesCbc(const QByteArray &key, const QByteArray &iv, const QByteArray &data, bool encrypt)
{
    const EVP_CIPHER *cipher = key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx)
        throw EPdfSecurityError(QStringLiteral("AES is not available"));
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1)
        throw EPdfSecurityError(QStringLiteral("AES is not available"));
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    const qsizetype whole = data.size() - data.size() % 16;
    QByteArray out(whole + 16, Qt::Uninitialized);
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n,
                     reinterpret_cast<const unsigned char *>(data.constData()), int(whole));
    EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + n, &m);
    out.resize(n + m);
    return out;
}

QByteArray Sha(QCryptographicHash::Algorithm a, const QByteArray &data)
{
    return QCryptographicHash::hash(data, a);
}

// The hash of revision 6 (revision 5: one SHA-256) of a password with a salt.
QByteArray HashR6(int revision, const QByteArray &password, const QByteArray &salt)
{
    QByteArray k = Sha(QCryptographicHash::Sha256, password + salt);
    if (revision < 6)
        return k;
    for (int round = 0;; ++round) {
        const QByteArray k1 = (password + k).repeated(64);
        const QByteArray e = AesCbc(k.left(16), k.mid(16, 16), k1, true);
        int sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += uint8_t(e[i]);
        switch (sum % 3) {
        case 0:
            k = Sha(QCryptographicHash::Sha256, e);
            break;
        case 1:
            k = Sha(QCryptographicHash::Sha384, e);
            break;
        default:
            k = Sha(QCryptographicHash::Sha512, e);
            break;
        }
        if (round + 1 >= 64 && int(uint8_t(e.back())) <= round + 1 - 32)
            break;
    }
    return k.left(32);
}

} // namespace

QByteArray AesCbcDecrypt(const QByteArray &key, const QByteArray &data)
{
    if (data.size() < 32)
        return {};
    QByteArray out = AesCbc(key, data.left(16), data.mid(16), false);
    const int pad = out.isEmpty() ? 0 : uint8_t(out.back());
    if (pad >= 1 && pad <= 16 && pad <= out.size()) {
        bool sound = true;
        for (int i = 1; i <= pad; ++i)
            sound = sound && uint8_t(out[out.size() - i]) == pad;
        if (sound)
            out.chop(pad);
    }
    return out;
}

bool TSMPDFStandardCryptFilter::CheckAuthentication(const QByteArray &DocID, const QByteArray &Password)
{
    if (CF.Length % 8 != 0)
        throw EPdfSecurityError(
            QStringLiteral("Invalid key length (%1) for Standard encryption").arg(CF.Length));
    const QString cfm = CF.CFM.toLower();
    if (cfm != u"/none" && cfm != u"/v2" && cfm != u"/aesv2" && cfm != u"/aesv3")
        throw EPdfSecurityError(
            QStringLiteral("Invalid method used (%1) for Standard encryption").arg(CF.CFM));
    const QString event = CF.AuthEvent.toLower();
    if (event != u"/docopen" && event != u"/efopen")
        throw EPdfSecurityError(
            QStringLiteral("Invalid event (%1) to be to trigger the authorization for Standard encryption")
                .arg(CF.AuthEvent));
    if (Revision >= 5) {
        // Revisions 5 and 6: /U holds the hash, the validation salt and the key salt.
        if (UserPasswordHash.size() < 48 || UserEncryptedKey.size() < 32)
            return false;
        const QByteArray password = Password.left(127);
        if (HashR6(Revision, password, UserPasswordHash.mid(32, 8)) != UserPasswordHash.left(32))
            return false;
        const QByteArray key = HashR6(Revision, password, UserPasswordHash.mid(40, 8));
        LastComputedKey = AesCbc(key, QByteArray(16, '\0'), UserEncryptedKey.left(32), false);
        return LastComputedKey.size() == 32;
    }
    if (Revision < 2 || Revision > 4)
        throw EPdfSecurityError(
            QStringLiteral("Unknown (or nonsupported) revision for Standard encryption (Algorithm 1)"));
    // Revision 4: the key of the RC4 handler, 128 bits unless the filter says otherwise.
    TSMPDFStandardAlgorithm12 rc4;
    rc4.Revision = Revision;
    rc4.KeyLength = cfm == u"/v2" && CF.Length >= 40 ? CF.Length : 128;
    rc4.OwnerPasswordHash = OwnerPasswordHash;
    rc4.UserPasswordHash = UserPasswordHash;
    rc4.Permissions = Permissions;
    rc4.EncryptMetadata = EncryptMetadata;
    const bool ok = rc4.CheckAuthentication(DocID, Password);
    LastComputedKey = rc4.LastComputedKey;
    return ok;
}

QByteArray TSMPDFStandardCryptFilter::DecryptStream(int ContentID, const QByteArray &DocID,
                                                    const QByteArray &Password, const QByteArray &Value)
{
    if (!m_checked) {
        if (!CheckAuthentication(DocID, Password))
            PasswordInvalid();
        m_checked = true;
    }
    const QString cfm = CF.CFM.toLower();
    if (cfm == u"/none" || StmF.compare(u"/Identity", Qt::CaseInsensitive) == 0)
        return Value;
    if (cfm == u"/aesv3")
        return AesCbcDecrypt(LastComputedKey, Value);
    QByteArray input = LastComputedKey;
    input += char(ContentID & 0xFF);
    input += char((ContentID >> 8) & 0xFF);
    input += char((ContentID >> 16) & 0xFF);
    input += QByteArray(2, '\0');
    if (cfm == u"/aesv2")
        input += "sAlT";
    const QByteArray key = Md5(input).left(qMin(LastComputedKey.size() + 5, 16));
    return cfm == u"/aesv2" ? AesCbcDecrypt(key, Value) : Rc4(key, Value);
}

} // namespace qv
