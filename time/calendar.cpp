/*
 * Walks whole years, then whole months, in both directions, so that DaysInMonth holds the only
 * leap-year rule. CalendarToEpoch checks every field before it writes its result. EpochToCalendar
 * refuses negative counts, so dates past the signed limit convert one way only.
 */
#include "calendar.h"

namespace {

// Bit m set: month m has 31 days (January, March, May, July, August, October, December).
constexpr std::uint16_t kLongMonthMask = 0x15AA;

}  // namespace

std::uint16_t DaysInMonth(std::uint16_t month, std::uint16_t year) {
    if (month == 2) {
        // By these tests February has 29 days in 2024, 28 in 1900 and 29 in 2000.
        if (year % 4u != 0) return 28;
        if (year % 100u != 0) return 29;
        if (year % 400u != 0) return 28;
        return 29;
    }
    // Callers pass 1 to 12; a larger value reads a clear bit rather than shifting past the word.
    const unsigned longMonth = month < 16 ? (kLongMonthMask >> month) & 1u : 0u;
    return static_cast<std::uint16_t>(30u + longMonth);
}

std::uint16_t DaysInYear(std::uint16_t year) {
    // The other eleven months have 337 days together: 28 + 337 = 365, 29 + 337 = 366.
    return static_cast<std::uint16_t>(DaysInMonth(2, year) + 337u);
}

std::uint8_t CalendarToEpoch(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                             std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                             EpochSeconds& result) {
    if (year < 1970 || year > 2038 || hour > 23 || minute > 59 || second > 59) return 0;
    if (month < 1 || month > 12) return 0;
    // The month is checked before this because DaysInMonth expects 1 to 12.
    if (day < 1 || day > DaysInMonth(month, year)) return 0;

    std::uint32_t days = 0;
    for (std::uint16_t y = 1970; y < year; ++y) days += DaysInYear(y);
    for (std::uint16_t m = 1; m < month; ++m) days += DaysInMonth(m, year);

    // Days count from 1, hence the minus one: 1970-02-01 00:00:00 gives (31 + 1 - 1) * 86400 =
    // 2678400.
    const std::uint32_t total = (days + std::uint32_t{day} - 1u) * 86400u +
                                std::uint32_t{hour} * 3600u + std::uint32_t{minute} * 60u +
                                std::uint32_t{second};
    // The count is kept modulo 2^32; from 2038-01-19 03:14:08 on its top bit is set.
    result = static_cast<EpochSeconds>(total);
    return 1;
}

std::uint8_t EpochToCalendar(EpochSeconds seconds, std::uint16_t& year, std::uint16_t& month,
                             std::uint16_t& day, std::uint16_t& hour, std::uint16_t& minute,
                             std::uint16_t& second) {
    if (seconds < 0) return 0;

    std::uint32_t t = static_cast<std::uint32_t>(seconds);
    second = static_cast<std::uint16_t>(t % 60u);
    t /= 60u;
    minute = static_cast<std::uint16_t>(t % 60u);
    t /= 60u;
    hour = static_cast<std::uint16_t>(t % 24u);
    std::uint32_t n = t / 24u + 1u;  // day number, 1 for 1970-01-01

    std::uint16_t y = 1970;
    // Strictly less, because n counts from 1: 365 stays in 1970 as December 31, while 366 leaves n
    // = 1 in 1971.
    while (DaysInYear(y) < n) {
        n -= DaysInYear(y);
        ++y;
    }
    std::uint16_t m = 1;
    while (DaysInMonth(m, y) < n) {
        n -= DaysInMonth(m, y);
        ++m;
    }
    year = y;
    month = m;
    day = static_cast<std::uint16_t>(n);
    return 1;
}

EpochSeconds SecondsBetween(EpochSeconds a, EpochSeconds b) {
    // Subtracting as unsigned avoids signed overflow: a = -2147483648 and b = 2147483647 give 1.
    return static_cast<EpochSeconds>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

void CopyTimestamp(const DosTimestamp& source, DosTimestamp& destination) {
    destination.time = source.time;
    destination.date = source.date;
}
