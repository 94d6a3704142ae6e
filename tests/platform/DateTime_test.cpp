/*
 * Checks the day-count time value against QDateTime, against its eight-byte form and against the
 * clock. Conversions run in the machine's local zone, except in one test that sets TZ to get a
 * known offset. The parameterised suites keep their cases in tables, so a new case is one more
 * row. Round trips through bytes are compared by bits, because a NaN never equals itself and the
 * two zeros compare equal.
 */
#include "platform/DateTime.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <ctime>
#include <limits>

using namespace qv;

namespace {

struct ConversionCase {
    QDate date;
    QTime time;
    // The whole part counts days from 30 December 1899 and the fraction is the time of day.
    double days;
};

class DateTimeConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(DateTimeConversion, LocalDateAndTimeMapToDaysSince1899BothWays)
{
    const ConversionCase &c = GetParam();
    const QDateTime local(c.date, c.time, Qt::LocalTime);
    // Exact comparison works because the table's times are quarters of a day, which a double holds
    // exactly. A row at 08:00, a third of a day, would need a tolerance.
    EXPECT_EQ(DateTime::FromQDateTime(local).days, c.days);
    EXPECT_EQ(DateTime{c.days}.ToQDateTime(), local);
}

// For example, 1 January 1900 at 18:00 is two days after the epoch plus 18/24, so 2.75. The value
// -1.25 is day -1, 29 December, plus a quarter day, not a quarter day before it. The last two rows
// are the ends of the accepted range.
INSTANTIATE_TEST_SUITE_P(Table, DateTimeConversion,
                         testing::Values(ConversionCase{QDate(1899, 12, 30), QTime(0, 0), 0.0},
                                         ConversionCase{QDate(1899, 12, 31), QTime(0, 0), 1.0},
                                         ConversionCase{QDate(1900, 1, 1), QTime(18, 0), 2.75},
                                         ConversionCase{QDate(2000, 1, 1), QTime(12, 0), 36526.5},
                                         ConversionCase{QDate(2020, 1, 1), QTime(6, 0), 43831.25},
                                         // before the epoch the fraction still counts forward from midnight
                                         ConversionCase{QDate(1899, 12, 29), QTime(6, 0), -1.25},
                                         ConversionCase{QDate(1800, 1, 1), QTime(0, 0), -36522.0},
                                         ConversionCase{QDate(1, 1, 1), QTime(0, 0), -693593.0},
                                         ConversionCase{QDate(9999, 12, 31), QTime(0, 0), 2958465.0}));

TEST(DateTime, TheStoredFormIsLocalTime)
{
    // Five hours behind UTC and no daylight saving: midnight UTC is 19:00 the day before.
    struct TzReset {
        // Locals are destroyed in reverse order, so reset has to be declared before tz for this
        // call to see the restored variable.
        ~TzReset() { tzset(); }
    } reset; // after the guard put TZ back
    const qvtest::EnvGuard tz("TZ", "EST5");
    // Makes the C library take up the changed variable; setting TZ alone need not affect a zone
    // already loaded.
    tzset();
    const QDateTime utc(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    // 1 January 2020 is day 43831, so the evening before is 43830 plus 19/24. That fraction has no
    // exact binary form, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(DateTime::FromQDateTime(utc).days, 43830.0 + 19.0 / 24.0);
    const QDateTime back = DateTime{43830.0 + 19.0 / 24.0}.ToQDateTime();
    EXPECT_EQ(back.toUTC(), utc);
    EXPECT_EQ(back.time(), QTime(19, 0));
}

TEST(DateTime, ToQDateTimeRoundsToTheMillisecondAcrossMidnight)
{
    // The value is about 9 microseconds short of midnight, so rounding the time gives a full 24
    // hours, which must carry into the next day.
    EXPECT_EQ(DateTime{0.9999999999}.ToQDateTime(),
              QDateTime(QDate(1899, 12, 31), QTime(0, 0), Qt::LocalTime));
    // Day -1 with a fraction of almost one: the carry goes forward to day 0, not back to day -2.
    EXPECT_EQ(DateTime{-1.9999999999}.ToQDateTime(),
              QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime));
    // A day has 86400000 milliseconds, so this is 0.4 ms past noon and rounds down to noon.
    EXPECT_EQ(DateTime{1.5 + 0.4 / 86400000.0}.ToQDateTime(),
              QDateTime(QDate(1899, 12, 31), QTime(12, 0), Qt::LocalTime));
}

class DateTimeOutOfRange : public testing::TestWithParam<double> {};

TEST_P(DateTimeOutOfRange, GivesAnInvalidQDateTime)
{
    EXPECT_FALSE(DateTime{GetParam()}.ToQDateTime().isValid());
}

// The values 2958466 and -693594 lie one day beyond the last and first dates of the conversion
// table, so they pin both limits.
INSTANTIATE_TEST_SUITE_P(Table, DateTimeOutOfRange,
                         testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(), 2958466.0, 1e300,
                                         -693594.0, -1e300));

TEST(DateTime, InvalidQDateTimeGivesTheEpoch)
{
    // The result equals that of a real midnight on 30 December 1899, so a caller who needs to tell
    // them apart must check validity beforehand.
    EXPECT_EQ(DateTime::FromQDateTime(QDateTime()).days, 0.0);
}

TEST(DateTime, BytesAreTheLittleEndianDouble)
{
    // The length is passed because the data starts with zero bytes, at which a plain C string
    // would end. The double 1.0 is 0x3FF0000000000000, stored lowest byte first.
    EXPECT_EQ(DateTime{1.0}.ToBytes(), QByteArray("\x00\x00\x00\x00\x00\x00\xf0\x3f", 8));
    EXPECT_EQ(DateTime{-2.5}.ToBytes(), QByteArray("\x00\x00\x00\x00\x00\x00\x04\xc0", 8));
    const std::optional<DateTime> d = DateTime::FromBytes(QByteArray("\x00\x00\x00\x00\x00\x00\x04\xc0", 8));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->days, -2.5);
}

class DateTimeBytesLength : public testing::TestWithParam<int> {};

TEST_P(DateTimeBytesLength, OnlyExactlyEightBytesDecode)
{
    // Shorter and longer input alike gives an empty optional; surplus bytes are not ignored.
    EXPECT_EQ(DateTime::FromBytes(QByteArray(GetParam(), '\x01')).has_value(), GetParam() == 8);
}

INSTANTIATE_TEST_SUITE_P(Table, DateTimeBytesLength, testing::Values(0, 1, 4, 7, 8, 9, 16));

class DateTimeBits : public testing::TestWithParam<quint64> {};

TEST_P(DateTimeBits, BytesRoundTripBitForBit)
{
    const DateTime d{std::bit_cast<double>(GetParam())};
    const std::optional<DateTime> back = DateTime::FromBytes(d.ToBytes());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::bit_cast<quint64>(back->days), GetParam());
    EXPECT_TRUE(back->SameBits(d));
}

// The sub-millisecond value would lose digits on a detour through QDateTime, so the byte form must
// come straight from the double.
INSTANTIATE_TEST_SUITE_P(Table, DateTimeBits,
                         testing::Values(std::bit_cast<quint64>(45123.456789012345), // sub-millisecond
                                         std::bit_cast<quint64>(-0.0), std::bit_cast<quint64>(0.0),
                                         quint64(1),                     // smallest denormal
                                         quint64(0x7ff8dead0000beefULL), // NaN with a payload
                                         std::bit_cast<quint64>(-36522.75)));

TEST(DateTime, SameBitsTellsSignedZerosApart)
{
    // The two zeros are equal as numbers and differ only in the sign bit.
    EXPECT_FALSE(DateTime{0.0}.SameBits(DateTime{-0.0}));
    EXPECT_TRUE(DateTime{1.5}.SameBits(DateTime{1.5}));
}

TEST(DateTime, NowIsTheCurrentLocalTime)
{
    // The millisecond on either side allows for rounding when the current time passes through the
    // day count and back.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    const DateTime now = DateTime::Now();
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    EXPECT_LE(before, now.ToQDateTime());
    EXPECT_LE(now.ToQDateTime(), after);
}

} // namespace
