/*
 * Does date arithmetic on plain local fields through std::chrono, treating them as if they were
 * UTC so that no time zone or daylight saving shift enters. AddSeconds and WeekdayOf do not
 * validate their input; IsValidLocalDateTime is the check for that.
 */
#include "dos_calendar.h"

namespace dos {

namespace {

std::chrono::year_month_day DateOf(const LocalDateTime& when) {
    return std::chrono::year{when.year} / std::chrono::month{static_cast<unsigned>(when.month)} /
           std::chrono::day{static_cast<unsigned>(when.day)};
}

}  // namespace

bool IsValidLocalDateTime(const LocalDateTime& when) {
    // Ranges are tested before DateOf because chrono's month and day keep only small values, and
    // an oversized number could turn into a valid one.
    if (when.month < 1 || when.month > 12 || when.day < 1 || when.day > 31) return false;
    if (when.year < -32767 || when.year > 32767) return false;
    // ok() knows the month lengths and leap years, so 30 February fails here.
    return DateOf(when).ok() && when.hour >= 0 && when.hour <= 23 && when.minute >= 0 &&
           when.minute <= 59 && when.second >= 0 && when.second <= 59 && when.hundredths >= 0 &&
           when.hundredths <= 99;
}

LocalDateTime AddSeconds(const LocalDateTime& when, std::chrono::seconds by) {
    using namespace std::chrono;
    const sys_seconds start = sys_days{DateOf(when)} + hours{when.hour} + minutes{when.minute} +
                              seconds{when.second};
    const sys_seconds moved = start + by;
    // floor rounds towards the past even before 1970, which keeps the time of day from going
    // negative. 31 December 23:59:58 plus 3 seconds gives 1 January 00:00:01.
    const sys_days day = floor<days>(moved);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{moved - day};
    // Starting from a copy carries the hundredths over unchanged.
    LocalDateTime out = when;
    out.year = static_cast<int>(date.year());
    out.month = static_cast<int>(static_cast<unsigned>(date.month()));
    out.day = static_cast<int>(static_cast<unsigned>(date.day()));
    out.hour = static_cast<int>(clock.hours().count());
    out.minute = static_cast<int>(clock.minutes().count());
    out.second = static_cast<int>(clock.seconds().count());
    return out;
}

int WeekdayOf(int year, int month, int day) {
    const std::chrono::year_month_day date = std::chrono::year{year} /
                                             std::chrono::month{static_cast<unsigned>(month)} /
                                             std::chrono::day{static_cast<unsigned>(day)};
    return static_cast<int>(std::chrono::weekday{std::chrono::sys_days{date}}.c_encoding());
}

}  // namespace dos
