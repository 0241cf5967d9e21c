// The two clock requests that DosTimestampNow makes of DOS (interrupt 21h), as a program gives
// them to the time module: the touch tool asks DOS directly, the plug-in asks through its
// host's DOS-call service, unit tests answer from a pinned clock. A program installs its
// requests once at start; until then every request fails.
#pragma once

#include <cstdint>

// Get System Time (function 2Ch). Returns 1 when the request succeeded (carry clear) and fills
// the four outputs; returns 0 and leaves them untouched on failure.
using DosTimeRequest = std::uint8_t (*)(std::uint8_t& hour, std::uint8_t& minute,
                                        std::uint8_t& second, std::uint8_t& hundredths);

// Get System Date (function 2Ah). Returns 1 and fills year (full), month and day, or 0 and
// leaves them untouched. The weekday that DOS also gives is not passed on.
using DosDateRequest = std::uint8_t (*)(std::uint16_t& year, std::uint8_t& month,
                                        std::uint8_t& day);

struct DosClockRequests {
    DosTimeRequest requestTime;
    DosDateRequest requestDate;
};

// Makes requests the clock that DosTimestampNow reads from now on; a null request fails every
// time it is made. Returns 1.
std::uint8_t InstallDosClockRequests(const DosClockRequests& requests);

// The installed requests, as DosTimestampNow makes them: 0 when none is installed.
std::uint8_t RequestDosTime(std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second,
                            std::uint8_t& hundredths);
std::uint8_t RequestDosDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day);
