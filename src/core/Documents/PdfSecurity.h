#pragma once
// The standard security handler of PDF documents: the file key from the user password, its
// check against /U, and the decryption of each object's streams and strings (RC4 for /V 1
// and 2). Documents under crypt filters (/V 4 and 5) are recognised and refused.

#include "core/Common/Errors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qv {

class EPdfSecurityError : public EDocumentError {
public:
    using EDocumentError::EDocumentError;
};

class TSMPDFEncryption {
public:
    virtual ~TSMPDFEncryption() = default;
    bool Enabled = false;
    // The value decrypted for the object numbered ContentID; raises "Password is not valid"
    // when the password does not open the document.
    virtual QByteArray DecryptStream(int ContentID, const QByteArray &DocID, const QByteArray &Password,
                                     const QByteArray &Value);
    virtual bool CheckAuthentication(const QByteArray &DocID, const QByteArray &Password);
};

class TSMPDFStandardEncryption : public TSMPDFEncryption {
public:
    int Algorithm = 0;
    int KeyLength = 40;
    int Revision = 0;
    QByteArray OwnerPasswordHash;
    QByteArray UserPasswordHash;
    int32_t Permissions = 0;
    bool EncryptMetadata = true;

    bool CanPrintDocument() const { return Permissions & (1 << 2); }
    bool CanModifyDocument() const { return Permissions & (1 << 3); }
    bool CanExtractContent() const { return Permissions & (1 << 4); }
    bool CanModifyAnnotations() const { return Permissions & (1 << 5); }
    bool CanFillInForm() const { return Permissions & (1 << 8); }
    bool CanFormFieldFill2() const { return Permissions & (1 << 9); }
    bool CanContentCopy2() const { return Permissions & (1 << 10); }
    bool CanContentAccessibility() const { return Permissions & (1 << 11); }
    bool CanPrintDocumentHighLevel() const { return Permissions & (1 << 12); }
};

// RC4 under an MD5-derived key, /V 1 and 2, revisions 2 to 4.
class TSMPDFStandardAlgorithm12 : public TSMPDFStandardEncryption {
public:
    QByteArray LastComputedKey;
    QByteArray DecryptStream(int ContentID, const QByteArray &DocID, const QByteArray &Password,
                             const QByteArray &Value) override;
    bool CheckAuthentication(const QByteArray &DocID, const QByteArray &Password) override;

private:
    bool m_checked = false;
};

struct TSMPDFCryptFilter {
    QString CFM;
    QString AuthEvent;
    int Length = 0;
};

// Crypt filters, /V 4 and 5: RC4 (/V2) and AES-128 (/AESV2) under the MD5-derived key of
// revision 4, AES-256 (/AESV3) under the SHA-2 key of revisions 5 and 6. Only the user
// password is tried.
class TSMPDFStandardCryptFilter : public TSMPDFStandardEncryption {
public:
    TSMPDFStandardCryptFilter() { CF.CFM = QStringLiteral("/none"); }
    TSMPDFCryptFilter CF;
    QString StmF, StrF, EFF;
    // /OE and /UE of revisions 5 and 6.
    QByteArray OwnerEncryptedKey, UserEncryptedKey;
    QByteArray LastComputedKey;
    QByteArray DecryptStream(int ContentID, const QByteArray &DocID, const QByteArray &Password,
                             const QByteArray &Value) override;
    bool CheckAuthentication(const QByteArray &DocID, const QByteArray &Password) override;

private:
    bool m_checked = false;
};

// AES-CBC decryption of data whose first 16 bytes are the initialisation vector; the PKCS#7
// padding is removed when it is sound. A key of 16 bytes selects AES-128, of 32 AES-256.
QByteArray AesCbcDecrypt(const QByteArray &key, const QByteArray &data);

// RC4 of data under key.
QByteArray Rc4(const QByteArray &key, const QByteArray &data);

} // namespace qv
