/*
 * Answers the time module's two clock requests from one shared PinnedDosClock. An answered request
 * logs its letter, copies the fields out and then steps the clock; a refused one is logged but
 * leaves clock and outputs alone.
 */
#include "pinned_clock_requests.h"

#include "time/calendar.h"
#include "time/dos_clock_requests.h"

namespace {

constexpr int kHundredthsPerDay = 24 * 60 * 60 * 100;

// Moves the clock by its step, carrying into the date across midnight either way.
void Step(PinnedDosClock& c) {
    // Example: 23:59:59.99 with a step of 1 gives 8640000, which the first loop turns into 0 and
    // the next day.
    int of = ((c.hour * 60 + c.minute) * 60 + c.second) * 100 + c.hundredths + c.stepHundredths;
    while (of >= kHundredthsPerDay) {
        of -= kHundredthsPerDay;
        if (++c.day > DaysInMonth(c.month, c.year)) {
            c.day = 1;
            if (++c.month > 12) {
                c.month = 1;
                ++c.year;
            }
        }
    }
    while (of < 0) {
        of += kHundredthsPerDay;
        if (--c.day == 0) {
            if (--c.month == 0) {
                c.month = 12;
                --c.year;
            }
            // The day is looked up after month and year have moved back: from 1 March 2024 this
            // gives 29.
            c.day = static_cast<std::uint8_t>(DaysInMonth(c.month, c.year));
        }
    }
    c.hundredths = static_cast<std::uint8_t>(of % 100);
    c.second = static_cast<std::uint8_t>(of / 100 % 60);
    c.minute = static_cast<std::uint8_t>(of / 6000 % 60);
    c.hour = static_cast<std::uint8_t>(of / 360000);
}

std::uint8_t PinnedTime(std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second,
                            std::uint8_t& hundredths) {
    PinnedDosClock& c = TestClock();
    c.requests += 'T';
    if (c.timeFails || c.timeAnswers == 0) return 0;
    // A negative count is never decremented, so -1 keeps answering.
    if (c.timeAnswers > 0) --c.timeAnswers;
    hour = c.hour;
    minute = c.minute;
    second = c.second;
    hundredths = c.hundredths;
    Step(c);
    return 1;
}

std::uint8_t PinnedDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day) {
    PinnedDosClock& c = TestClock();
    c.requests += 'D';
    if (c.dateFails) return 0;
    year = c.year;
    month = c.month;
    day = c.day;
    Step(c);
    return 1;
}

}  // namespace

PinnedDosClock& TestClock() {
    // Settings and the request log outlive a test, so each test must assign a fresh clock.
    static PinnedDosClock clock;
    return clock;
}

void InstallTestClock() { InstallDosClockRequests({PinnedTime, PinnedDate}); }
