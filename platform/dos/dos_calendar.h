// Calendar arithmetic on local dates and times, with no time zone: what the pinned clock and
// the date service need.
#pragma once

#include <chrono>

#include "dos_machine.h"

namespace dos {

// True when every field is in range (a day that the month has; hundredths 0-99).
bool IsValidLocalDateTime(const LocalDateTime& when);

// when moved by `by` seconds (either way), days, months and years rolling over.
LocalDateTime AddSeconds(const LocalDateTime& when, std::chrono::seconds by);

// The weekday of a valid date, 0 for Sunday.
int WeekdayOf(int year, int month, int day);

}  // namespace dos
