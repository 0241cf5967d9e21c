#include "dos_stamp_conversion.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace dos {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 1980 + 127;

// The last local-to-host conversion and the TZ it was made under. mktime re-examines the zone at
// every call, and with TZ unset that is a stat of /etc/localtime each time: one system call per
// stamped file, although a run stamps every file with the same words. Answering a repeat from
// here gives mktime's own earlier answer, so the daylight-saving gap and the repeated hour come
// out exactly as mktime resolves them. A changed TZ (set, unset or altered by the process, with
// or without tzset) misses and goes to mktime, which takes the new zone up as it always did.
struct LastLocalConversion {
    bool held = false;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    bool tzSet = false;
    char tz[256] = {};  // TZ's value when tzSet; a longer value is not remembered
    std::time_t when = 0;

    bool SameZone(const char* currentTz) const {
        return currentTz == nullptr ? !tzSet : tzSet && std::strcmp(tz, currentTz) == 0;
    }
    bool Answers(std::uint16_t t, std::uint16_t d, const char* currentTz) const {
        return held && time == t && date == d && SameZone(currentTz);
    }
    void Remember(std::uint16_t t, std::uint16_t d, const char* currentTz, std::time_t result) {
        held = false;
        tzSet = currentTz != nullptr;
        tz[0] = '\0';
        if (tzSet) {
            const std::size_t length = std::strlen(currentTz);
            if (length >= sizeof tz) return;
            std::memcpy(tz, currentTz, length + 1);
        }
        time = t;
        date = d;
        when = result;
        held = true;
    }
};

// One per thread, so that no lock is needed around it. Trivially destructible on purpose: a
// thread-local object with a destructor would pin a module that links this file in memory after
// its unload.
thread_local LastLocalConversion lastConversion;

}  // namespace

DosWords HostTimeToDosWords(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return {};
    const int year = local.tm_year + 1900;
    if (year < kFirstYear || year > kLastYear) return {};
    // A leap second (tm_sec 60) stays within the minute.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    DosWords out;
    out.time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
    out.date = static_cast<std::uint16_t>(((year - kFirstYear) << 9) | ((local.tm_mon + 1) << 5) |
                                          local.tm_mday);
    return out;
}

bool AreValidDosWords(std::uint16_t time, std::uint16_t date) {
    const int halfSeconds = time & 0x1F;
    const int minute = (time >> 5) & 0x3F;
    const int hour = time >> 11;
    if (halfSeconds > 29 || minute > 59 || hour > 23) return false;
    // A real day of a real month (month 0 and day 0 are not).
    const std::chrono::year_month_day day{std::chrono::year{kFirstYear + (date >> 9)},
                                          std::chrono::month{(date >> 5) & 0x0Fu},
                                          std::chrono::day{date & 0x1Fu}};
    return day.ok();
}

std::optional<std::time_t> DosWordsToHostTime(std::uint16_t time, std::uint16_t date) {
    if (!AreValidDosWords(time, date)) return std::nullopt;
    const char* tz = std::getenv("TZ");
    if (lastConversion.Answers(time, date, tz)) return lastConversion.when;
    std::tm local{};
    local.tm_sec = (time & 0x1F) * 2;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_hour = time >> 11;
    local.tm_mday = date & 0x1F;
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_year = kFirstYear + (date >> 9) - 1900;
    local.tm_isdst = -1;  // the host decides whether daylight saving time applies
    const std::time_t when = mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    lastConversion.Remember(time, date, tz, when);
    return when;
}

}  // namespace dos
