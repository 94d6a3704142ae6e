// Feeds arbitrary bytes to the mbox handler as a mail folder, with the program's whole handler
// table behind it (each message goes to the mail handler, attachments on to theirs), and to the
// splitter alone with a small message bound. Every input must end in reports, never in a crash:
// at most one failure for the folder itself, and every message the splitter gives at most the
// bound long.

#include "FuzzScan.h"

#include "core/Common/Errors.h"
#include "core/Formats/MboxSplitter.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    {
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        constexpr qint64 kBound = 64;
        qv::TMboxSplitter splitter(buf, kBound);
        qv::TMboxMessage message;
        try {
            while (splitter.Next(message)) {
                if (message.Bytes.size() > kBound) {
                    std::fprintf(stderr, "fuzz_mbox: a message of %lld bytes beyond the bound\n",
                                 static_cast<long long>(message.Bytes.size()));
                    std::abort();
                }
            }
        } catch (const qv::EDocumentError &) {
        }
    }

    qvfuzz::ScanAsFile("fuzz_mbox", bytes, QStringLiteral("/fuzz/Inbox.mbox"));
    return 0;
}
