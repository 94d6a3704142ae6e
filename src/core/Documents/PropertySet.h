#pragma once
// The document properties a compound file keeps in its "SummaryInformation" and
// "DocumentSummaryInformation" property-set streams: strings, 32-bit numbers and times of the
// first section, the rest skipped.

#include "core/Documents/DocumentReader.h"

#include <QByteArrayView>
#include <QDateTime>

#include <QString>

#include <cstdint>
#include <vector>

namespace qv {

enum class TPropertySetKind { Summary, DocumentSummary };

// Fills the fields of info that the property set holds. A damaged set fills what it can
// reach: every offset and length is checked against the stream.
void ReadPropertySet(QByteArrayView stream, TPropertySetKind kind, TSMWordSummaryInformation &info);

// One property as a properties dialog shows it: its name and its value as text.
struct TPropertyText {
    QString Name;
    QString Value;
    bool operator==(const TPropertyText &) const = default;
};

// The texts a person can read among a property set's properties, in the order the set holds
// them: the named texts of the standard section (title, subject, author, keywords, comments,
// category, manager, company, ...; counts, times and the edit time left out), then every
// user-defined property of a DocumentSummaryInformation set that holds text or a number,
// under the name its dictionary gives it. Strings are read in the section's own code page.
// A damaged set gives what can be reached; counts and lengths are bounded.
std::vector<TPropertyText> ReadPropertyTexts(QByteArrayView stream, TPropertySetKind kind);

// The lines a scan reads for properties: "Name: value", one per property with a value that is
// not empty.
QStringList PropertyLines(const std::vector<TPropertyText> &properties);

// A FILETIME (100-nanosecond units since 1601-01-01 UTC) as a local date-time with two-second
// precision; a time before 1980 (or past what such a time can hold) gives a null date-time.
QDateTime FileTimeToLocal(uint64_t fileTime);

} // namespace qv
