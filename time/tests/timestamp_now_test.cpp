#include "time/timestamp_now.h"

#include <gtest/gtest.h>

#include "pinned_clock_requests.h"
#include "time/dos_clock_requests.h"
#include "time/stamp_fields.h"

namespace {

// The words of a DOS directory entry, as literals: the time word holds the hours in bits 11-15,
// the minutes in 5-10 and the seconds / 2 in 0-4; the date word the years since 1980 in bits
// 9-15, the month in 5-8 and the day in 0-4. 0x58D0 is 2024-06-16 and 0x5821 2024-01-01.
constexpr std::uint16_t kTime134530 = 0x6DAF;    // 13:45:30
constexpr std::uint16_t kDate20240229 = 0x585D;  // 2024-02-29

class DosTimestampNowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestClock();
        TestClock() = PinnedDosClock{};
        TestClock().hour = 13;
        TestClock().minute = 45;
        TestClock().second = 31;
        TestClock().hundredths = 99;
        TestClock().year = 2024;
        TestClock().month = 2;
        TestClock().day = 29;
    }
    DosTimestamp ts{0xFFFF, 0xFFFF};  // junk that must not survive
};

TEST_F(DosTimestampNowTest, FillsTimeThenDateAndDropsTheOddSecond) {
    DosTimestampNow(ts);
    // The time, the date, and the time again to see that midnight did not come in between.
    EXPECT_EQ(TestClock().requests, "TDT");
    EXPECT_EQ(ts.time, kTime134530);
    EXPECT_EQ(ts.date, kDate20240229);

    std::uint16_t y, mo, d, h, mi, s;
    TakeStampApart(ts, y, mo, d, h, mi, s);
    EXPECT_EQ(s, 30);
}

TEST_F(DosTimestampNowTest, FailedTimeRequestLeavesAllZeroAndAsksNoDate) {
    TestClock().timeFails = true;
    DosTimestampNow(ts);
    EXPECT_EQ(ts.time, 0);
    EXPECT_EQ(ts.date, 0);
    EXPECT_EQ(TestClock().requests, "T");
}

TEST_F(DosTimestampNowTest, FailedDateRequestKeepsTheTimeWordAndZeroesTheDate) {
    TestClock().dateFails = true;
    DosTimestampNow(ts);
    EXPECT_EQ(ts.time, kTime134530);
    EXPECT_EQ(ts.date, 0);
    EXPECT_EQ(TestClock().requests, "TD");
}


// A clock that moves between the requests: whatever instant the reads fall on, time and date
// belong to the same day.
TEST_F(DosTimestampNowTest, ReadsAgainWhenTheReadsStraddleMidnight) {
    struct Case {
        const char* what;
        std::uint8_t second, hundredths;  // at 23:59 on the starting day
        std::uint16_t year;
        std::uint8_t month, day;
        int step;
        const char* requests;
        std::uint16_t time, date;
    };
    const Case cases[] = {
        {"midnight between time and date", 59, 99, 2024, 6, 15, 1, "TDTTDT", 0x0000, 0x58D0},
        {"midnight between date and time", 59, 98, 2024, 6, 15, 1, "TDTTDT", 0x0000, 0x58D0},
        {"new year at 23:59:58", 58, 50, 2023, 12, 31, 75, "TDTTDT", 0x0000, 0x5821},
        {"well before midnight", 58, 0, 2024, 2, 29, 1, "TDT", 0xBF7D /* 23:59:58 */,
         kDate20240229},
    };
    for (const Case& c : cases) {
        TestClock() = PinnedDosClock{};
        TestClock().hour = 23;
        TestClock().minute = 59;
        TestClock().second = c.second;
        TestClock().hundredths = c.hundredths;
        TestClock().year = c.year;
        TestClock().month = c.month;
        TestClock().day = c.day;
        TestClock().stepHundredths = c.step;
        DosTimestampNow(ts);
        EXPECT_EQ(TestClock().requests, c.requests) << c.what;
        EXPECT_EQ(ts.time, c.time) << c.what;
        EXPECT_EQ(ts.date, c.date) << c.what;
    }
}

TEST_F(DosTimestampNowTest, AClockSetBackAgainAndAgainStillGivesAStamp) {
    TestClock().stepHundredths = -1;  // each read earlier than the one before
    DosTimestampNow(ts);
    EXPECT_EQ(TestClock().requests, "TDTTDTTDT");
    // The last round's reads: 13:45:31.93 then the date.
    EXPECT_EQ(ts.time, kTime134530);
    EXPECT_EQ(ts.date, kDate20240229);
}

TEST_F(DosTimestampNowTest, FailedSecondTimeRequestKeepsTheStampOfItsRound) {
    TestClock().timeAnswers = 1;
    DosTimestampNow(ts);
    EXPECT_EQ(TestClock().requests, "TDT");
    EXPECT_EQ(ts.time, kTime134530);  // the odd second dropped
    EXPECT_EQ(ts.date, kDate20240229);
}

TEST_F(DosTimestampNowTest, ReadsTheClockThatWasInstalledLast) {
    // Without requests, as in a program that installed none, no stamp can be read.
    InstallDosClockRequests({nullptr, nullptr});
    DosTimestampNow(ts);
    EXPECT_EQ(ts.time, 0);
    EXPECT_EQ(ts.date, 0);
    EXPECT_EQ(TestClock().requests, "");
    InstallTestClock();
    DosTimestampNow(ts);
    EXPECT_EQ(ts.time, kTime134530);
    EXPECT_EQ(TestClock().requests, "TDT");
}

}  // namespace
