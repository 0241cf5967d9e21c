/*
 * Checks the pinned and host clocks, the parser for date-time settings, and the two DOS services
 * that read the machine's clock. A clock is set on the process-wide machine, then the services are
 * called and their outputs compared field by field. Tests that set a clock share a fixture that
 * puts the default configuration back afterwards.
 */
#include <gtest/gtest.h>

#include "platform/dos/dos_calendar.h"
#include "platform/dos/dos_machine.h"
#include "platform/dos/dos_services.h"

namespace dos {
namespace {

bool Same(const LocalDateTime& a, const LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.hundredths == b.hundredths;
}

TEST(Clock, ParsesTheLocalDateTimeSetting) {
    const auto parsed = ParseLocalDateTime("2024-02-29 13:45:31");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(Same(*parsed, LocalDateTime{2024, 2, 29, 13, 45, 31, 0}));
    EXPECT_TRUE(ParseLocalDateTime("2024-02-29T13:45:31"));
    // Each string breaks one rule: a day the month lacks, a field one past its range, a one-digit
    // month, a trailing blank, a wrong separator, or a sign where a digit belongs.
    for (const char* bad : {"", "2024-02-30 00:00:00", "2023-02-29 00:00:00", "2024-13-01 00:00:00",
                            "2024-01-01 24:00:00", "2024-01-01 12:60:00", "2024-01-01 12:00:60",
                            "2024-1-01 12:00:00", "2024-01-01 12:00:00 ", "2024-01-01_12:00:00",
                            "+024-01-01 12:00:00"}) {
        EXPECT_FALSE(ParseLocalDateTime(bad)) << bad;
    }
}

TEST(Clock, PinnedClockMovesOnlyWhenAdvancedAndCopiesShareIt) {
    PinnedClock clock(LocalDateTime{2023, 12, 31, 23, 59, 30, 0});
    const Clock reader = clock.AsClock();
    // The reader was taken before this copy, so seeing the copy's advance proves that the time
    // itself is shared.
    PinnedClock copy = clock;
    EXPECT_TRUE(Same(*reader(), LocalDateTime{2023, 12, 31, 23, 59, 30, 0}));
    copy.Advance(std::chrono::seconds(45));
    EXPECT_TRUE(Same(*reader(), LocalDateTime{2024, 1, 1, 0, 0, 15, 0}));
    // From 1 January, 31 days lead to 1 February and 28 more to the 29th.
    clock.Advance(std::chrono::hours(24 * 59));  // into the leap day
    EXPECT_TRUE(Same(clock.Now(), LocalDateTime{2024, 2, 29, 0, 0, 15, 0}));
    clock.Advance(std::chrono::seconds(-86400 * 60));
    EXPECT_TRUE(Same(clock.Now(), LocalDateTime{2023, 12, 31, 0, 0, 15, 0}));
}

class TimeServices : public ::testing::Test {
protected:
    void TearDown() override { ConfigureMachine(MachineConfig{}); }
};

TEST_F(TimeServices, ReadTheMachineClockWithTheWeekday) {
    SetClock(PinnedClock(LocalDateTime{2024, 2, 29, 13, 45, 31, 7}).AsClock());
    SystemTime time{};
    ASSERT_EQ(GetSystemTime(time), kSuccess);
    EXPECT_EQ(time.hour, 13);
    EXPECT_EQ(time.minute, 45);
    EXPECT_EQ(time.second, 31);
    EXPECT_EQ(time.hundredths, 7);
    SystemDate date{};
    ASSERT_EQ(GetSystemDate(date), kSuccess);
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 29);
    // Weekdays count from Sunday as 0.
    EXPECT_EQ(date.weekday, 4);  // a Thursday
}

TEST_F(TimeServices, FailWithoutTouchingOutputsWhenTheClockGivesNothingOrADateOutOfRange) {
    // An empty reading makes the services return before they assign their output.
    SetClock([] { return std::optional<LocalDateTime>{}; });
    SystemTime time{1, 2, 3, 4};
    SystemDate date{1999, 9, 9, 9};
    EXPECT_NE(GetSystemTime(time), kSuccess);
    EXPECT_NE(GetSystemDate(date), kSuccess);
    EXPECT_EQ(time.hour, 1);
    EXPECT_EQ(date.year, 1999);

    // These years lie just outside 1980 to 2107. The date service refuses them, while the time
    // service does not look at the year.
    for (int year : {1979, 2108}) {
        SetClock(PinnedClock(LocalDateTime{year, 6, 1, 10, 0, 0, 0}).AsClock());
        EXPECT_NE(GetSystemDate(date), kSuccess) << year;
        EXPECT_EQ(date.year, 1999);
        EXPECT_EQ(GetSystemTime(time), kSuccess) << "the time of day is still there";
    }
}

TEST_F(TimeServices, HostClockGivesTheLocalTime) {
    ConfigureMachine(MachineConfig{});
    const std::time_t before = std::time(nullptr);
    SystemDate date{};
    ASSERT_EQ(GetSystemDate(date), kSuccess);
    std::tm local{};
    localtime_r(&before, &local);
    // The date may only have moved on by a day between the two readings.
    EXPECT_GE(date.year, local.tm_year + 1900);
    // The extra year allows for midnight on New Year's Eve passing between the readings.
    EXPECT_LE(date.year, local.tm_year + 1901);
}

}  // namespace
}  // namespace dos
