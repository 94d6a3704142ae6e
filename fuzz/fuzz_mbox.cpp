// Feeds arbitrary bytes to the mbox handler as a mail folder, with the program's whole handler
// table behind it (each message goes to the mail handler, attachments on to theirs), and to the
// splitter alone with a small message bound. Every input must end in reports, never in a crash:
// at most one failure for the folder itself, and every message the splitter gives at most the
// bound long.

#include "core/Common/Errors.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Formats/MboxSplitter.h"
#include "core/Scan/HandlerTable.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool registered = [] {
        qv::RegisterFormatHandlers();
        return true;
    }();
    (void)registered;
    static const qv::TSearchItems items = [] {
        qv::TPrivacySearchItem item;
        item.ItemType = qv::ptCreditCard;
        item.setText("1234");
        return qv::TSearchItems{item};
    }();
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

    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    int folderFailures = 0;
    const QString path = QStringLiteral("/fuzz/Inbox");
    qv::GetExtensionHandler(QStringLiteral("x.mbox"))
        ->CheckFile(QStringLiteral(".mbox"), path, {}, &buf, items,
                    [&](qv::TPrivacyScanStatus s, const QString &p, const qv::IPrivacyItemPtr &, bool &, int,
                        const QString &) {
                        if (s == qv::drFailed && p == path)
                            ++folderFailures;
                    });
    if (folderFailures > 1) {
        std::fprintf(stderr, "fuzz_mbox: the folder failed %d times\n", folderFailures);
        std::abort();
    }
    return 0;
}
