#pragma once
// A file's reports as compact bytes, for keeping them (the scan index) or passing them from one
// process to another: every field a client sees, nothing else (no text of the file, no number
// found: a finding carries the criterion's text and the verdict only).

#include "core/Scan/ScanTypes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <stdexcept>
#include <vector>

namespace qv {

// Bytes that are not a record this version wrote.
class EScanReportRecord : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends one report. A finding's item is written through its interface and read back as a
// TTextBasedPrivacyItem with the same answers.
void AppendScanReport(QByteArray &Out, const TScanReport &Report);

// The reports written one after the other by AppendScanReport, in that order. Every length,
// count and value is checked against the bytes and the known kinds; anything else raises
// EScanReportRecord and returns nothing.
std::vector<TScanReport> ReadScanReports(QByteArrayView Bytes);

} // namespace qv
