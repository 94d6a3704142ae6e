/*
 * Sample reports are written to bytes with AppendScanReport, read back with ReadScanReports and
 * compared through the line Seen makes of them. The other tests damage those bytes, by cutting
 * them short or changing one, and expect EScanReportRecord. All of them draw on Sample, and the
 * last one picks its rows by index.
 */
#include "core/Scan/ScanReportRecords.h"

#include <QString>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The four flags at the end are recognised, open, vault and shred, in that order; swapping two
// still compiles.
IPrivacyItemPtr Finding(const QString &location, const QString &member, TPrivacySearchItemType type,
                        const QString &value, TFindingCheck check, bool ocr, bool open, bool vault,
                        bool shred)
{
    TPrivacyItemParams p;
    p.Location = location;
    p.ArchiveName = member;
    p.ItemType = type;
    p.Value = value;
    p.Check = check;
    p.Ocr = ocr;
    p.AllowOpen = open;
    p.AllowVault = vault;
    p.AllowShred = shred;
    return std::make_shared<TTextBasedPrivacyItem>(std::move(p));
}

// Every field a client reads, in one line, so that two reports compare as a client sees them.
QString Seen(const TScanReport &r)
{
    QString s = QStringLiteral("%1|%2|%3|%4").arg(int(r.Status)).arg(r.Path).arg(r.Percent).arg(r.Reason);
    // The item's fields are added only when there is an item, so a report that lost or gained one
    // on the way gives a different line.
    if (const IPrivacyItemPtr &i = r.Item) {
        s += QStringLiteral("|%1|%2|%3|%4|%5|%6|%7%8%9%10")
                 .arg(i->Location(), i->LocationReal(), i->ArchiveName())
                 .arg(int(i->ItemType()))
                 .arg(i->Value())
                 .arg(int(i->Check()))
                 .arg(i->Ocr())
                 .arg(i->AllowOpen())
                 .arg(i->AllowVault())
                 .arg(i->AllowShred());
    }
    return s;
}

std::vector<TScanReport> Sample()
{
    // A low surrogate without its partner, which an ordinary conversion to UTF-8 does not bring
    // back; the record must still return this path unchanged.
    const QString odd =
        QStringLiteral("/home/u/caf") + QChar(0xDCE9) + QStringLiteral(".txt"); // a byte that is not UTF-8
    // Rows 0 and 3 are used by index below, as a finding with empty path and reason and as a
    // report without an item, so new rows belong at the end.
    return {
        {drFound,
         QString(),
         Finding("/home/u/a.txt", "", ptSocialSecurity, "6789", fcPass, false, true, true, true),
         0,
         {}},
        {drFound,
         QString(),
         Finding("/home/u/b.zip", "inner.tar/docs/c.docx", ptCreditCard, "1111", fcFail, false, false, false,
                 false),
         0,
         {}},
        {drFound, QString(), Finding(odd, "", ptSpainDNI, "678Z", fcNone, true, true, false, true), 0, {}},
        {drFailed, "/home/u/b.zip/broken.pdf", nullptr, 0, "The reader stopped (signal 11)"},
        {drSkipped, "/home/u/big.log", nullptr, 0, "Larger than the limit of 10 bytes"},
        {drScanning, QString::fromUtf8("/home/u/\xc3\xa9t\xc3\xa9/\xf0\x9f\x93\x84.pdf"), nullptr, 37, {}},
    };
}

QByteArray Encoded(const std::vector<TScanReport> &reports)
{
    QByteArray bytes;
    for (const TScanReport &r : reports)
        AppendScanReport(bytes, r);
    return bytes;
}

} // namespace

TEST(ScanReportRecords, EveryFieldComesBackAsItWasWritten)
{
    const std::vector<TScanReport> written = Sample();
    const std::vector<TScanReport> read = ReadScanReports(Encoded(written));
    // Stops the test here on a mismatch, as the loop reads both lists by the same index.
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(Seen(read[i]), Seen(written[i])) << i;
    // No bytes at all are a valid input holding no reports, not a cut record.
    EXPECT_TRUE(ReadScanReports(QByteArray()).empty());
}

TEST(ScanReportRecords, NoCutOfAValidRecordIsTakenForOne)
{
    const QByteArray whole = Encoded(Sample());
    // Cutting between two reports leaves valid records; cutting anywhere else must be refused.
    std::vector<qsizetype> boundaries{0};
    for (const TScanReport &r : Sample()) {
        QByteArray one;
        AppendScanReport(one, r);
        // Encoded puts nothing between records, so the sizes of the single ones add up to the
        // places where one ends and the next begins.
        boundaries.push_back(boundaries.back() + one.size());
    }
    for (qsizetype n = 0; n < whole.size(); ++n) {
        // A view of the first n bytes without a copy, so the reader must go by the length it is
        // given; the rest of the record still lies behind it in memory.
        const QByteArrayView cut(whole.constData(), n);
        if (std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end())
            EXPECT_NO_THROW(ReadScanReports(cut)) << n;
        else
            EXPECT_THROW(ReadScanReports(cut), EScanReportRecord) << n;
    }
}

TEST(ScanReportRecords, ValuesNoVersionWroteAreRefused)
{
    QByteArray finding;
    AppendScanReport(finding, Sample()[0]);
    // Offsets: 0 version, 1 status, 2..5 percent, 6..9 path length, 10..13 reason length,
    // 14 flags, 15 item type, 16 verdict.
    struct Case {
        const char *what;
        int offset;
        // Numbers are stored low byte first. At offset 5, 0x80 sets the sign of a percentage of 0
        // and makes it -2147483648; at 9, 0x7f turns a path length of 0 into 0x7f000000.
        char value;
    } cases[] = {
        {"version", 0, 2},
        {"report kind", 1, 9},
        {"percentage", 2, 101},
        {"percentage below zero", 5, char(0x80)},
        {"path longer than the record", 9, 0x7f},
        {"flags", 14, char(0x40)},
        {"kind of number", 15, 13},
        {"verdict", 16, 3},
    };
    for (const Case &c : cases) {
        // A fresh copy for each row, so that exactly one byte is wrong and the refusal is due to
        // it.
        QByteArray bad = finding;
        bad[c.offset] = c.value;
        EXPECT_THROW(ReadScanReports(bad), EScanReportRecord) << c.what;
    }
    QByteArray flagsWithoutItem;
    AppendScanReport(flagsWithoutItem, Sample()[3]);
    // The record of a report without an item ends with its flags, and a flag set there has no item
    // to belong to.
    flagsWithoutItem[flagsWithoutItem.size() - 1] = char(2);
    EXPECT_THROW(ReadScanReports(flagsWithoutItem), EScanReportRecord);
}
