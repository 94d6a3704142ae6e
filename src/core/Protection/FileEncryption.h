#pragma once
// The encryption of whole files: a vault document F is kept as F + ".protected" in the
// authenticated stream format (SealedFormat.h), encrypted and decrypted in constant memory.
// Every output is written beside its place and renamed into it only when complete and flushed,
// so no partial ".protected" or plain file ever appears, and none is ever written over.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace qv {

// Encrypts the regular file F into F + ".protected" (mode 0600); F stays in place. False when F
// cannot be read, F + ".protected" exists already, or the output cannot be written.
bool EncryptFile(const QString &F, const QString &Password);

// Decrypts F + ".protected" into F (mode 0600); F + ".protected" stays in place. 0: done; 1: the
// file is damaged, truncated or cannot be read or written (F existing already included); 2: the
// password does not open it.
// error, when given, says why on 1 and 2.
int DecryptFile(const QString &F, const QString &Password, QString *error = nullptr);

// The plain text of a file in the stream format, at most maxBytes: 0 with the text in out,
// 1 on failure, 2 for a wrong password.
int LoadEncryptedFile(const QString &B, const QString &Password, QByteArray &out,
                      qint64 maxBytes = 64 * 1024 * 1024);

// The stream format between two streams in memory or on disk, for the functions above and
// their tests: encryption writes the header and every chunk; decryption checks each chunk and
// that the last one is marked final and ends the input.
bool EncryptStreamTo(QIODevice &in, QIODevice &out, const QString &Password, QString *error = nullptr);
int DecryptStreamTo(QIODevice &in, QIODevice &out, const QString &Password, qint64 maxBytes, QString *error = nullptr);

} // namespace qv
