#include "nodrix/semaphore_checks.h"

#include "nodrix/build_path.h"
#include "nodrix/find_data.h"
#include "nodrix/settings.h"
#include "platform/host/module/host_services.h"
#include "time/calendar.h"
#include "time/stamp_fields.h"
#include "time/timestamp_now.h"

namespace {

// The stamp as seconds. Returns 1, or 0 (seconds untouched) for a stamp outside 1970..2038.
std::uint8_t StampToEpoch(const DosTimestamp& stamp, EpochSeconds& seconds) {
    std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    TakeStampApart(stamp, year, month, day, hour, minute, second);
    return CalendarToEpoch(year, month, day, hour, minute, second, seconds);
}

// The maximum age in seconds: the unsigned minutes widened, then multiplied in 32 bits.
std::int32_t MaximumAge() {
    return HostMultiply(static_cast<std::int32_t>(settings.maxSemaAge), 60);
}

// -age in 32-bit two's complement, as the age itself is computed.
std::int32_t Negated(std::int32_t age) {
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(age));
}

}  // namespace

std::uint8_t IsEmptySemaphore(const char* name) {
    if (name[0] == '\0') {
        return 0;
    }
    const char* path = BuildPath(HostPath(), name);
    if (path == nullptr) {
        return 0;
    }
    // Attribute 0: ordinary files only; hidden, system and directory entries never match.
    if (HostFindFirst(path, 0, &findData) != 0) {
        return 0;
    }
    return findData.size == 0 ? 1 : 0;
}

std::uint8_t SemaphoreAge(std::int32_t& age) {
    age = 0;
    DosTimestamp now{};
    DosTimestampNow(now);
    EpochSeconds nowSeconds = 0;
    if (StampToEpoch(now, nowSeconds) == 0) {
        return 0;
    }
    // The time and date words of the find record, copied into a stamp of their own.
    const DosTimestamp found{findData.time, findData.date};
    DosTimestamp fileStamp{};
    CopyTimestamp(found, fileStamp);
    EpochSeconds fileSeconds = 0;
    if (StampToEpoch(fileStamp, fileSeconds) == 0) {
        return 0;
    }
    age = SecondsBetween(nowSeconds, fileSeconds);
    return 1;
}

std::uint8_t RemoveSemaphore(const char* name) {
    const char* path = BuildPath(HostPath(), name);
    if (path != nullptr && HostDeleteFile(path) == 0) {
        return 1;
    }
    HostLog(0, "Unable to remove [%s]! No further action!", name);
    return 0;
}

std::uint8_t CheckTmpSemaphore(const char* name) {
    std::uint8_t result = IsEmptySemaphore(name);
    std::int32_t age = 0;
    if (result != 0) {
        if (SemaphoreAge(age) == 0) {
            result = 0;
        } else if (age < 0) {
            result = 0;
            if (settings.logFlag != 0) {
                HostLog(0, "DUZI-3-activation in %ld seconds", Negated(age));
            }
        } else if (age > MaximumAge()) {
            result = 0;
            if (RemoveSemaphore(name) != 0) {
                HostLog(0, "Outdated file [%s] removed! (%ld secs. old)", name, age);
            }
        }
    }
    settings.checkedName = name;
    return result;
}

std::uint8_t CheckStaticSemaphore(const char* name) {
    std::int32_t age = 0;
    if (IsEmptySemaphore(name) == 0 || SemaphoreAge(age) == 0) {
        return 0;
    }
    settings.checkedName = name;
    if (age > MaximumAge()) {
        return 0;
    }
    if (age >= 0) {
        if (settings.logFlag != 0) {
            HostLog(0, "[%s] is %lu seconds old", name, static_cast<std::uint32_t>(age));
        }
        return 1;
    }
    if (settings.logFlag != 0) {
        HostLog(0, "%ld seconds until logoff!", Negated(age));
    }
    return 0;
}
