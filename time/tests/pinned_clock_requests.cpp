#include "pinned_clock_requests.h"

#include "time/dos_clock_requests.h"

PinnedDosClock& TestClock() {
    static PinnedDosClock clock;
    return clock;
}

std::uint8_t RequestDosTime(std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second,
                            std::uint8_t& hundredths) {
    PinnedDosClock& c = TestClock();
    c.requests += 'T';
    if (c.timeFails) return 0;
    hour = c.hour;
    minute = c.minute;
    second = c.second;
    hundredths = c.hundredths;
    return 1;
}

std::uint8_t RequestDosDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day) {
    PinnedDosClock& c = TestClock();
    c.requests += 'D';
    if (c.dateFails) return 0;
    year = c.year;
    month = c.month;
    day = c.day;
    return 1;
}
