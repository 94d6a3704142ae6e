#pragma once
// The document properties a compound file keeps in its "SummaryInformation" and
// "DocumentSummaryInformation" property-set streams: strings, 32-bit numbers and times of the
// first section, the rest skipped.

#include "core/Documents/DocumentReader.h"

#include <QByteArrayView>
#include <QDateTime>

#include <cstdint>

namespace qv {

enum class TPropertySetKind { Summary, DocumentSummary };

// Fills the fields of info that the property set holds. A damaged set fills what it can
// reach: every offset and length is checked against the stream.
void ReadPropertySet(QByteArrayView stream, TPropertySetKind kind, TSMWordSummaryInformation &info);

// A FILETIME (100-nanosecond units since 1601-01-01 UTC) as a local date-time with two-second
// precision; a time before 1980 (or past what such a time can hold) gives a null date-time.
QDateTime FileTimeToLocal(uint64_t fileTime);

} // namespace qv
