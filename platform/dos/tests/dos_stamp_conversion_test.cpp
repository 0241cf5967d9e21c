#include "platform/dos/dos_stamp_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace dos {
namespace {

class StampConversion : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

std::uint16_t TimeWord(int h, int m, int s) { return static_cast<std::uint16_t>(h << 11 | m << 5 | s / 2); }
std::uint16_t DateWord(int y, int mo, int d) {
    return static_cast<std::uint16_t>((y - 1980) << 9 | mo << 5 | d);
}

TEST_F(StampConversion, HostTimesBecomeLocalWordsInTwoSecondSteps) {
    // 2024-02-29 13:45:31 UTC
    EXPECT_EQ(HostTimeToDosWords(1709214331), (DosWords{TimeWord(13, 45, 30), DateWord(2024, 2, 29)}));
    // 1980-01-01 00:00:00 and 2107-12-31 23:59:59 are the ends of what a stamp holds.
    EXPECT_EQ(HostTimeToDosWords(315532800), (DosWords{0, DateWord(1980, 1, 1)}));
    EXPECT_EQ(HostTimeToDosWords(4354819199), (DosWords{TimeWord(23, 59, 58), DateWord(2107, 12, 31)}));
}

TEST_F(StampConversion, TimesOutsideTheDosRangeReadAsTheInvalidStamp) {
    for (std::time_t outside : {std::time_t{157766400} /* 1975 */, std::time_t{315532799},
                                std::time_t{4354819200}, std::time_t{4417977600} /* 2110 */}) {
        EXPECT_EQ(HostTimeToDosWords(outside), DosWords{}) << outside;
    }
}

TEST_F(StampConversion, WordsRoundTripThroughHostTime) {
    for (auto [time, date] : {std::pair{TimeWord(0, 0, 0), DateWord(1980, 1, 1)},
                              std::pair{TimeWord(23, 59, 58), DateWord(2107, 12, 31)},
                              std::pair{TimeWord(12, 30, 14), DateWord(2000, 2, 29)}}) {
        const auto host = DosWordsToHostTime(time, date);
        ASSERT_TRUE(host);
        EXPECT_EQ(HostTimeToDosWords(*host), (DosWords{time, date}));
    }
}

TEST_F(StampConversion, RefusesWordsThatAreNoRealDateOrTime) {
    const std::uint16_t goodTime = TimeWord(12, 0, 0);
    const std::uint16_t goodDate = DateWord(2024, 5, 1);
    const std::pair<std::uint16_t, std::uint16_t> bad[] = {
        {goodTime, 0},                              // month 0, day 0
        {goodTime, DateWord(2024, 0, 1)},           // month 0
        {goodTime, DateWord(2024, 13, 1)},          // month 13
        {goodTime, DateWord(2024, 5, 0)},           // day 0
        {goodTime, DateWord(2023, 2, 29)},          // not a leap year
        {goodTime, DateWord(2100, 2, 29)},          // century year
        {goodTime, DateWord(2024, 4, 31)},
        {TimeWord(24, 0, 0), goodDate},
        {TimeWord(12, 60, 0), goodDate},
        {static_cast<std::uint16_t>(goodTime | 30), goodDate},  // 60 seconds
    };
    for (auto [time, date] : bad) {
        EXPECT_FALSE(AreValidDosWords(time, date)) << std::hex << time << " " << date;
        EXPECT_FALSE(DosWordsToHostTime(time, date)) << std::hex << time << " " << date;
    }
    EXPECT_TRUE(AreValidDosWords(goodTime, DateWord(2000, 2, 29)));
}

}  // namespace
}  // namespace dos
