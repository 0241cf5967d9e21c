// The DOS date-and-time stamp and the second count that both programs reason in.
#pragma once

#include <cstdint>

// A stamp as DOS keeps it in a directory entry: the time word, then the date word, each
// little-endian. Time: bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours. Date: bits 0-4 day,
// 5-8 month, 9-15 year - 1980. Two-second resolution, 1980-01-01 to the end of 2107.
struct DosTimestamp {
    std::uint16_t time;
    std::uint16_t date;
};
static_assert(sizeof(DosTimestamp) == 4, "a DOS stamp is four bytes");

// Seconds since 1970-01-01 00:00:00 on the local clock, 86400 to the day, no time zone.
// Signed; arithmetic on it is modulo 2^32.
using EpochSeconds = std::int32_t;
