#include "dos_stamp_conversion.h"

#include <chrono>

namespace dos {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 1980 + 127;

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
    return when;
}

}  // namespace dos
