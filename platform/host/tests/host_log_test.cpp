#include "platform/host/host_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_machine.h"

namespace {

std::string Format(const dos::LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// A clock that moves on by step hundredths at every reading, and remembers what it showed.
struct SteppingClock {
    struct State {
        State(dos::LocalDateTime start, long step)
            : clock(start), stepHundredths(step), hundredths(start.hundredths) {}
        dos::PinnedClock clock;
        long stepHundredths;
        long hundredths;  // within the pinned second
        int readings = 0;
        std::vector<dos::LocalDateTime> shown;
    };
    std::shared_ptr<State> state;

    SteppingClock(dos::LocalDateTime start, long step)
        : state(std::make_shared<State>(start, step)) {}
    dos::Clock AsClock() const {
        auto s = state;
        return [s]() -> std::optional<dos::LocalDateTime> {
            dos::LocalDateTime now = s->clock.Now();
            now.hundredths = static_cast<int>(s->hundredths);
            s->shown.push_back(now);
            ++s->readings;
            long next = s->hundredths + s->stepHundredths;
            long seconds = 0;
            while (next >= 100) next -= 100, ++seconds;
            while (next < 0) next += 100, --seconds;
            s->hundredths = next;
            if (seconds != 0) s->clock.Advance(std::chrono::seconds(seconds));
            return now;
        };
    }
};

struct MidnightCase {
    const char* title;
    dos::LocalDateTime start;
    long stepHundredths;
};

void PrintTo(const MidnightCase& c, std::ostream* out) { *out << c.title; }

class LogStampMidnight : public testing::TestWithParam<MidnightCase> {};

// Whatever reading midnight falls between, the stamp is a date and time the clock showed
// together, never the new day's time with the old day's date (a stamp a day early).
TEST_P(LogStampMidnight, DateAndTimeAreOfOneInstant) {
    SteppingClock clock(GetParam().start, GetParam().stepHundredths);
    dos::MachineConfig config;
    config.clock = clock.AsClock();
    dos::ConfigureMachine(std::move(config));
    const std::string stamp = host::LogStamp();
    std::set<std::string> shown;
    for (const auto& t : clock.state->shown) shown.insert(Format(t));
    EXPECT_EQ(shown.count(stamp), 1u) << stamp;
    EXPECT_LE(clock.state->readings, 12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogStampMidnight,
    testing::Values(
        // Midnight between the first time and the date.
        MidnightCase{"BeforeTheDate", {2026, 12, 22, 23, 59, 59, 99}, 1},
        // Midnight between the date and the second time.
        MidnightCase{"AfterTheDate", {2026, 12, 22, 23, 59, 59, 98}, 1},
        // At the end of a year and of February in a leap year.
        MidnightCase{"NewYear", {2026, 12, 31, 23, 59, 59, 99}, 1},
        MidnightCase{"LeapDay", {2028, 2, 29, 23, 59, 59, 99}, 1},
        // A day without midnight near.
        MidnightCase{"Noon", {2026, 12, 22, 12, 0, 0, 0}, 1}),
    [](const auto& entry) { return std::string(entry.param.title); });

// A clock that goes back at every reading never gives two times in order: the stamp still
// comes after a few readings.
TEST(LogStamp, AClockThatKeepsGoingBackHoldsNothingUp) {
    SteppingClock clock({2026, 12, 22, 12, 0, 30, 0}, -100);
    dos::MachineConfig config;
    config.clock = clock.AsClock();
    dos::ConfigureMachine(std::move(config));
    const std::string stamp = host::LogStamp();
    EXPECT_EQ(stamp.substr(0, 16), "2026-12-22 12:00");
    EXPECT_LE(clock.state->readings, 12);
}

}  // namespace
