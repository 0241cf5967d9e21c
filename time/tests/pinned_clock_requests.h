// A clock behind the two DOS clock requests, for the time module's own tests: pinned, or
// moving by a fixed step after every request so that a test can make reads straddle midnight.
#pragma once

#include <cstdint>
#include <string>

struct PinnedDosClock {
    std::uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
    std::uint16_t year = 1980;
    std::uint8_t month = 1, day = 1;
    // Hundredths of a second the clock moves after each request (negative: it is set back).
    int stepHundredths = 0;
    bool timeFails = false;
    int timeAnswers = -1;  // time requests answered before they fail; -1: all of them
    bool dateFails = false;
    std::string requests;  // "T" per time request, "D" per date request, in call order
};

// The clock that the installed requests answer from in these tests.
PinnedDosClock& TestClock();

// Installs TestClock's requests as the time module's clock.
void InstallTestClock();
