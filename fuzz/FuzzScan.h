#pragma once
// Shared by the fuzz targets that feed bytes to a handler as a file of the scan: the program's
// whole handler table (so members and attachments go on to their handlers), one criterion, and
// the rule every such input must keep: it ends in reports, with at most one failure for the
// file itself.

#include "core/Formats/FormatHandlers.h"
#include "core/Scan/HandlerTable.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace qvfuzz {

// Scans bytes as the file at path (its extension picks the handler). Aborts, naming target,
// when the file itself failed more than once.
inline void ScanAsFile(const char *target, QByteArray bytes, const QString &path)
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
    QString extension;
    const auto handler = qv::GetExtensionHandler(path, &extension);
    if (!handler) {
        std::fprintf(stderr, "%s: no handler for %s\n", target, qPrintable(path));
        std::abort();
    }
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    int failures = 0;
    handler->CheckFile(
        extension, path, {}, &buf, items,
        [&](qv::TPrivacyScanStatus s, const QString &p, const qv::IPrivacyItemPtr &, bool &, int, const QString &) {
            failures += s == qv::drFailed && p == path;
        });
    if (failures > 1) {
        std::fprintf(stderr, "%s: %s failed %d times\n", target, qPrintable(path), failures);
        std::abort();
    }
}

} // namespace qvfuzz
