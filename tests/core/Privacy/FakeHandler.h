#pragma once
// A format handler for driver tests: reads the whole file as UTF-8 and reports every
// case-insensitive occurrence of each criterion's text, the way a real handler reports through
// the callback (drScanning first, drFailed when the file cannot be opened).

#include "core/Scan/ScanTypes.h"

#include <QFile>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <functional>
#include <stdexcept>

namespace qvtest {

inline qv::IPrivacyItemPtr MakeFinding(const QString &location, const QString &value,
                                       qv::TPrivacySearchItemType type = qv::ptCustom,
                                       const QString &archiveName = QString())
{
    qv::TPrivacyItemParams p;
    p.Location = location;
    p.ArchiveName = archiveName;
    p.ItemType = type;
    p.Value = value;
    p.AllowOpen = p.AllowVault = p.AllowShred = true;
    return std::make_shared<qv::TTextBasedPrivacyItem>(p);
}

inline QString CriterionText(const qv::TPrivacySearchItem &item)
{
    qsizetype n = 0;
    while (n < qsizetype(item.Text.size()) && item.Text[size_t(n)] != 0)
        ++n;
    return QString::fromUtf16(item.Text.data(), n);
}

inline qv::TPrivacySearchItem Criterion(const QString &text, qv::TPrivacySearchItemType type = qv::ptCustom)
{
    qv::TPrivacySearchItem item;
    item.ItemType = type;
    for (qsizetype i = 0; i < text.size() && i < qsizetype(item.Text.size()); ++i)
        item.Text[size_t(i)] = text[i].unicode();
    item.Enabled = true;
    return item;
}

class FakeHandler : public qv::IExtensionHandler {
public:
    bool AllowVault() override { return true; }
    bool AllowShred() override { return true; }
    bool AllowOpen() override { return true; }
    bool IsContainer() const override { return container; }
    void Finalize() override
    {
        ++finalized;
        if (throwOnFinalize)
            throw std::runtime_error("finalize failed");
    }
    void CheckFile(const QString &extension, const QString &path, const QString &archiveName, QIODevice *,
                   const qv::TSearchItems &items, const qv::TPrivacyScanCallback &callback) override
    {
        {
            QMutexLocker lock(&mutex);
            checked.append(path);
            extensions.append(extension);
        }
        if (throwOnCheck)
            throw std::runtime_error("handler exploded");
        bool cancel = false;
        callback(qv::drScanning, path, nullptr, cancel, 0, QString());
        ++callbacksReturned;
        if (cancel)
            return;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            callback(qv::drFailed, path, nullptr, cancel, 0, QStringLiteral("cannot open"));
            ++callbacksReturned;
            return;
        }
        const QString text = QString::fromUtf8(f.readAll());
        // Like the matcher: the cancel answer is not looked at, the text is scanned to its end.
        for (const qv::TPrivacySearchItem &item : items) {
            const QString crit = CriterionText(item);
            for (qsizetype p = text.indexOf(crit, 0, Qt::CaseInsensitive); p >= 0;
                 p = text.indexOf(crit, p + 1, Qt::CaseInsensitive)) {
                callback(qv::drFound, path, MakeFinding(path, crit, item.ItemType, archiveName), cancel, 0, QString());
                ++callbacksReturned;
            }
        }
    }

    QMutex mutex;
    QStringList checked;
    QStringList extensions;
    std::atomic<int> finalized{0};
    std::atomic<int> callbacksReturned{0};
    bool container = false; // answers like an archive handler: files of any size are queued
    bool throwOnCheck = false;
    bool throwOnFinalize = false;
};

} // namespace qvtest
