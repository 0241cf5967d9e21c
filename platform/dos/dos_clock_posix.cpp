// The machine's own clock.
#include <ctime>

#include "dos_machine.h"

namespace dos {

Clock HostClock() {
    return []() -> std::optional<LocalDateTime> {
        timespec now{};
        if (clock_gettime(CLOCK_REALTIME, &now) != 0) return std::nullopt;
        std::tm local{};
        if (localtime_r(&now.tv_sec, &local) == nullptr) return std::nullopt;
        // tm_year counts from 1900 and tm_mon from 0. A leap second of 60 is reported as 59 to
        // stay within the valid range, and 987,654,321 nanoseconds become 98 hundredths, cut off
        // rather than rounded.
        return LocalDateTime{local.tm_year + 1900,
                             local.tm_mon + 1,
                             local.tm_mday,
                             local.tm_hour,
                             local.tm_min,
                             local.tm_sec > 59 ? 59 : local.tm_sec,
                             static_cast<int>(now.tv_nsec / 10'000'000)};
    };
}

}  // namespace dos
