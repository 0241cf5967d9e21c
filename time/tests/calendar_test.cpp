/*
 * Pins the calendar arithmetic to literal dates and second counts: month and year lengths, both
 * directions of the epoch conversion, differences between counts, and the copying of a stamp.
 * Fields carries six values through ToEpoch into CalendarToEpoch, and EpochToCalendar fills them
 * again, so the two conversions are checked against literals first and then against each other.
 * Conversions that must be refused get outputs preset to a marker value, which shows whether
 * anything was written. The tests keep no data in common, so their order does not matter.
 */
#include "time/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// The member order matters: the tables below fill it by position, from year down to second.
struct Fields {
    std::uint16_t year, month, day, hour, minute, second;
};

// Only a return of exactly 1 counts as success, so any other non-zero result would fail the tests
// too.
bool ToEpoch(const Fields& f, EpochSeconds& out) {
    return CalendarToEpoch(f.year, f.month, f.day, f.hour, f.minute, f.second, out) == 1;
}

// Sentinel outputs that a refused conversion must leave as they are.
constexpr std::uint16_t kUntouched = 0xBEEF;

TEST(DaysInMonth, FollowsTheGregorianLeapRulesAndTheMonthMask) {
    struct Case {
        std::uint16_t month, year, days;
    };
    const Case cases[] = {
        {2, 2000, 29}, {2, 1600, 29}, {2, 1900, 28}, {2, 2100, 28}, {2, 2024, 29},
        {2, 1996, 29}, {2, 2023, 28}, {2, 1, 28},    {1, 2023, 31}, {3, 2023, 31},
        {4, 2023, 30}, {5, 2023, 31}, {6, 2023, 30}, {7, 2023, 31}, {8, 2023, 31},
        {9, 2023, 30}, {10, 2023, 31}, {11, 2023, 30}, {12, 2023, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
    }
}

// 337 is the length of the other eleven months: 337 + 29 = 366 in 2000, 337 + 28 = 365 in 1900.
TEST(DaysInYear, IsFebruaryPlus337) {
    EXPECT_EQ(DaysInYear(2000), 366);
    EXPECT_EQ(DaysInYear(1900), 365);
    EXPECT_EQ(DaysInYear(2024), 366);
    EXPECT_EQ(DaysInYear(2023), 365);
}

TEST(CalendarToEpoch, ConvertsKnownInstants) {
    struct Case {
        Fields f;
        std::int64_t seconds;  // as an unsigned 32-bit count
    };
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{1970, 1, 1, 23, 59, 59}, 86399},
        {{1970, 1, 2, 0, 0, 0}, 86400},
        {{1980, 1, 1, 0, 0, 0}, 315532800},
        {{2000, 2, 29, 12, 0, 0}, 951825600},
        {{2026, 12, 22, 19, 30, 45}, 1797967845},
        {{2038, 1, 19, 3, 14, 7}, 2147483647},
        {{2038, 1, 19, 3, 14, 8}, 2147483648},
        {{2038, 12, 31, 23, 59, 59}, 2177452799},
    };
    for (const Case& c : cases) {
        EpochSeconds out = 0;
        ASSERT_TRUE(ToEpoch(c.f, out)) << c.f.year;
        // Both sides are compared as unsigned because counts from 2147483648 on do not fit a
        // signed 32-bit value: out then holds a negative number with the same bits.
        EXPECT_EQ(static_cast<std::uint32_t>(out), static_cast<std::uint32_t>(c.seconds))
            << c.f.year << "-" << c.f.month << "-" << c.f.day;
    }
}

TEST(CalendarToEpoch, CountsFrom2038_01_19_03_14_08ReadNegative) {
    EpochSeconds out = 0;
    ASSERT_TRUE(ToEpoch({2038, 1, 19, 3, 14, 8}, out));
    EXPECT_LT(out, 0);
    EXPECT_EQ(out, std::numeric_limits<EpochSeconds>::min());
}

TEST(CalendarToEpoch, RefusesOutOfRangeFieldsAndLeavesTheResult) {
    // The rows step just outside each limit: the years 1969 and 2039, hour 24, minute and second
    // 60, month 0 and 13, and days 0 or one past the month's end.
    const Fields refused[] = {
        {1969, 12, 31, 23, 59, 59}, {2039, 1, 1, 0, 0, 0},  {2107, 6, 1, 0, 0, 0},
        {2000, 1, 1, 24, 0, 0},     {2000, 1, 1, 0, 60, 0}, {2000, 1, 1, 0, 0, 60},
        {2000, 0, 1, 0, 0, 0},      {2000, 13, 1, 0, 0, 0}, {2000, 1, 0, 0, 0, 0},
        {2000, 4, 31, 0, 0, 0},     {2001, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0},
        {2000, 2, 30, 0, 0, 0},     {2000, 1, 32, 0, 0, 0},
    };
    for (const Fields& f : refused) {
        // A preset that is neither 0 nor a likely error value, so that clearing the result on
        // refusal would show as well.
        EpochSeconds out = 12345;
        EXPECT_FALSE(ToEpoch(f, out)) << f.year << "-" << f.month << "-" << f.day << " " << f.hour
                                      << ":" << f.minute << ":" << f.second;
        EXPECT_EQ(out, 12345);
    }
}

TEST(CalendarToEpoch, LeapDaysConvertAndMarchFollowsOneDayLater) {
    // 2000 is a leap year through the 400-year rule, the other two through the 4-year rule.
    for (std::uint16_t year : {2000, 2024, 1972}) {
        EpochSeconds leap = 0, march = 0;
        ASSERT_TRUE(ToEpoch({year, 2, 29, 0, 0, 0}, leap)) << year;
        ASSERT_TRUE(ToEpoch({year, 3, 1, 0, 0, 0}, march));
        EXPECT_EQ(march - leap, 86400);
        std::uint16_t y, mo, d, h, mi, s;
        ASSERT_TRUE(EpochToCalendar(leap, y, mo, d, h, mi, s));
        EXPECT_EQ(y, year);
        EXPECT_EQ(mo, 2);
        EXPECT_EQ(d, 29);
    }
}

TEST(EpochToCalendar, ConvertsTheEdgesOfItsRange) {
    struct Case {
        EpochSeconds seconds;
        Fields f;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {86399, {1970, 1, 1, 23, 59, 59}},
        {86400, {1970, 1, 2, 0, 0, 0}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {1797983999, {2026, 12, 22, 23, 59, 59}},
        {2147483647, {2038, 1, 19, 3, 14, 7}},
    };
    for (const Case& c : cases) {
        Fields f{};
        ASSERT_TRUE(EpochToCalendar(c.seconds, f.year, f.month, f.day, f.hour, f.minute, f.second));
        EXPECT_EQ(f.year, c.f.year) << c.seconds;
        EXPECT_EQ(f.month, c.f.month) << c.seconds;
        EXPECT_EQ(f.day, c.f.day) << c.seconds;
        EXPECT_EQ(f.hour, c.f.hour) << c.seconds;
        EXPECT_EQ(f.minute, c.f.minute) << c.seconds;
        EXPECT_EQ(f.second, c.f.second) << c.seconds;
    }
}

TEST(EpochToCalendar, RefusesNegativeCountsAndTouchesNoOutput) {
    // -1 and the minimum are the two ends of the negative range, so a check that caught only one
    // of them would fail here.
    for (EpochSeconds negative : {-1, std::numeric_limits<EpochSeconds>::min()}) {
        std::uint16_t y = kUntouched, mo = kUntouched, d = kUntouched, h = kUntouched,
                      mi = kUntouched, s = kUntouched;
        EXPECT_FALSE(EpochToCalendar(negative, y, mo, d, h, mi, s));
        for (std::uint16_t v : {y, mo, d, h, mi, s}) EXPECT_EQ(v, kUntouched);
    }
}

TEST(EpochToCalendar, IsTheExactInverseOfCalendarToEpoch) {
    // A stride that is prime against days, hours and minutes walks through all kinds of fields.
    for (std::int64_t t = 0; t <= std::numeric_limits<EpochSeconds>::max(); t += 7919 * 1237) {
        const auto seconds = static_cast<EpochSeconds>(t);
        Fields f{};
        ASSERT_TRUE(EpochToCalendar(seconds, f.year, f.month, f.day, f.hour, f.minute, f.second));
        // No count in this loop is negative, so -1 cannot pass for a converted result.
        EpochSeconds back = -1;
        ASSERT_TRUE(ToEpoch(f, back));
        ASSERT_EQ(back, seconds);
    }
}

TEST(SecondsBetween, SubtractsModulo2To32) {
    // The first argument is the later instant: the result is first minus second.
    EXPECT_EQ(SecondsBetween(0, 1), -1);
    EXPECT_EQ(SecondsBetween(77, 77), 0);
    EXPECT_EQ(SecondsBetween(300, 0), 300);
    EpochSeconds start = 0, end = 0;
    ASSERT_TRUE(ToEpoch({2038, 1, 1, 0, 0, 0}, start));
    ASSERT_TRUE(ToEpoch({2038, 12, 31, 23, 59, 59}, end));
    ASSERT_LT(end, 0);  // the later count reads negative
    // start is 2145916800 and end, 2177452799 unsigned, reads -2117514497. Their plain difference
    // is -4263431297; adding 2^32 gives 31535999, one second short of 365 days.
    EXPECT_EQ(SecondsBetween(end, start), 365 * 86400 - 1);
    EXPECT_EQ(SecondsBetween(std::numeric_limits<EpochSeconds>::min(),
                             std::numeric_limits<EpochSeconds>::max()),
              1);
}

TEST(CopyTimestamp, CopiesSourceIntoDestination) {
    // The two words differ, so a copy that swapped time and date would be noticed.
    const DosTimestamp source{0x6B2D, 0x5A8F};
    DosTimestamp destination{0, 0};
    CopyTimestamp(source, destination);
    EXPECT_EQ(destination.time, 0x6B2D);
    EXPECT_EQ(destination.date, 0x5A8F);
}

}  // namespace
