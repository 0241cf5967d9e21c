#include "time/timestamp_now.h"

#include <gtest/gtest.h>

#include "pinned_clock_requests.h"
#include "time/stamp_fields.h"

namespace {

class DosTimestampNowTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    EXPECT_EQ(TestClock().requests, "TD");
    EXPECT_EQ(ts.time >> 11, 13);
    EXPECT_EQ((ts.time >> 5) & 63, 45);
    EXPECT_EQ(ts.time & 31, 15);
    EXPECT_EQ(ts.date & 31, 29);
    EXPECT_EQ((ts.date >> 5) & 15, 2);
    EXPECT_EQ(ts.date >> 9, 2024 - 1980);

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
    EXPECT_EQ(ts.time, (13 << 11) | (45 << 5) | 15);
    EXPECT_EQ(ts.date, 0);
    EXPECT_EQ(TestClock().requests, "TD");
}

}  // namespace
