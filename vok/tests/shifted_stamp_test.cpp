/*
 * Checks the parsing of the minutes argument and the computing of the shifted stamp. The stamp
 * tests set a clock through the machine configuration, call ComputeShiftedStamp, and read the
 * result from the shared vokRun. Since vokRun and the configured machine outlive a single case,
 * each case resets the first and configures the second before it computes. Accepted shifts are
 * compared field by field; refused ones must also leave the earlier stamp in place.
 */
#include "vok/shifted_stamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/dos/dos_machine.h"
#include "time/stamp_fields.h"
#include "vok/vok_clock_requests.h"
#include "vok/vok_run_state.h"

namespace {

struct MinutesCase {
    const char* text;
    std::int16_t minutes;
};

TEST(ParseMinutes, ReadsSignedDecimalModulo65536) {
    // The wrapped results follow from arithmetic modulo 65536: 65551 - 65536 is 15, and -32769 +
    // 65536 is 32767. The twenty nines are 10^20 - 1; 10^20 is a multiple of 65536, so 65535
    // remains, which reads as -1. A second sign or a blank after the sign ends the number before
    // its first digit, giving 0.
    const MinutesCase cases[] = {
        {"abc", 0},       {"15abc", 15},    {"+15", 15},      {"--5", 0},
        {"32767", 32767}, {"32768", -32768}, {"65536", 0},    {"65551", 15},
        {"-32768", -32768}, {"-32769", 32767}, {"-30", -30},  {"", 0},
        {"+", 0},         {"- 5", 0},       {"1 2", 1},       {" \t\n\v\f\r-7", -7},
        {"0", 0},         {"007", 7},       {"99999999999999999999", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseMinutes(c.text), c.minutes) << '"' << c.text << '"';
    }
}

// Holds a stamp taken apart, so that a failed comparison prints a readable date and time instead
// of two packed words.
struct Fields {
    std::uint16_t year, month, day, hour, minute, second;
    bool operator==(const Fields&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':' << f.minute
               << ':' << f.second;
}

class ShiftedStampTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallVokClockRequests();
        ResetVokRun();
    }

    static void PinClockAt(const dos::LocalDateTime& at) {
        dos::PinnedClock clock(at);
        dos::MachineConfig config;
        config.clock = clock.AsClock();
        config.pinnedClock = clock;
        dos::ConfigureMachine(config);
    }

    static Fields StampFields() {
        Fields f{};
        TakeStampApart(vokRun.shiftedStamp, f.year, f.month, f.day, f.hour, f.minute, f.second);
        return f;
    }
};

struct ShiftCase {
    dos::LocalDateTime now;
    std::int16_t minutes;
    Fields expected;
};

TEST_F(ShiftedStampTest, RollsOverThroughTheSecondCount) {
    // Seconds come out even because a DOS stamp counts them in steps of two: 59 is stored as 29
    // and reads back as 58.
    const ShiftCase cases[] = {
        // Minutes 0 keep the time, the odd second made even.
        {{2024, 6, 15, 12, 0, 59, 0}, 0, {2024, 6, 15, 12, 0, 58}},
        // Back across midnight and the new year.
        {{2024, 1, 1, 0, 10, 0, 0}, -30, {2023, 12, 31, 23, 40, 0}},
        // Forward across midnight and the new year.
        {{2023, 12, 31, 23, 50, 0, 0}, 30, {2024, 1, 1, 0, 20, 0}},
        // Into a leap day, and out of February in a year without one.
        {{2024, 2, 28, 23, 59, 0, 0}, 1, {2024, 2, 29, 0, 0, 0}},
        {{2023, 2, 28, 23, 59, 0, 0}, 1, {2023, 3, 1, 0, 0, 0}},
        // The widest shifts: 32767 minutes are 22 days 18:07.
        {{2024, 6, 1, 0, 0, 0, 0}, 32767, {2024, 6, 23, 18, 7, 0}},
        {{2024, 6, 30, 0, 0, 0, 0}, -32768, {2024, 6, 7, 5, 52, 0}},
        // The current count reads negative from 2038-01-19 03:14:08 on; shifted back below that
        // instant it is a time like any other.
        {{2038, 2, 1, 0, 0, 0, 0}, -32768, {2038, 1, 9, 5, 52, 0}},
        // The first instant a stamp holds.
        {{1980, 1, 1, 0, 30, 0, 0}, -30, {1980, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ResetVokRun();
        PinClockAt(c.now);
        ASSERT_EQ(ComputeShiftedStamp(c.minutes), ShiftedStampResult::kReady) << c.expected;
        EXPECT_EQ(StampFields(), c.expected);
    }
}

struct RefusedCase {
    const char* why;
    std::optional<dos::LocalDateTime> now;
    std::int16_t minutes;
    ShiftedStampResult result;
};

TEST_F(ShiftedStampTest, RefusesTimesThatNoStampCanHold) {
    // The two cases in 2038 fail after the current time was converted. One minute past 03:14:00 on
    // January 19 exceeds the last signed 32-bit second, 03:14:07, so the sum wraps to a negative
    // count, which lies before 1980. In June the count is negative already, and 30 minutes back do
    // not bring it below the wrap.
    const RefusedCase cases[] = {
        {"clock gives nothing", std::nullopt, 0, ShiftedStampResult::kClockUnusable},
        {"current date past 2038", dos::LocalDateTime{2039, 1, 1, 0, 0, 0, 0}, 0,
         ShiftedStampResult::kClockUnusable},
        {"shifted before 1980", dos::LocalDateTime{1980, 1, 1, 0, 10, 0, 0}, -30,
         ShiftedStampResult::kShiftOutOfRange},
        {"shifted past the last second count", dos::LocalDateTime{2038, 1, 19, 3, 14, 0, 0}, 1,
         ShiftedStampResult::kShiftOutOfRange},
        {"current count negative, shift too small", dos::LocalDateTime{2038, 6, 1, 0, 0, 0, 0},
         -30, ShiftedStampResult::kShiftOutOfRange},
    };
    for (const auto& c : cases) {
        ResetVokRun();
        // Arbitrary marker values, set after the reset, show that a refused shift writes neither
        // word of the stamp.
        vokRun.shiftedStamp = DosTimestamp{0x1234, 0x5678};
        dos::MachineConfig config;
        if (c.now) {
            dos::PinnedClock clock(*c.now);
            config.clock = clock.AsClock();
        } else {
            // An empty time makes the clock request fail; the fields stay zero, and day 0 is
            // refused by the conversion.
            config.clock = [] { return std::optional<dos::LocalDateTime>{}; };
        }
        dos::ConfigureMachine(config);
        EXPECT_EQ(ComputeShiftedStamp(c.minutes), c.result) << c.why;
        EXPECT_EQ(vokRun.shiftedStamp.time, 0x1234) << c.why;
        EXPECT_EQ(vokRun.shiftedStamp.date, 0x5678) << c.why;
    }
}

}  // namespace
