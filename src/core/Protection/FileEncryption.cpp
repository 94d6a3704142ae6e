/*
 * Encrypts and decrypts files as a header followed by chunks that are authenticated one by one, so
 * a file is worked through without being held whole. EncryptStreamTo and DecryptStreamTo do the
 * work on open devices. The file functions open the input, put a TPendingFile behind a
 * TPendingDevice as output, and commit it only after the stream routine has succeeded.
 * LoadEncryptedFile decrypts into memory instead, and empties its result on failure.
 */
#include "core/Protection/FileEncryption.h"

#include "core/Protection/SealedFormat.h"
#include "core/Protection/SecretFile.h"
#include "platform/FileNames.h"
#include "platform/SafeOpen.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <sodium.h>

#include <limits>
#include <memory>

namespace qv {

namespace {

// A sealed chunk is longer than its plain text by a fixed overhead of 17 bytes. With kChunkBytes +
// 10 plain bytes, the stream is one chunk of kCipherChunk bytes, then a final one of 27. Reader
// and writer must cut at the same places.
constexpr qsizetype kCipherChunk = kChunkBytes + crypto_secretstream_xchacha20poly1305_ABYTES;

// Reads up to n bytes, going on after short reads; the count read, or -1 on an error.
qint64 ReadFully(QIODevice &in, char *buffer, qint64 n)
{
    // A count below n means the input has ended, which both stream routines rely on to find the
    // last chunk; one short read must therefore not pass for the end.
    qint64 done = 0;
    while (done < n) {
        const qint64 got = in.read(buffer + done, n - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// A QIODevice over a pending file, so that both directions share one stream routine.
class TPendingDevice : public QIODevice {
public:
    // The device opens itself, since QIODevice refuses writes while closed. It keeps only a
    // reference, so the pending file must outlive it.
    explicit TPendingDevice(TPendingFile &file) : m_file(file) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        return m_file.Write(QByteArrayView(data, len)) ? len : -1;
    }

private:
    TPendingFile &m_file;
};

} // namespace

// Both devices must be open already. On false, out may hold the header and some chunks, which the
// caller has to discard.
bool EncryptStreamTo(QIODevice &in, QIODevice &out, const QString &Password, QString *error)
{
    TSealHeader header;
    TSecretKey key;
    if (Password.isEmpty() || !NewSealHeader(TSealKind::Stream, Password, header, key)) {
        if (error)
            *error = QStringLiteral("The key cannot be made");
        return false;
    }
    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_push(&state, reinterpret_cast<unsigned char *>(header.nonce.data()),
                                                    key.data());
    // The stream's own header takes the nonce's place, and the check value covers it.
    header.keyCheck = KeyCheckValue(key, header.CheckedPart());
    const QByteArray head = header.Bytes();
    if (out.write(head) != head.size()) {
        if (error)
            *error = QStringLiteral("Cannot write");
        return false;
    }
    QByteArray plain(kChunkBytes, '\0'), cipher(kCipherChunk, '\0');
    // One chunk is read ahead, so that the last one is known when it is sealed.
    qint64 have = ReadFully(in, plain.data(), kChunkBytes);
    bool ok = have >= 0;
    while (ok) {
        QByteArray next(kChunkBytes, '\0');
        // A chunk that is not full was already the end, so nothing more is read. An input of
        // exactly two full chunks finds 0 bytes after the second and marks that full one final. An
        // empty input still gives one final chunk, of no plain bytes, so its end is authenticated
        // too.
        const qint64 nextHave = have == kChunkBytes ? ReadFully(in, next.data(), kChunkBytes) : 0;
        if (nextHave < 0) {
            ok = false;
            break;
        }
        const bool last = nextHave == 0;
        unsigned long long written = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &state, reinterpret_cast<unsigned char *>(cipher.data()), &written,
            reinterpret_cast<const unsigned char *>(plain.constData()), size_t(have), nullptr, 0,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
        if (out.write(cipher.constData(), qint64(written)) != qint64(written)) {
            ok = false;
            break;
        }
        if (last)
            break;
        plain.swap(next);
        have = nextHave;
    }
    sodium_memzero(plain.data(), size_t(plain.size()));
    sodium_memzero(&state, sizeof state);
    if (!ok && error)
        *error = QStringLiteral("Cannot read or write the file");
    return ok;
}

// Chunks reach out as soon as each is verified, before the end of the stream is known to be there.
// Any code other than 0 therefore means that what out holds is incomplete and must be dropped.
int DecryptStreamTo(QIODevice &in, QIODevice &out, const QString &Password, qint64 maxBytes, QString *error)
{
    auto fail = [&](const QString &why, int code = 1) {
        if (error)
            *error = why;
        return code;
    };
    QByteArray head(kSealHeaderBytes, '\0');
    if (ReadFully(in, head.data(), kSealHeaderBytes) != kSealHeaderBytes)
        return fail(QStringLiteral("Not an encrypted file of ours"));
    const std::optional<TSealHeader> header = TSealHeader::Parse(head);
    if (!header || header->kind != TSealKind::Stream)
        return fail(QStringLiteral("Not an encrypted file of ours"));
    TSecretKey key;
    const TOpenResult keyed = KeyForHeader(*header, Password, key);
    if (keyed == TOpenResult::WrongPassword)
        return fail(QStringLiteral("The password does not open the file"), 2);
    if (keyed != TOpenResult::Opened)
        return fail(QStringLiteral("The file asks for a key we do not make"));
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &state, reinterpret_cast<const unsigned char *>(header->nonce.constData()), key.data()) != 0)
        return fail(QStringLiteral("The file is damaged"));
    QByteArray cipher(kCipherChunk, '\0'), plain(kChunkBytes, '\0');
    qint64 total = 0;
    int result = 1;
    for (;;) {
        const qint64 got = ReadFully(in, cipher.data(), kCipherChunk);
        // This catches a file cut exactly between two chunks, where the next read gives 0 bytes. A
        // read error, -1, ends here as well.
        if (got < qint64(crypto_secretstream_xchacha20poly1305_ABYTES)) {
            result = fail(QStringLiteral("The file is cut short"));
            break;
        }
        unsigned long long written = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, reinterpret_cast<unsigned char *>(plain.data()),
                                                       &written, &tag,
                                                       reinterpret_cast<const unsigned char *>(cipher.constData()),
                                                       size_t(got), nullptr, 0) != 0) {
            result = fail(QStringLiteral("The file is damaged"));
            break;
        }
        total += qint64(written);
        // Tested before the write, so out never receives more than maxBytes.
        if (total > maxBytes) {
            result = fail(QStringLiteral("The file is larger than %1 bytes").arg(maxBytes));
            break;
        }
        if (out.write(plain.constData(), qint64(written)) != qint64(written)) {
            result = fail(QStringLiteral("Cannot write the plain file"));
            break;
        }
        const bool final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        if (final) {
            char extra;
            // The final tag says nothing about bytes appended after it, so the input must end
            // here.
            result = ReadFully(in, &extra, 1) == 0 ? 0 : fail(QStringLiteral("The file has bytes after its end"));
            break;
        }
        if (got < kCipherChunk) { // a short chunk that is not the last: the end was cut off
            result = fail(QStringLiteral("The file is cut short"));
            break;
        }
    }
    // Every exit from the loop is a break, not a return, so that the last plain chunk and the key
    // in the state are wiped.
    sodium_memzero(plain.data(), size_t(plain.size()));
    sodium_memzero(&state, sizeof state);
    return result;
}

bool EncryptFile(const QString &F, const QString &Password)
{
    const QString target = F + QStringLiteral(".protected");
    QString error;
    std::unique_ptr<QFile> in = OpenRegularFileForReading(F, &error);
    // Testing for the target here refuses early, before the costly key derivation.
    if (!in || QFileInfo::exists(target))
        return false;
    TPendingFile pending(target);
    if (!pending.IsOpen())
        return false;
    TPendingDevice out(pending);
    return EncryptStreamTo(*in, out, Password) && pending.Commit(false);
}

int DecryptFile(const QString &F, const QString &Password, QString *error)
{
    QString why;
    // Reports whatever why holds at the call, so it must be set first.
    auto fail = [&](int code) {
        if (error)
            *error = why;
        return code;
    };
    std::unique_ptr<QFile> in = OpenRegularFileForReading(F + QStringLiteral(".protected"), &why);
    if (!in)
        return fail(1);
    if (QFileInfo::exists(F)) {
        why = QStringLiteral("%1 exists, and is never written over").arg(F);
        return fail(1);
    }
    TPendingFile pending(F);
    if (!pending.IsOpen()) {
        why = pending.Error();
        return fail(1);
    }
    TPendingDevice out(pending);
    // No size limit is needed, as the output goes to disk chunk by chunk.
    const int code = DecryptStreamTo(*in, out, Password, std::numeric_limits<qint64>::max(), &why);
    if (code != 0) {
        // Both values go in with one call, so a %1 or %2 within the path is not taken for a
        // placeholder.
        why = QStringLiteral("%1.protected: %2").arg(F, why);
        return fail(code);
    }
    if (!pending.Commit(false)) {
        why = pending.Error();
        return fail(1);
    }
    return 0;
}

int LoadEncryptedFile(const QString &B, const QString &Password, QByteArray &out, qint64 maxBytes)
{
    out.clear();
    QString error;
    std::unique_ptr<QFile> in = OpenRegularFileForReading(B, &error);
    if (!in)
        return 1;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    const int code = DecryptStreamTo(*in, buffer, Password, maxBytes);
    buffer.close();
    if (code != 0) {
        // A failure in a later chunk leaves the earlier ones in out as plain text; they are wiped
        // before the array is emptied.
        sodium_memzero(out.data(), size_t(out.size()));
        out.clear();
    }
    return code;
}

} // namespace qv
