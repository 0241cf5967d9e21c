// 2Ch and 2Ah: the time of day and the date, read from the machine's clock.
#include "dos_calendar.h"
#include "dos_machine_state.h"
#include "dos_services.h"

namespace dos {

namespace {

// The clock is called outside the machine's lock: it is the caller's code.
std::optional<LocalDateTime> ReadClock() {
    Clock clock;
    {
        Machine& machine = TheMachine();
        std::lock_guard lock(machine.mutex);
        clock = machine.config.clock;
    }
    if (!clock) return std::nullopt;
    auto now = clock();
    if (!now || !IsValidLocalDateTime(*now)) return std::nullopt;
    return now;
}

}  // namespace

ServiceResult GetSystemTime(SystemTime& out) {
    const auto now = ReadClock();
    if (!now) return kInvalidData;
    out = SystemTime{static_cast<std::uint8_t>(now->hour), static_cast<std::uint8_t>(now->minute),
                     static_cast<std::uint8_t>(now->second),
                     static_cast<std::uint8_t>(now->hundredths)};
    return kSuccess;
}

ServiceResult GetSystemDate(SystemDate& out) {
    const auto now = ReadClock();
    // A DOS date holds the years 1980 to 2107 only.
    if (!now || now->year < 1980 || now->year > 2107) return kInvalidData;
    out = SystemDate{static_cast<std::uint16_t>(now->year), static_cast<std::uint8_t>(now->month),
                     static_cast<std::uint8_t>(now->day),
                     static_cast<std::uint8_t>(WeekdayOf(now->year, now->month, now->day))};
    return kSuccess;
}

}  // namespace dos
