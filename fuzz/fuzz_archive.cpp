// Feeds arbitrary bytes to the archive handler as a ZIP, 7z or RAR archive (the first byte picks
// the extension), the way an archive inside an archive arrives: as a stream. Members with the
// plain-text handler's extensions are scanned, and archives inside go round again. Whatever the
// input, the reports must keep their shape and the nesting depth must be back where it was.

#include "core/Formats/ArchiveHandler.h"
#include "core/Scan/Nesting.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/FileWalker.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

[[noreturn]] void Fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "fuzz_archive: %s %s\n", what, qPrintable(detail));
    std::abort();
}

struct Handlers {
    Handlers()
    {
        // A smaller decompression bound keeps every input quick; the logic is the same.
        qv::TArchiveLimits limits;
        limits.MaxInflatedBytes = 64 * 1024 * 1024;
        archives = qv::MakeArchiveHandler(limits);
        qv::RegisterExtensions({".zip", ".7z", ".rar"}, archives);
        qv::RegisterExtensions({".txt", ".log", ".ini"}, std::make_shared<qv::TPlainTextHandler>());
    }
    qv::TScopedHandlerTable table;
    qv::IExtensionHandlerPtr archives;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Handlers handlers;
    if (size < 1)
        return 0;
    static const char *const kExtensions[] = {".zip", ".7z", ".rar"};
    const QString extension = QString::fromLatin1(kExtensions[data[0] % 3]);
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);

    const QString path = QStringLiteral("/fuzz/outer.zip");
    const QString name = QStringLiteral("in") + extension;
    qv::TSearchItems items;
    qv::TPrivacySearchItem item;
    item.ItemType = qv::ptCustom;
    item.setText(QStringLiteral("AB"));
    items.append(item);

    int reports = 0;
    handlers.archives->CheckFile(
        extension, path, name, &stream, items,
        [&](qv::TPrivacyScanStatus status, const QString &location, const qv::IPrivacyItemPtr &found, bool &,
            int percent, const QString &) {
            ++reports;
            if (percent != 0)
                Fail("a handler reported a percentage");
            if (reports == 1 && (status != qv::drScanning || location != path))
                Fail("the first report is not the archive's", location);
            switch (status) {
            case qv::drScanning:
            case qv::drFailed:
                // The archive's own path, its listing failure, or a member's location.
                if (location != path && location != QStringLiteral("GetListOfFiles: ") + path &&
                    !location.startsWith(path + QLatin1Char('/')))
                    Fail("report outside the archive", location);
                break;
            case qv::drFound:
                if (!found || found->LocationReal() != path || !found->Location().startsWith(path + '/'))
                    Fail("finding not located in the archive", found ? found->Location() : QString());
                break;
            default:
                Fail("unexpected report kind");
            }
        });
    if (reports == 0)
        Fail("no report");
    qv::TNestingGuard probe;
    if (probe.depth() != 1)
        Fail("nesting depth left raised");
    return 0;
}
