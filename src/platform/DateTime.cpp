#include "platform/DateTime.h"

#include <QtEndian>

#include <bit>
#include <cmath>

namespace qv {

namespace {

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;
// 1 January 0001 and 31 December 9999 counted from 30 December 1899.
constexpr double kFirstDay = -693593.0;
constexpr double kLastDay = 2958465.0;

QDate Epoch()
{
    return QDate(1899, 12, 30);
}

} // namespace

DateTime DateTime::Now()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

DateTime DateTime::FromQDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    const QDateTime local = dt.toLocalTime();
    const double day = static_cast<double>(Epoch().daysTo(local.date()));
    const double fraction = static_cast<double>(local.time().msecsSinceStartOfDay()) / kMsPerDay;
    return {day >= 0 ? day + fraction : day - fraction};
}

QDateTime DateTime::ToQDateTime() const
{
    if (!std::isfinite(days) || days < kFirstDay || days >= kLastDay + 1.0)
        return {};
    double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * kMsPerDay);
    if (ms >= kMsPerDay) {
        // Rounding reached midnight: the fraction counts forward from the midnight of the
        // day "whole" on both sides of the epoch, so this is the start of the next day.
        ms = 0;
        whole += 1.0;
    }
    const QDate date = Epoch().addDays(static_cast<qint64>(whole));
    if (!date.isValid())
        return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::LocalTime);
}

QByteArray DateTime::ToBytes() const
{
    QByteArray out(8, Qt::Uninitialized);
    qToLittleEndian(std::bit_cast<quint64>(days), out.data());
    return out;
}

std::optional<DateTime> DateTime::FromBytes(QByteArrayView bytes)
{
    if (bytes.size() != 8)
        return std::nullopt;
    return DateTime{std::bit_cast<double>(qFromLittleEndian<quint64>(bytes.data()))};
}

bool DateTime::SameBits(const DateTime &other) const
{
    return std::bit_cast<quint64>(days) == std::bit_cast<quint64>(other.days);
}

} // namespace qv
