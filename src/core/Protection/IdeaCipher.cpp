/*
 * Implements the IDEA block cipher and applies it to streams. A password becomes a 128-bit key,
 * the key is expanded into 52 subkeys for each direction, and one round function serves both,
 * since decryption differs only in its subkeys. The stream functions build one cipher per call and
 * run every whole 8-byte block through it on its own, in place. Nothing in the output tells
 * whether the password was right, so a caller has to recognise the plain text itself.
 */
#include "core/Protection/IdeaCipher.h"

#include <QIODevice>

#include <sodium.h>

namespace qv {

namespace {

uint16_t Mul(uint16_t a, uint16_t b)
{
    // Multiplication modulo 65537, where 0 stands for 65536.
    const uint32_t x = a == 0 ? 65536u : a;
    const uint32_t y = b == 0 ? 65536u : b;
    // 65536 * 65536 is 2^32 and would overflow 32 bits, hence the 64-bit product. Modulo 65537 it
    // gives 1, so Mul(0, 0) is 1.
    const uint64_t p = uint64_t(x) * y % 65537u;
    return uint16_t(p == 65536u ? 0 : p);
}

uint16_t MulInverse(uint16_t a)
{
    // 0 (65536) and 1 are their own inverses; otherwise by the extended Euclidean algorithm.
    if (a <= 1)
        return a;
    // Each step keeps t1 * a equal to r1 modulo 65537. As 65537 is prime, r0 ends at 1 and t0 is
    // the inverse. For a = 2, t0 ends at -32768, corrected to 32769, and 2 * 32769 = 65538 leaves
    // 1.
    int64_t t0 = 0, t1 = 1, r0 = 65537, r1 = a;
    while (r1 != 0) {
        const int64_t q = r0 / r1;
        const int64_t r = r0 - q * r1;
        r0 = r1;
        r1 = r;
        const int64_t t = t0 - q * t1;
        t0 = t1;
        t1 = t;
    }
    if (t0 < 0)
        t0 += 65537;
    return uint16_t(t0);
}

uint16_t Neg(uint16_t a)
{
    // For a = 0 the difference is 0x10000, which the cast cuts back to 0.
    return uint16_t(0x10000u - a);
}

std::array<uint16_t, 4> Crypt(std::array<uint16_t, 4> x, const std::array<uint16_t, 52> &z)
{
    uint16_t x1 = x[0], x2 = x[1], x3 = x[2], x4 = x[3];
    const uint16_t *k = z.data();
    // Eight rounds use six subkeys each, which leaves k at z[48] for the four of the output
    // transformation.
    for (int round = 0; round < 8; ++round, k += 6) {
        x1 = Mul(x1, k[0]);
        x2 = uint16_t(x2 + k[1]);
        x3 = uint16_t(x3 + k[2]);
        x4 = Mul(x4, k[3]);
        // x1 ^ x3 and x2 ^ x4 survive the round, because the same b goes into x1 and x3 and the
        // same a into x2 and x4. Decryption can therefore compute the same a and b again and
        // cancel them.
        uint16_t a = Mul(uint16_t(x1 ^ x3), k[4]);
        uint16_t b = Mul(uint16_t(uint16_t(x2 ^ x4) + a), k[5]);
        a = uint16_t(a + b);
        x1 ^= b;
        x4 ^= a;
        const uint16_t t = uint16_t(x2 ^ a);
        x2 = uint16_t(x3 ^ b);
        x3 = t;
    }
    // The last round's swap is undone by the output transformation.
    return {Mul(x1, k[0]), uint16_t(x3 + k[1]), uint16_t(x2 + k[2]), Mul(x4, k[3])};
}

std::array<uint16_t, 4> ReadWords(const unsigned char b[8])
{
    // Words are low byte first whatever the processor: the bytes 34 12 are read as 0x1234.
    // WriteWords must keep the same order.
    return {uint16_t(b[0] | (b[1] << 8)), uint16_t(b[2] | (b[3] << 8)), uint16_t(b[4] | (b[5] << 8)),
            uint16_t(b[6] | (b[7] << 8))};
}

void WriteWords(const std::array<uint16_t, 4> &w, unsigned char b[8])
{
    for (int i = 0; i < 4; ++i) {
        b[2 * i] = uint8_t(w[i] & 0xFF);
        b[2 * i + 1] = uint8_t(w[i] >> 8);
    }
}

uint32_t RotateLeft(uint32_t v, unsigned n)
{
    n &= 31;
    // A shift by 32 would be undefined, so a count of 0 is handled apart.
    return n == 0 ? v : (v << n) | (v >> (32 - n));
}

template <bool Encrypting>
bool CryptStream(QIODevice &Dest, QIODevice &Source, const QString &Password, qint64 Count)
{
    // A Count of 0 is valid and succeeds without reading anything.
    if (Password.isEmpty() || Count < 0)
        return false;
    const TIdeaCipher cipher(DeriveKey(Password));
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray buffer;
    qint64 left = Count;
    while (left > 0) {
        const qint64 want = qMin(left, kChunk);
        buffer.resize(want);
        // A source that holds fewer than Count bytes makes the call fail, possibly after earlier
        // chunks were written to Dest.
        if (Source.read(buffer.data(), want) != want)
            return false;
        // Chunks are whole blocks; only the last one can end in a tail of 1 to 7 bytes.
        const qint64 blocks = want / 8;
        auto *p = reinterpret_cast<unsigned char *>(buffer.data());
        // The length never changes: with Count 20, two blocks are processed and the last 4 bytes
        // are written as they were read.
        for (qint64 i = 0; i < blocks; ++i) {
            if constexpr (Encrypting)
                cipher.EncryptBlock(p + 8 * i);
            else
                cipher.DecryptBlock(p + 8 * i);
        }
        if (Dest.write(buffer.constData(), want) != want)
            return false;
        left -= want;
    }
    sodium_memzero(buffer.data(), size_t(buffer.size()));
    return true;
}

} // namespace

TIdeaKey DeriveKey(QStringView password)
{
    QString s = password.toString();
    // Repeats the password until its length is a multiple of 32: "abc" becomes "abcabc…" with 32
    // characters. The empty check keeps s[0] from being read when there is none.
    for (qsizetype i = 0; !s.isEmpty() && s.size() % 32 != 0; ++i)
        s.append(s[i]);
    const qsizetype L = s.size();
    uint32_t A = 0, B = 0;
    for (qsizetype k = 0; 4 * k + 1 < L; ++k) {
        // Joins two UTF-16 units, the first in the low half: "ab" gives 0x00620061. Existing files
        // open only with the key this produces, so the arithmetic must not change.
        const uint32_t c = uint32_t(s[4 * k].unicode()) | (uint32_t(s[4 * k + 1].unicode()) << 16);
        if (k % 8 == 0)
            A = RotateLeft(A, c % 32) ^ c;
        else if (k % 8 == 1)
            B = RotateLeft(B, c % 32) ^ c;
    }
    return {uint16_t(A & 0xFFFF), uint16_t(A >> 16), 0, 0, uint16_t(B & 0xFFFF), uint16_t(B >> 16), 0, 0};
}

TIdeaCipher::TIdeaCipher(const TIdeaKey &key)
{
    // Encryption subkeys: the key's eight words, then the 128-bit key rotated left by 25 bits
    // for each following eight.
    std::array<uint16_t, 8> k = key;
    for (int i = 0; i < 52; ++i) {
        if (i > 0 && i % 8 == 0) {
            std::array<uint16_t, 8> r;
            // 25 bits are one word and nine bits, so word j takes the low 7 bits of word j + 1 and
            // the high 9 bits of word j + 2. The result goes to a separate array because the old
            // words are still needed.
            for (int j = 0; j < 8; ++j)
                r[j] = uint16_t((k[(j + 1) % 8] << 9) | (k[(j + 2) % 8] >> 7));
            k = r;
        }
        m_encrypt[i] = k[i % 8];
    }
    // Decryption subkeys: the inverses in reverse order, the middle additive pair swapped in the
    // inner rounds.
    const auto &z = m_encrypt;
    for (int r = 0; r <= 8; ++r) {
        // Round 0 takes its first four keys from z[48] to z[51]; round 1 starts at 42 and takes
        // z[44] before z[43].
        const int from = 48 - 6 * r; // the encryption round whose keys undo round r of decryption
        const bool outer = r == 0 || r == 8;
        m_decrypt[6 * r] = MulInverse(z[from]);
        m_decrypt[6 * r + 1] = Neg(z[from + (outer ? 1 : 2)]);
        m_decrypt[6 * r + 2] = Neg(z[from + (outer ? 2 : 1)]);
        m_decrypt[6 * r + 3] = MulInverse(z[from + 3]);
        // The last pass has only four keys; going on would read before z[0] and write past index
        // 51. These two keys are copied unchanged, since the XOR mixing they drive undoes itself.
        if (r < 8) {
            m_decrypt[6 * r + 4] = z[from - 2];
            m_decrypt[6 * r + 5] = z[from - 1];
        }
    }
}

TIdeaCipher::~TIdeaCipher()
{
    // The first eight encryption subkeys are the key itself, so the tables are wiped like a key.
    sodium_memzero(m_encrypt.data(), sizeof m_encrypt);
    sodium_memzero(m_decrypt.data(), sizeof m_decrypt);
}

std::array<uint16_t, 4> TIdeaCipher::EncryptWords(std::array<uint16_t, 4> x) const
{
    return Crypt(x, m_encrypt);
}

std::array<uint16_t, 4> TIdeaCipher::DecryptWords(std::array<uint16_t, 4> x) const
{
    return Crypt(x, m_decrypt);
}

void TIdeaCipher::EncryptBlock(unsigned char block[8]) const
{
    // ReadWords returns a copy, so the result can go back into the same block.
    WriteWords(EncryptWords(ReadWords(block)), block);
}

void TIdeaCipher::DecryptBlock(unsigned char block[8]) const
{
    WriteWords(DecryptWords(ReadWords(block)), block);
}

// The destination comes first here, unlike in EncryptStreamTo.
bool EncryptStream(QIODevice &Dest, QIODevice &Source, const QString &Password, qint64 Count)
{
    return CryptStream<true>(Dest, Source, Password, Count);
}

// True means only that Count bytes were read and written; a wrong password also gives true, with
// noise in Dest.
bool DecryptStream(QIODevice &Dest, QIODevice &Source, const QString &Password, qint64 Count)
{
    return CryptStream<false>(Dest, Source, Password, Count);
}

} // namespace qv
