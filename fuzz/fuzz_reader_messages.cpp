// Feeds arbitrary bytes to what the scan decodes of a reader process's answers (a reader is
// assumed taken over by a crafted file) and to the stored report records the scan index replays
// (a damaged cache file): report records, `extract` lines, error texts and the names of the
// character sets a reader asks for. The first byte picks
// the decoder. Whatever decodes must encode again to bytes that decode to the same thing.

#include "core/Privacy/ReaderProtocol.h"
#include "core/Scan/ScanReportRecords.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Ends the process through abort(), which libFuzzer records as a crash together with the input.
// Since it never returns, code after a catch block that calls it can rely on the decoded value
// being there.
[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_reader_messages: %s\n", what);
    std::abort();
}

// Compares the plain fields first, then the items by what their getters return, not by pointer,
// because a record read back holds its own item object.
bool SameReport(const qv::TScanReport &a, const qv::TScanReport &b)
{
    if (a.Status != b.Status || a.Path != b.Path || a.Percent != b.Percent || a.Reason != b.Reason ||
        bool(a.Item) != bool(b.Item))
        return false;
    // The test above has made sure that both items are set or both are missing, so checking one is
    // enough before both are dereferenced.
    if (!a.Item)
        return true;
    const qv::IPrivacyItem &x = *a.Item;
    const qv::IPrivacyItem &y = *b.Item;
    return x.Location() == y.Location() && x.LocationReal() == y.LocationReal() &&
           x.ArchiveName() == y.ArchiveName() && x.ItemType() == y.ItemType() && x.Value() == y.Value() &&
           x.Check() == y.Check() && x.Ocr() == y.Ocr() && x.AllowOpen() == y.AllowOpen() &&
           x.AllowVault() == y.AllowVault() && x.AllowShred() == y.AllowShred();
}

// Bytes that are refused with EScanReportRecord are a normal end; any other exception escapes and
// stops the run. What was read is written and read again, then compared record by record.
void Records(QByteArrayView Bytes)
{
    std::vector<qv::TScanReport> reports;
    try {
        reports = qv::ReadScanReports(Bytes);
    } catch (const qv::EScanReportRecord &) {
        return;
    }
    // All records go into one buffer, so the second read must also find the borders between them.
    QByteArray again;
    for (const qv::TScanReport &r : reports)
        qv::AppendScanReport(again, r);
    std::vector<qv::TScanReport> back;
    try {
        back = qv::ReadScanReports(again);
    } catch (const qv::EScanReportRecord &) {
        Fail("records written again do not read back");
    }
    // The loop below indexes both vectors by the size of one, so the counts must agree first.
    if (back.size() != reports.size())
        Fail("records written again give another count");
    for (size_t i = 0; i < back.size(); ++i)
        if (!SameReport(reports[i], back[i]))
            Fail("a record written again reads back otherwise");
}

void Lines(QByteArrayView Frame)
{
    qv::TLinesMessage lines;
    try {
        lines = qv::DecodeLines(Frame);
    } catch (const qv::EReaderMessage &) {
        return;
    }
    qv::TLinesMessage back;
    try {
        back = qv::DecodeLines(qv::EncodeLines(lines));
    } catch (const qv::EReaderMessage &) {
        Fail("lines encoded again do not decode");
    }
    if (back.Member != lines.Member || back.Continued != lines.Continued || back.Location != lines.Location ||
        back.Lines != lines.Lines)
        Fail("lines encoded again decode otherwise");
}

void Error(QByteArrayView Frame)
{
    QString message;
    try {
        message = qv::DecodeError(Frame);
    } catch (const qv::EReaderMessage &) {
        return;
    }
    try {
        // Fail inside this try is not caught below, since it aborts and does not throw.
        if (qv::DecodeError(qv::EncodeError(message)) != message)
            Fail("an error text encoded again decodes otherwise");
    } catch (const qv::EReaderMessage &) {
        Fail("an error text encoded again does not decode");
    }
}

void Charset(QByteArrayView Frame)
{
    QByteArray name;
    try {
        name = qv::DecodeCharset(Frame);
    } catch (const qv::EReaderMessage &) {
        return;
    }
    // The round trip alone would miss a bad name that encoder and decoder both let through, so the
    // name is tested by itself first.
    if (!qv::IsCharsetName(name))
        Fail("a character set name that decodes is not one");
    try {
        if (qv::DecodeCharset(qv::EncodeCharset(name)) != name)
            Fail("a character set name encoded again decodes otherwise");
    } catch (const qv::EReaderMessage &) {
        Fail("a character set name encoded again does not decode");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    // Without a first byte there is no decoder to pick, and Size - 1 below would wrap around.
    if (Size == 0)
        return 0;
    const QByteArrayView rest(reinterpret_cast<const char *>(Data) + 1, qsizetype(Size - 1));
    // For example, a first byte of 7 gives 3 and goes to Charset, while 6 gives 2 and falls to the
    // default, Error.
    switch (Data[0] % 4) {
    case 0:
        Records(rest);
        break;
    case 1: {
        // The message type is put in front here, so the fuzzer need not find it and its bytes all
        // go to the body.
        QByteArray frame(1, char(qv::rmLines));
        frame.append(rest);
        Lines(frame);
        break;
    }
    case 3: {
        QByteArray frame(1, char(qv::rmCharset));
        frame.append(rest);
        Charset(frame);
        break;
    }
    default: {
        QByteArray frame(1, char(qv::rmError));
        frame.append(rest);
        Error(frame);
        break;
    }
    }
    return 0;
}
