// The Enter keystroke in the BIOS keyboard ring, with the module run in this process by the
// host library, so the test can set up and watch the ring itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "nodrix/tests/in_process_session.h"

namespace {

using nodrix_test::InProcessSession;
using Words = std::vector<std::uint16_t>;

constexpr std::uint16_t kHead = 0x1A;
constexpr std::uint16_t kTail = 0x1C;
constexpr std::uint16_t kEnter = 0x1C0D;

struct RingCase {
    const char* title;
    std::uint16_t head;
    Words waiting;
    std::uint16_t enterCell;  // where the Enter goes
    std::uint16_t tailAfter;
};

// A failing case is named by its title, not by its bytes.
void PrintTo(const RingCase& c, std::ostream* os) { *os << c.title; }

class StuffEnterKeyRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(StuffEnterKeyRing, StoresEnterAtTheTailAndMovesTheTailOn) {
    const auto& c = GetParam();
    InProcessSession s(1, InProcessSession::kReadOnlyMessage);
    ASSERT_TRUE(s.started()) << s.problem();
    s.SetRing(c.head, c.waiting);
    ASSERT_TRUE(s.session().RunEvent());
    EXPECT_EQ(s.bios().Word(c.enterCell), kEnter);
    EXPECT_EQ(s.bios().Word(kTail), c.tailAfter);
    Words expected = c.waiting;
    expected.push_back(kEnter);
    // The host's reads after the event: what was waiting, then the Enter.
    EXPECT_EQ(s.session().LastEvent().localKeyboard, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, StuffEnterKeyRing,
    ::testing::Values(RingCase{"EmptyRing", 0x2A, {}, 0x2A, 0x2C},
                      RingCase{"TailAtLastCellWraps", 0x3C, {}, 0x3C, 0x1E},
                      RingCase{"TailAtFirstCellMovesOn", 0x1E, {}, 0x1E, 0x20},
                      RingCase{"BehindWaitingKeystrokes", 0x38, {0x1E61, 0x3062, 0x2E63}, 0x1E, 0x20},
                      RingCase{"FourteenWaitingLeaveRoomForOne", 0x20,
                               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 0x3C, 0x1E}),
    [](const auto& p) { return std::string(p.param.title); });

TEST(StuffEnterKey, FullRingIsLeftUntouched) {
    InProcessSession s(1, InProcessSession::kReadOnlyMessage);
    ASSERT_TRUE(s.started()) << s.problem();
    const Words full = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    s.SetRing(0x24, full);
    const std::uint16_t tail = s.bios().Word(kTail);
    const std::uint16_t cellAtTail = s.bios().Word(tail);
    ASSERT_TRUE(s.session().RunEvent());
    EXPECT_EQ(s.bios().Word(kTail), tail);
    EXPECT_EQ(s.bios().Word(tail), cellAtTail);
    EXPECT_EQ(s.session().LastEvent().localKeyboard, full);
}

TEST(StuffEnterKey, ConcurrentKeyboardLosesNoKeystrokeAndKeepsTheTailOnTheRing) {
    constexpr int kRuns = 400;
    InProcessSession s(kRuns, InProcessSession::kReadOnlyMessage);
    ASSERT_TRUE(s.started()) << s.problem();

    std::atomic<bool> done{false};
    Words stored;  // keystrokes the keyboard handler put into the ring, in order
    // The typist keeps up to ten keystrokes waiting, so the ring always has room for the Enter
    // and every stuffed Enter must arrive.
    std::thread keyboard([&] {
        std::uint16_t n = 1;
        while (!done.load()) {
            s.bios().DisableInterrupts();
            const int waiting = ((s.bios().Word(kTail) - s.bios().Word(kHead) + 32) % 32) / 2;
            s.bios().EnableInterrupts();
            if (waiting < 10 && s.bios().StoreKeystroke(n)) {
                stored.push_back(n);
                n = static_cast<std::uint16_t>(n % 0x7FFF + 1);
                if (n == kEnter) ++n;
            }
            std::this_thread::yield();
        }
    });
    std::atomic<bool> tailLeftRing{false};
    std::thread watcher([&] {
        while (!done.load()) {
            s.bios().DisableInterrupts();
            const std::uint16_t tail = s.bios().Word(kTail);
            s.bios().EnableInterrupts();
            if (tail < 0x1E || tail > 0x3C || (tail & 1) != 0) tailLeftRing = true;
        }
    });
    int events = 0;
    while (s.session().RunEvent()) ++events;
    done = true;
    keyboard.join();
    watcher.join();
    // Whatever the last event left behind.
    Words read;
    for (const auto& event : s.session().KeyboardReads()) {
        read.insert(read.end(), event.words.begin(), event.words.end());
    }
    while (auto w = s.bios().ReadKeystroke()) read.push_back(*w);

    EXPECT_EQ(events, kRuns);
    EXPECT_FALSE(tailLeftRing.load());
    Words typed;
    int enters = 0;
    for (const std::uint16_t w : read) {
        if (w == kEnter) {
            ++enters;
        } else {
            typed.push_back(w);
        }
    }
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(typed, stored);
    EXPECT_EQ(enters, kRuns);
}

}  // namespace
