// The touch tool asks DOS itself for the time of day and the date.
#include "vok/vok_clock_requests.h"

#include "platform/dos/dos_services.h"
#include "time/dos_clock_requests.h"

namespace {

// Gives 1 with all four fields filled, or 0 with the caller's values untouched: DOS answers into a
// local first.
std::uint8_t AskDosForTime(std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second,
                           std::uint8_t& hundredths) {
    dos::SystemTime now{};
    if (dos::GetSystemTime(now) != dos::kSuccess) {
        return 0;
    }
    hour = now.hour;
    minute = now.minute;
    second = now.second;
    hundredths = now.hundredths;
    return 1;
}

// Follows the same rule as the time request: the outputs are written only after DOS reports
// success.
std::uint8_t AskDosForDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day) {
    dos::SystemDate today{};
    if (dos::GetSystemDate(today) != dos::kSuccess) {
        return 0;
    }
    year = today.year;
    month = today.month;
    day = today.day;
    return 1;
}

}  // namespace

// Both requests are handed over together, time first and date second.
void InstallVokClockRequests() { InstallDosClockRequests({AskDosForTime, AskDosForDate}); }
