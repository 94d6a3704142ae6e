#include "core/Scan/ScanReportRecords.h"

#include <QtEndian>

#include <cstring>

namespace qv {

namespace {

// The first byte of every report: the version of this layout.
constexpr quint8 kRecordVersion = 1;

enum TItemFlag : quint8 {
    ifItem = 1, // a finding's item follows
    ifOpen = 2,
    ifVault = 4,
    ifShred = 8,
    ifOcr = 16,
};

void PutU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// A text as its UTF-16 code units: exact for any QString, also one that holds a lone surrogate
// (a file name's bytes that are not UTF-8 may be spelt so).
void PutText(QByteArray &out, const QString &text)
{
    PutU32(out, quint32(text.size()));
    for (const QChar c : text) {
        char b[2];
        qToLittleEndian(c.unicode(), b);
        out.append(b, 2);
    }
}

class TRecordReader {
public:
    explicit TRecordReader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool AtEnd() const { return m_pos == m_bytes.size(); }

    quint8 U8()
    {
        Need(1);
        return quint8(m_bytes[m_pos++]);
    }

    quint32 U32()
    {
        Need(4);
        const quint32 v = qFromLittleEndian<quint32>(m_bytes.data() + m_pos);
        m_pos += 4;
        return v;
    }

    QString Text()
    {
        const quint32 units = U32();
        if (units > quint32(m_bytes.size() - m_pos) / 2)
            throw EScanReportRecord("report record: text longer than the record");
        QString text(qsizetype(units), Qt::Uninitialized);
        for (quint32 i = 0; i < units; ++i)
            text[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(m_bytes.data() + m_pos + 2 * qsizetype(i)));
        m_pos += 2 * qsizetype(units);
        return text;
    }

private:
    void Need(qsizetype n) const
    {
        if (m_bytes.size() - m_pos < n)
            throw EScanReportRecord("report record: cut short");
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

bool KnownStatus(quint8 s)
{
    return s <= drSkipped;
}

bool KnownItemType(quint8 t)
{
    return t <= ptCanadaSIN;
}

bool KnownCheck(quint8 c)
{
    return c <= fcFail;
}

} // namespace

void AppendScanReport(QByteArray &Out, const TScanReport &Report)
{
    Out.append(char(kRecordVersion));
    Out.append(char(Report.Status));
    PutU32(Out, quint32(qint32(Report.Percent)));
    PutText(Out, Report.Path);
    PutText(Out, Report.Reason);
    const IPrivacyItem *item = Report.Item.get();
    quint8 flags = 0;
    if (item) {
        flags = ifItem | (item->AllowOpen() ? ifOpen : 0) | (item->AllowVault() ? ifVault : 0) |
                (item->AllowShred() ? ifShred : 0) | (item->Ocr() ? ifOcr : 0);
    }
    Out.append(char(flags));
    if (!item)
        return;
    Out.append(char(item->ItemType()));
    Out.append(char(item->Check()));
    PutText(Out, item->LocationReal());
    PutText(Out, item->ArchiveName());
    PutText(Out, item->Value());
}

std::vector<TScanReport> ReadScanReports(QByteArrayView Bytes)
{
    std::vector<TScanReport> reports;
    TRecordReader in(Bytes);
    while (!in.AtEnd()) {
        if (in.U8() != kRecordVersion)
            throw EScanReportRecord("report record: unknown version");
        const quint8 status = in.U8();
        if (!KnownStatus(status))
            throw EScanReportRecord("report record: unknown report kind");
        const qint32 percent = qint32(in.U32());
        if (percent < 0 || percent > 100)
            throw EScanReportRecord("report record: percentage out of range");
        TScanReport report{TPrivacyScanStatus(status), in.Text(), nullptr, int(percent), QString()};
        report.Reason = in.Text();
        const quint8 flags = in.U8();
        if (flags & ~quint8(ifItem | ifOpen | ifVault | ifShred | ifOcr))
            throw EScanReportRecord("report record: unknown flags");
        if (flags & ifItem) {
            TPrivacyItemParams params;
            const quint8 type = in.U8();
            const quint8 check = in.U8();
            if (!KnownItemType(type) || !KnownCheck(check))
                throw EScanReportRecord("report record: unknown kind of finding");
            params.ItemType = TPrivacySearchItemType(type);
            params.Check = TFindingCheck(check);
            params.Location = in.Text();
            params.ArchiveName = in.Text();
            params.Value = in.Text();
            params.AllowOpen = flags & ifOpen;
            params.AllowVault = flags & ifVault;
            params.AllowShred = flags & ifShred;
            params.Ocr = flags & ifOcr;
            report.Item = std::make_shared<TTextBasedPrivacyItem>(std::move(params));
        } else if (flags != 0) {
            throw EScanReportRecord("report record: flags without a finding");
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

} // namespace qv
