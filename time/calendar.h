// Gregorian calendar rules and the conversions between calendar fields and EpochSeconds.
// Plain functions: no state, no allocation, nothing printed.
#pragma once

#include <cstdint>

#include "dos_timestamp.h"

// Days in the month, 28 to 31. The month comes before the year. Callers pass months 1 to 12.
std::uint16_t DaysInMonth(std::uint16_t month, std::uint16_t year);

// 365 or 366.
std::uint16_t DaysInYear(std::uint16_t year);

// Converts 1970-01-01 00:00:00 .. 2038-12-31 23:59:59 into seconds, modulo 2^32 (so from
// 2038-01-19 03:14:08 on the result reads negative). Returns 1, or 0 when a field is out of
// range; result is left untouched then.
std::uint8_t CalendarToEpoch(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                             std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                             EpochSeconds& result);

// Converts a count of 0 .. 2^31 - 1 into calendar fields. Returns 1, or 0 for a negative count;
// none of the six outputs is touched then.
std::uint8_t EpochToCalendar(EpochSeconds seconds, std::uint16_t& year, std::uint16_t& month,
                             std::uint16_t& day, std::uint16_t& hour, std::uint16_t& minute,
                             std::uint16_t& second);

// a - b in 32-bit two's complement, modulo 2^32; positive when a is the later instant.
EpochSeconds SecondsBetween(EpochSeconds a, EpochSeconds b);

// Copies the four bytes of source into destination. The source comes first.
void CopyTimestamp(const DosTimestamp& source, DosTimestamp& destination);
