#include "platform/host/host_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_machine.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/text_lines.h"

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

namespace {

// A FIFO whose reader holds it open and reads only when told, filled to the brim.
struct FullFifo {
    bbs_test::ScratchDir scratch;
    std::string path = scratch.File("log.fifo");
    int reader = -1;
    FullFifo() {
        if (::mkfifo(path.c_str(), 0644) != 0) return;
        reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string block(512, 'x');
        while (::write(writer, block.data(), block.size()) > 0) {
        }
        ::close(writer);
    }
    ~FullFifo() {
        if (reader >= 0) ::close(reader);
    }
    // Everything waiting in the FIFO.
    std::string Drain() const {
        std::string all;
        char buffer[4096];
        for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
            all.append(buffer, static_cast<std::size_t>(got));
        }
        return all;
    }
};

// A log that takes nothing: the first line waits the wait limit and is dropped, the next ones
// are dropped at once while it stays full, and once there is room a line goes out whole again.
TEST(HostLogStalled, DropsWhatTheLogDoesNotTakeInTimeAndCountsIt) {
    dos::ConfigureMachine(dos::MachineConfig{});
    FullFifo fifo;
    ASSERT_GE(fifo.reader, 0);
    host::HostLog log;
    ASSERT_TRUE(log.Open(fifo.path));
    log.SetWaitLimit(std::chrono::milliseconds(150));
    using Clock = std::chrono::steady_clock;
    const auto first = Clock::now();
    log.Write("host", "first");
    const auto waited = Clock::now() - first;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    const auto second = Clock::now();
    log.Write("host", "second");
    log.Write("host", "third");
    EXPECT_LT(Clock::now() - second, std::chrono::milliseconds(100)) << "a stalled log was waited on again";
    EXPECT_EQ(log.Dropped(), 3u);

    const std::string before = fifo.Drain();
    EXPECT_EQ(before.find("first"), std::string::npos) << "a dropped line went out";
    log.Write("host", "fourth");
    EXPECT_EQ(log.Dropped(), 3u);
    const std::string after = fifo.Drain();
    ASSERT_EQ(bbs_test::Lines(after).size(), 1u) << after;
    EXPECT_NE(after.find(" [host] fourth"), std::string::npos) << after;
}

// Only a file that Open made and nothing was written to is removed, and only while its name
// still leads to it.
TEST(HostLogStalled, RemovesOnlyAnEmptyLogItMade) {
    dos::ConfigureMachine(dos::MachineConfig{});
    bbs_test::ScratchDir scratch;
    const std::string made = scratch.File("made.log");
    {
        host::HostLog log;
        ASSERT_TRUE(log.Open(made));
        EXPECT_TRUE(log.RemoveIfCreatedEmpty());
        EXPECT_FALSE(std::filesystem::exists(made));
    }
    {
        host::HostLog log;
        ASSERT_TRUE(log.Open(made));
        log.Write("host", "a line");
        EXPECT_FALSE(log.RemoveIfCreatedEmpty());
        EXPECT_TRUE(std::filesystem::exists(made));
    }
    const std::string there = scratch.File("there.log");
    bbs_test::WriteFile(there);
    {
        host::HostLog log;
        ASSERT_TRUE(log.Open(there));
        EXPECT_FALSE(log.RemoveIfCreatedEmpty());
        EXPECT_TRUE(std::filesystem::exists(there));
    }
    {
        // Renamed away and another file put under the name: neither is removed.
        host::HostLog log;
        const std::string moved = scratch.File("moved.log");
        const std::string fresh = scratch.File("fresh.log");
        ASSERT_TRUE(log.Open(fresh));
        std::filesystem::rename(fresh, moved);
        bbs_test::WriteFile(fresh);
        EXPECT_FALSE(log.RemoveIfCreatedEmpty());
        EXPECT_TRUE(std::filesystem::exists(fresh));
        EXPECT_TRUE(std::filesystem::exists(moved));
    }
}

}  // namespace
