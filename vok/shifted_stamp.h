// The one stamp of a run: the current local date and time moved by a signed number of minutes.
#pragma once

#include <cstdint>

// Reads a minutes argument: skips leading white space (09h to 0Dh and the blank), takes one
// optional sign and the decimal digits up to the first other character. Without a digit the
// number is 0. The value is reduced modulo 65536 to a signed 16-bit number, so 32768 reads as
// -32768 and 65536 as 0. Never fails.
std::int16_t ParseMinutes(const char* text);

enum class ShiftedStampResult : std::uint8_t {
    kReady,            // vokRun.shiftedStamp holds the shifted stamp
    kClockUnusable,    // the current date and time could not be read or converted
    kShiftOutOfRange,  // the shifted time lies before 1980 or past what a second count holds
};

// Computes vokRun.shiftedStamp from the current time and minutes, through vokRun's seconds
// count and calendar fields. Leaves the shifted stamp untouched unless it returns kReady.
ShiftedStampResult ComputeShiftedStamp(std::int16_t minutes);
