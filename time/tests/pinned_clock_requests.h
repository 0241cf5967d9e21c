// A pinned clock behind the two DOS clock requests, for the time module's own tests.
#pragma once

#include <cstdint>
#include <string>

struct PinnedDosClock {
    std::uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
    std::uint16_t year = 1980;
    std::uint8_t month = 1, day = 1;
    bool timeFails = false;
    bool dateFails = false;
    std::string requests;  // "T" per time request, "D" per date request, in call order
};

// The clock that RequestDosTime and RequestDosDate answer from in these tests.
PinnedDosClock& TestClock();
