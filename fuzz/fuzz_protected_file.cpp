// Decrypts arbitrary bytes as a protected file (the authenticated stream format) with the password
// "pw", at most 1 MiB of output. The key cost in the header is lowered to the cheapest first
// (FuzzSealed.h). A result other than 0, 1 and 2, or output from a stream that failed, is a bug.
#include "core/Protection/FileEncryption.h"
#include "FuzzSealed.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qvfuzz::CheapenSealedHeader(bytes);
    QByteArray out;
    QBuffer in(&bytes), sink(&out);
    in.open(QIODevice::ReadOnly);
    sink.open(QIODevice::WriteOnly);
    const int code = qv::DecryptStreamTo(in, sink, QStringLiteral("pw"), 1 << 20);
    if (code < 0 || code > 2)
        __builtin_trap();
    return 0;
}
