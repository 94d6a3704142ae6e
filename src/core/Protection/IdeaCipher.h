#pragma once
// The cipher of the password and note files of earlier versions: IDEA with a key made from the
// master password, applied block by block to a stream (electronic codebook; a tail shorter than a
// block is stored as it is). Read for those files; new files use the authenticated format.

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

class QIODevice;

namespace qv {

// Eight 16-bit key words, K0 first (K0 is the most significant part of the 128-bit key).
using TIdeaKey = std::array<uint16_t, 8>;

// The key of a password: the password repeated up to a multiple of 32 code units, and every
// eighth and ninth pair of code units of it folded into two 32-bit words. Part of the file
// format. The password must not be empty.
TIdeaKey DeriveKey(QStringView password);

class TIdeaCipher {
public:
    explicit TIdeaCipher(const TIdeaKey &key);
    ~TIdeaCipher();
    TIdeaCipher(const TIdeaCipher &) = delete;
    TIdeaCipher &operator=(const TIdeaCipher &) = delete;

    // One block as four 16-bit words, as the cipher is published.
    std::array<uint16_t, 4> EncryptWords(std::array<uint16_t, 4> x) const;
    std::array<uint16_t, 4> DecryptWords(std::array<uint16_t, 4> x) const;
    // One block of 8 bytes in the files' order: each word low byte first.
    void EncryptBlock(unsigned char block[8]) const;
    void DecryptBlock(unsigned char block[8]) const;

private:
    std::array<uint16_t, 52> m_encrypt{};
    std::array<uint16_t, 52> m_decrypt{};
};

// Read Count bytes from Source at its position and write them, enciphered (or deciphered) block
// by block, to Dest; the last 1 to 7 bytes are copied as they are. False when a stream fails.
bool EncryptStream(QIODevice &Dest, QIODevice &Source, const QString &Password, qint64 Count);
bool DecryptStream(QIODevice &Dest, QIODevice &Source, const QString &Password, qint64 Count);

} // namespace qv
