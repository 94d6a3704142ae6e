// Feeds arbitrary bytes to the mail handler as a ".eml" file, with the program's whole handler
// table behind it, so attachments and attached mails go on to their handlers. Every input must
// end in reports, never in a crash, and at most one failure for the mail itself.

#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/FileWalker.h"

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

    QBuffer buf;
    buf.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    buf.open(QIODevice::ReadOnly);
    int mailFailures = 0;
    const QString path = QStringLiteral("/fuzz/m.eml");
    qv::GetExtensionHandler(path)->CheckFile(
        QStringLiteral(".eml"), path, {}, &buf, items,
        [&](qv::TPrivacyScanStatus s, const QString &p, const qv::IPrivacyItemPtr &, bool &, int, const QString &) {
            if (s == qv::drFailed && p == path)
                ++mailFailures;
        });
    if (mailFailures > 1) {
        std::fprintf(stderr, "fuzz_mail: the mail failed %d times\n", mailFailures);
        std::abort();
    }
    return 0;
}
