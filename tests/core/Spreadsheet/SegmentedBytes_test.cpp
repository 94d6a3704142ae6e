/*
 * Checks that several separate buffers can be sliced as if they were one sequence of bytes. A
 * slice inside one buffer should point into it without copying, and a slice across buffers gives a
 * joined copy that must stay valid while more slices are taken.
 */
#include "core/Spreadsheet/SegmentedBytes.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(SegmentedBytes, SlicesWithinAndAcrossRuns)
{
    // The runs start at 0, 3, 3 and 7, the empty one holding no position. A length past the end is
    // cut, so 6 with length 100 gives "gh".
    const QByteArray a("abc"), b(""), c("defg"), d("h");
    const TSegmentedBytes bytes({a, b, c, d});
    ASSERT_EQ(bytes.size(), 8);
    struct Case {
        qsizetype pos, len;
        const char *expected;
        bool inRun; // a view into one of the runs rather than into a copy
    } cases[] = {
        {0, 3, "abc", true},     {1, 2, "bc", true},   {3, 4, "defg", true}, {7, 1, "h", true},
        {2, 2, "cd", false},     {0, 8, "abcdefgh", false}, {6, 100, "gh", false},
        {8, 1, "", true},        {-1, 2, "", true},    {2, 0, "", true},     {100, 1, "", true},
    };
    for (const Case &x : cases) {
        const QByteArrayView got = bytes.Slice(x.pos, x.len);
        EXPECT_EQ(got, QByteArrayView(x.expected)) << x.pos << "+" << x.len;
        // An empty result counts as in a run, since its pointer says nothing about a copy.
        const bool inRun = got.isEmpty() || (got.data() >= a.constData() && got.data() < a.constData() + a.size()) ||
                           (got.data() >= c.constData() && got.data() < c.constData() + c.size()) ||
                           got.data() == d.constData();
        EXPECT_EQ(inRun, x.inRun) << x.pos << "+" << x.len;
    }
}

TEST(SegmentedBytes, CopiesOfCrossingRangesStayValid)
{
    const QByteArray a("0123"), b("4567");
    const TSegmentedBytes bytes({a, b});
    const QByteArrayView first = bytes.Slice(2, 4);
    // If the storage for copies moved its bytes as it grew, the first view would be left dangling.
    for (int i = 0; i < 100; ++i)
        (void)bytes.Slice(3, 2); // more copies must not move the earlier one
    EXPECT_EQ(first, QByteArrayView("2345"));
    // Reads that go back find their run again.
    EXPECT_EQ(bytes.Slice(6, 2), QByteArrayView("67"));
    EXPECT_EQ(bytes.Slice(0, 2), QByteArrayView("01"));
}
