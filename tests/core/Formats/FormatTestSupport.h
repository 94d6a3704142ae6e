#pragma once
// What the tests of the format handlers share: a recorder of the reports one handler makes,
// a card-number criterion, and running a handler over bytes.

#include "core/Formats/TextHandler.h"

#include <QBuffer>

#include <vector>

namespace qvtest {

struct HandlerReport {
    qv::TPrivacyScanStatus status;
    QString path;
    qv::IPrivacyItemPtr item;
};

class HandlerRecorder {
public:
    qv::TPrivacyScanCallback callback()
    {
        return
            [this](qv::TPrivacyScanStatus s, const QString &p, const qv::IPrivacyItemPtr &item, bool &, int, const QString &) {
                reports.push_back({s, p, item});
            };
    }
    std::vector<qv::TPrivacyScanStatus> statuses() const
    {
        std::vector<qv::TPrivacyScanStatus> out;
        for (const HandlerReport &r : reports)
            out.push_back(r.status);
        return out;
    }
    // "scanning:LOCATION", "found:LOCATION", "failed:LOCATION" in report order.
    QStringList summary() const
    {
        QStringList out;
        for (const HandlerReport &r : reports) {
            switch (r.status) {
            case qv::drScanning:
                out << "scanning:" + r.path;
                break;
            case qv::drFound:
                out << "found:" + r.item->Location();
                break;
            case qv::drFailed:
                out << "failed:" + r.path;
                break;
            default:
                out << QString("other:%1").arg(int(r.status));
            }
        }
        return out;
    }
    std::vector<HandlerReport> reports;
};

inline qv::TSearchItems CardEndingIn(const QString &last4)
{
    qv::TPrivacySearchItem item;
    item.ItemType = qv::ptCreditCard;
    item.setText(last4);
    return {item};
}

// The lines a text handler would scan for content given as bytes.
inline QStringList ExtractFromBytes(qv::TTextBasedFormatHandler &h, const QString &ext,
                                    const QByteArray &bytes, const QString &path = "/in/memory")
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    return h.ExtractLines(ext, path, &buf);
}

// Runs a handler over content given as bytes, as an attachment or member would be handed on.
inline void CheckBytes(qv::IExtensionHandler &h, const QString &ext, const QString &path,
                       const QByteArray &bytes, const qv::TSearchItems &items, HandlerRecorder &rec)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    h.CheckFile(ext, path, {}, &buf, items, rec.callback());
}

} // namespace qvtest
