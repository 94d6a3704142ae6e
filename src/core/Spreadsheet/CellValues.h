#pragma once
// How cell values read as text: numbers as a spreadsheet's General format shows them, error
// codes by their names, serial numbers as dates, and the built-in number formats by index.

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace qv {

// A number as the General format shows it: integers of up to 15 digits in full, anything else
// with up to 15 significant digits, in exponent form ("1.5E+20", "1E-05") from 1E+15 up and
// below 1E-04; never a trailing ".0".
QString GeneralNumberText(double value);

// "#DIV/0!" and the other error names by their binary code; "#N/A" for an unknown code.
QString ErrorCodeText(uint8_t code);
// The binary code of an error name ("#REF!" → 0x17); 0x2A (#N/A) for an unknown one.
uint8_t ErrorCodeOf(QStringView name);

// The date and time a serial number stands for: days since 1899-12-31 (with the leap day
// 1900-02-29 that the 1900 system counts) or, in the 1904 system, since 1904-01-01. Invalid
// below day 0 (1900) and above the year 9999.
QDateTime SerialToDateTime(double serial, bool date1904);
// The serial number of an ISO date-time text ("2024-02-29T12:00:00"); false when it is none.
bool IsoToSerial(QStringView text, bool date1904, double &serial);

// The format string of a built-in number format; empty for an index without one.
QString BuiltInNumberFormat(uint32_t index);

// Whether a number in this format reads as a date: the format string contains "yy" (in either
// case, as format codes are).
bool IsDateFormat(const QString &format);

} // namespace qv
