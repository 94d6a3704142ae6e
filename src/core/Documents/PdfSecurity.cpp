#include "core/Documents/PdfSecurity.h"

#include <QCryptographicHash>

#include <array>

namespace qv {

namespace {

const QByteArray kPadding =
    QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");

QByteArray Md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QByteArray PasswordInvalid()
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

bool TSMPDFStandardCryptFilter::CheckAuthentication(const QByteArray &, const QByteArray &)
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
    throw EPdfSecurityError(QStringLiteral(
        "CryptFilter algorithm for Standard encryption is not implemented in current version"));
}

QByteArray TSMPDFStandardCryptFilter::DecryptStream(int, const QByteArray &DocID, const QByteArray &Password,
                                                    const QByteArray &)
{
    CheckAuthentication(DocID, Password);
    throw EPdfSecurityError(QStringLiteral(
        "CryptFilter algorithm for Standard encryption is not implemented in current version"));
}

} // namespace qv
