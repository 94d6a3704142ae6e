/*
 * Converts single cell values between their stored form and text or dates, with no state between
 * calls. Numbers and error codes become display text, and error names map back to codes through
 * the same table. SerialToDateTime and IsoToSerial are counterparts that share the day count of
 * the 1900 and 1904 systems, so a change to the rules for early dates in one must be matched in
 * the other. The number formats are a fixed list, and IsDateFormat judges a format by its text
 * alone.
 */
#include "core/Spreadsheet/CellValues.h"

#include <cmath>

namespace qv {

QString GeneralNumberText(double value)
{
    // Neither NaN nor infinity has a numeric display, so both take the error name.
    if (std::isnan(value) || std::isinf(value))
        return QStringLiteral("#NUM!");
    if (value == 0)
        return QStringLiteral("0");
    // Whole numbers under 1e15 fit a qint64 exactly and print in full. 1e15 itself goes on to the
    // general conversion and comes out as 1E+15.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return QString::number(qint64(value));
    // 15 significant digits, the precision a spreadsheet keeps; trailing zeros are dropped.
    QString text = QString::number(value, 'g', 15);
    // Qt writes the exponent with a small e, so 0.00001 arrives as 1e-05 and leaves as 1E-05.
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0)
        text[e] = QLatin1Char('E');
    return text;
}

namespace {

struct TErrorName {
    uint8_t code;
    const char *name;
};

// Both directions search this table, so a new entry serves ErrorCodeText and ErrorCodeOf at once.
// Codes and names must stay unique, as the first match wins.
constexpr TErrorName kErrorNames[] = {
    {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
    {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},    {0x2B, "#GETTING_DATA"},
};

} // namespace

QString ErrorCodeText(uint8_t code)
{
    for (const TErrorName &e : kErrorNames) {
        if (e.code == code)
            return QString::fromLatin1(e.name);
    }
    return QStringLiteral("#N/A");
}

// The comparison ignores case, so "#ref!" gives 0x17 as well. An unknown name gives the same code
// as a real #N/A, and the caller cannot tell them apart.
uint8_t ErrorCodeOf(QStringView name)
{
    for (const TErrorName &e : kErrorNames) {
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return e.code;
    }
    return 0x2A;
}

namespace {

// 9999-12-31 in the 1900 system.
constexpr double kLastSerial1900 = 2958465.0;

} // namespace

// The whole part of the serial selects the day and the fraction the time of day. The result is
// marked UTC, so no local clock change can shift it.
QDateTime SerialToDateTime(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0)
        return QDateTime();
    // The 1904 system starts 1462 days later, so its last day, 9999-12-31, has the serial 2957003.
    const double lastSerial = date1904 ? kLastSerial1900 - 1462 : kLastSerial1900;
    // Adding 1 keeps times within the last day valid: 2958465.5 is noon on 9999-12-31.
    if (serial >= lastSerial + 1)
        return QDateTime();
    double day = std::floor(serial);
    qint64 msecs = qint64(std::llround((serial - day) * 86400000.0));
    // Rounding can reach a full day, which QTime cannot hold: a fraction of 0.9999999999 rounds to
    // 86400000 ms and becomes midnight of the next day.
    if (msecs >= 86400000) {
        day += 1;
        msecs -= 86400000;
    }
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(qint64(day));
    } else if (day < 61) {
        // Days 1 to 59 count from 1900-01-01; day 60 is the 1900-02-29 the system counts,
        // shown as the last day of February; day 0 is 1900-01-00, shown as 1899-12-31.
        date = day == 60 ? QDate(1900, 2, 28) : QDate(1899, 12, 31).addDays(qint64(day));
    } else {
        // Starting one day earlier makes up for the counted 1900-02-29: serial 61 gives
        // 1900-03-01, while serial 59 above gives 1900-02-28.
        date = QDate(1899, 12, 30).addDays(qint64(day));
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)), Qt::UTC);
}

// Tries the text as a date-time, then as a date, then as a time alone. When none fits, serial is
// left unchanged.
bool IsoToSerial(QStringView text, bool date1904, double &serial)
{
    QDateTime dt = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text.toString(), Qt::ISODate);
        if (!d.isValid()) {
            const QTime t = QTime::fromString(text.toString(), Qt::ISODateWithMs);
            if (!t.isValid())
                return false;
            // A time alone has no day part, so 12:00:00 gives 0.5 in both date systems.
            serial = t.msecsSinceStartOfDay() / 86400000.0;
            return true;
        }
        dt = QDateTime(d, QTime(0, 0), Qt::UTC);
    }
    // In the 1900 system 2024-02-29T12:00:00 lies 45351 days after this base and gives 45351.5.
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    qint64 days = base.daysTo(dt.date());
    // 1900-02-28 lies 60 days after the base and becomes 59; 1900-03-01 stays 61. No date gives
    // 60, the serial of the day that never was.
    if (!date1904 && days < 61)
        days -= 1; // before 1900-03-01 the 1900 system is one day behind
    serial = double(days) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    return true;
}

// Indexes 23 to 36 and those from 50 up have no entry here and give an empty string.
QString BuiltInNumberFormat(uint32_t index)
{
    switch (index) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 5:
        return QStringLiteral("\"$\"#,##0_);(\"$\"#,##0)");
    case 6:
        return QStringLiteral("\"$\"#,##0_);[Red](\"$\"#,##0)");
    case 7:
        return QStringLiteral("\"$\"#,##0.00_);(\"$\"#,##0.00)");
    case 8:
        return QStringLiteral("\"$\"#,##0.00_);[Red](\"$\"#,##0.00)");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 12:
        return QStringLiteral("# ?/?");
    case 13:
        return QStringLiteral("# ?\?/??");
    case 14:
        return QStringLiteral("mm-dd-yy");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("m/d/yy h:mm");
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 41:
        return QStringLiteral("_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)");
    case 42:
        return QStringLiteral("_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)");
    case 43:
        return QStringLiteral("_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)");
    case 44:
        return QStringLiteral("_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mmss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        return QString();
    }
}

// Of the built-in formats 14, 15, 17 and 22 pass. Day and month alone (16) and the pure time
// formats do not.
bool IsDateFormat(const QString &format)
{
    return format.contains(QLatin1String("yy"), Qt::CaseInsensitive);
}

} // namespace qv
