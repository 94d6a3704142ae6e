/*
 * Checks the conversions between raw cell values and their readable forms: numbers to text, serial
 * day numbers to dates and back, format strings to a yes or no for dates, and error codes to
 * names. The functions are called directly on small tables of input, so no workbook has to be
 * built.
 */
#include "core/Spreadsheet/CellValues.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;

// At most 15 significant digits are kept. The sum 0.1 + 0.2 is really 0.30000000000000004 and
// shows as 0.3, while 4111111111111111 has 16 digits and changes to exponent form. Negative zero
// loses its sign.
TEST(CellValues, NumbersReadAsTheGeneralFormatShowsThem)
{
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {12.0, "12"},
        {-5, "-5"},
        {0.5, "0.5"},
        {0.1 + 0.2, "0.3"},
        {3.14159, "3.14159"},
        {123456789012345.0, "123456789012345"},   // 15 digits in full
        {-999999999999999.0, "-999999999999999"},
        {4111111111111111.0, "4.11111111111111E+15"}, // 16 digits: beyond what is kept
        {1.5e20, "1.5E+20"},
        {1e-5, "1E-05"},
        {0.0001, "0.0001"},
        {1234.56, "1234.56"},
        {std::nan(""), "#NUM!"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GeneralNumberText(c.value), QString::fromLatin1(c.text)) << c.text;
}

// The 1900 system counts a 29 February 1900 that never existed as day 60, so 59 and 61 are
// neighbouring real days. The fraction is the time: .75 is 18:00. Day 2958465 is the last of year
// 9999 in the 1900 system but lies past it in the 1904 system.
TEST(CellValues, SerialNumbersAsDatesInBothSystems)
{
    struct Case {
        double serial;
        bool date1904;
        QDateTime expected; // invalid: no date
    } cases[] = {
        {1, false, QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC)},
        {59, false, QDateTime(QDate(1900, 2, 28), QTime(0, 0), Qt::UTC)},
        {61, false, QDateTime(QDate(1900, 3, 1), QTime(0, 0), Qt::UTC)},
        {45292.75, false, QDateTime(QDate(2024, 1, 1), QTime(18, 0), Qt::UTC)},
        {2958465, false, QDateTime(QDate(9999, 12, 31), QTime(0, 0), Qt::UTC)},
        {0, true, QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC)},
        {43830, true, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)},
        {0.99999999999, false, QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC)}, // rounds to the next day
        {-1, false, QDateTime()},
        {2958466, false, QDateTime()},
        {2958465, true, QDateTime()},
        {std::nan(""), false, QDateTime()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SerialToDateTime(c.serial, c.date1904), c.expected) << c.serial << " 1904:" << c.date1904;
}

TEST(CellValues, IsoDatesBecomeSerialNumbers)
{
    double serial = 0;
    ASSERT_TRUE(IsoToSerial(u"2024-01-01T12:00:00", false, serial));
    EXPECT_DOUBLE_EQ(serial, 45292.5);
    ASSERT_TRUE(IsoToSerial(u"1900-01-01", false, serial));
    EXPECT_DOUBLE_EQ(serial, 1);
    // The 1904 system starts 1462 days later, so the day that is 45292 in the 1900 system becomes
    // 45292 - 1462 = 43830.
    ASSERT_TRUE(IsoToSerial(u"2024-01-01", true, serial));
    EXPECT_DOUBLE_EQ(serial, 43830);
    EXPECT_FALSE(IsoToSerial(u"yesterday", false, serial));
}

TEST(CellValues, DateFormatsAreTheOnesWithAYear)
{
    EXPECT_TRUE(IsDateFormat(BuiltInNumberFormat(14)));
    EXPECT_TRUE(IsDateFormat(BuiltInNumberFormat(22)));
    EXPECT_TRUE(IsDateFormat(QStringLiteral("YYYY-MM-DD")));
    EXPECT_FALSE(IsDateFormat(BuiltInNumberFormat(16))); // "d-mmm": no year
    EXPECT_FALSE(IsDateFormat(BuiltInNumberFormat(0)));
    EXPECT_FALSE(IsDateFormat(QStringLiteral("0.00")));
    EXPECT_EQ(BuiltInNumberFormat(49), QStringLiteral("@"));
    // A number that has no built-in format gives an empty string.
    EXPECT_EQ(BuiltInNumberFormat(23), QString());
}

TEST(CellValues, ErrorCodesAndNames)
{
    const uint8_t codes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A};
    for (uint8_t code : codes)
        EXPECT_EQ(ErrorCodeOf(ErrorCodeText(code)), code);
    // Unknown input falls back to the same error in both directions: an unlisted code gives "#N/A"
    // and an unlisted name gives that error's code, 0x2A.
    EXPECT_EQ(ErrorCodeText(0x99), QStringLiteral("#N/A"));
    EXPECT_EQ(ErrorCodeOf(u"#BOGUS"), 0x2A);
}
