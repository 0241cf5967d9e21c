// The two clock requests that DosTimestampNow makes of DOS (interrupt 21h). Each program that
// contains the time module supplies them: the touch tool asks DOS directly, the plug-in asks
// through its host's DOS-call service. Unit tests supply a pinned clock.
#pragma once

#include <cstdint>

// Get System Time (function 2Ch). Returns 1 when the request succeeded (carry clear) and fills
// the four outputs; returns 0 and leaves them untouched on failure.
std::uint8_t RequestDosTime(std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second,
                            std::uint8_t& hundredths);

// Get System Date (function 2Ah). Returns 1 and fills year (full), month and day, or 0 and
// leaves them untouched. The weekday that DOS also gives is not passed on.
std::uint8_t RequestDosDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day);
