// Host file times and DOS date and time words: local time in two-second steps, 1980 to 2107.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace dos {

struct DosWords {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    bool operator==(const DosWords&) const = default;
};

// The words of a host time in local time, seconds rounded down to an even number: localtime_r's
// fields, or, for a time in the quarter-hour slot held, the same fields from the offset that
// localtime_r showed at both ends of the slot (see LocalOffsetSlot). A time
// outside 1980-01-01 .. 2107-12-31 (or one the host cannot take apart) gives time 0 and date 0,
// the invalid stamp, rather than a wrapped year.
DosWords HostTimeToDosWords(std::time_t when);

// True when the words hold a real date and time: month 1-12, a day that the month has, hour
// 0-23, minute 0-59, seconds / 2 at most 29.
bool AreValidDosWords(std::uint16_t time, std::uint16_t date);

// The host time of the local date and time in the words; nothing when they are not valid or
// the host cannot convert them. Exactly mktime's answer (a time in the spring-forward gap is
// taken with the offset before it). The last answer is remembered with the TZ it was made
// under and given again for the same words and the same TZ without asking mktime, which with TZ
// unset would stat /etc/localtime each time; whether TZ changed is told without a getenv each
// time (TzWatch). With TZ unset, a /etc/localtime replaced while the
// process runs is therefore taken up at the next conversion of other words, not for the
// remembered ones (localtime_r, behind HostTimeToDosWords, takes it up only once tzset runs,
// called by the process or inside mktime).
std::optional<std::time_t> DosWordsToHostTime(std::uint16_t time, std::uint16_t date);

}  // namespace dos
