#pragma once
// A moment as the settings store keeps it: an IEEE double counting days since 30 December 1899,
// its fraction being the time of day, in local time. Before that day the whole part is negative
// and the fraction still counts forward from midnight (-1.25 is 29 December 1899, 06:00).

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <optional>

namespace qv {

struct DateTime {
    double days = 0.0;

    // Now, in local time, to the millisecond.
    static DateTime Now();

    // The local date and time of the moment. An invalid QDateTime gives 0 (30 December 1899).
    static DateTime FromQDateTime(const QDateTime &dt);

    // The local date and time, rounded to the millisecond. Invalid for NaN, infinities and days
    // outside 1 January 0001 .. 31 December 9999.
    QDateTime ToQDateTime() const;

    // The 8 bytes of the double, little-endian.
    QByteArray ToBytes() const;

    // Exactly 8 bytes give the double they hold, bit for bit; any other length gives nothing.
    static std::optional<DateTime> FromBytes(QByteArrayView bytes);

    // Same bit pattern (unlike ==, also true for two equal NaNs and false for 0.0 against -0.0).
    bool SameBits(const DateTime &other) const;
};

} // namespace qv
