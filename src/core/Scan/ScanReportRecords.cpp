/*
 * Turns scan reports into bytes and back, one self-contained record after another.
 * AppendScanReport writes a fixed head, then a flags byte that tells whether a finding's fields
 * follow; ReadScanReports reads in the same order until the bytes end. The two must change
 * together, as the fields carry no names. The reader checks numbers before casting them to enums
 * and throws on the first bad one, so no partial list is returned.
 */
#include "core/Scan/ScanReportRecords.h"

#include "core/Scan/ByteRecords.h"

namespace qv {

namespace {

// The first byte of every report: the version of this layout.
constexpr quint8 kRecordVersion = 1;

// Single bits, so they combine in one byte: a finding that allows open and shred is 1 + 2 + 8 =
// 11.
enum TItemFlag : quint8 {
    ifItem = 1, // a finding's item follows
    ifOpen = 2,
    ifVault = 4,
    ifShred = 8,
    ifOcr = 16,
};

// The three checks compare with one enumerator as the upper end, so a value added after it is
// refused until the check is moved along.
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
    TByteWriter out(std::move(Out));
    out.U8(kRecordVersion);
    out.U8(Report.Status);
    // The cast keeps the bits of a negative percentage: -1 comes back as -1 in the reader, which
    // refuses it.
    out.U32(quint32(qint32(Report.Percent)));
    out.Text(Report.Path);
    out.Text(Report.Reason);
    const IPrivacyItem *item = Report.Item.get();
    quint8 flags = 0;
    if (item) {
        flags = ifItem | (item->AllowOpen() ? ifOpen : 0) | (item->AllowVault() ? ifVault : 0) |
                (item->AllowShred() ? ifShred : 0) | (item->Ocr() ? ifOcr : 0);
    }
    // Written without a finding too, as 0, and the record then ends here.
    out.U8(flags);
    if (item) {
        out.U8(item->ItemType());
        out.U8(item->Check());
        out.Text(item->LocationReal());
        out.Text(item->ArchiveName());
        out.Text(item->Value());
    }
    Out = out.Take();
}

std::vector<TScanReport> ReadScanReports(QByteArrayView Bytes)
{
    std::vector<TScanReport> reports;
    TByteReader<EScanReportRecord> in(Bytes, "report record", "record");
    while (!in.AtEnd()) {
        if (in.U8() != kRecordVersion)
            throw EScanReportRecord("report record: unknown version");
        const quint8 status = in.U8();
        if (!KnownStatus(status))
            throw EScanReportRecord("report record: unknown report kind");
        const qint32 percent = qint32(in.U32());
        if (percent < 0 || percent > 100)
            throw EScanReportRecord("report record: percentage out of range");
        // Braces evaluate from left to right, and the one read among them is the path; the reason
        // must be read after it, in its own statement.
        TScanReport report{TPrivacyScanStatus(status), in.Text(), nullptr, int(percent), QString()};
        report.Reason = in.Text();
        const quint8 flags = in.U8();
        // The known bits add up to 31, so a byte of 32 or more is refused.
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
            // For example 2, which allows opening but announces no item.
            throw EScanReportRecord("report record: flags without a finding");
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

} // namespace qv
