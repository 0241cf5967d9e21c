#include "vok/shifted_stamp.h"

#include "time/calendar.h"
#include "time/stamp_fields.h"
#include "time/timestamp_now.h"
#include "vok/vok_run_state.h"

namespace {

// 1980-01-01 00:00:00, the first instant a DOS stamp holds: 3652 days after 1970-01-01.
constexpr EpochSeconds kFirstStampableSecond = 3652 * 86400;

bool IsWhiteSpace(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

std::int16_t ParseMinutes(const char* text) {
    while (IsWhiteSpace(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Arithmetic modulo 65536 throughout gives the same result as reducing the whole number.
    std::uint16_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(*text - '0'));
    }
    if (negative) {
        value = static_cast<std::uint16_t>(0u - value);
    }
    return static_cast<std::int16_t>(value);
}

ShiftedStampResult ComputeShiftedStamp(std::int16_t minutes) {
    DosTimestamp now;
    DosTimestampNow(now);
    std::uint16_t year, month, day, hour, minute, second;
    TakeStampApart(now, year, month, day, hour, minute, second);
    // A failed clock request leaves zero fields (day 0), which the conversion refuses.
    if (!CalendarToEpoch(year, month, day, hour, minute, second, vokRun.secondsCount)) {
        return ShiftedStampResult::kClockUnusable;
    }
    // The count is modulo 2^32; unsigned arithmetic keeps the sum defined when it wraps.
    std::int32_t shift = static_cast<std::int32_t>(minutes) * 60;
    vokRun.secondsCount = static_cast<EpochSeconds>(static_cast<std::uint32_t>(vokRun.secondsCount) +
                                                    static_cast<std::uint32_t>(shift));
    if (vokRun.secondsCount < kFirstStampableSecond) {
        return ShiftedStampResult::kShiftOutOfRange;
    }
    if (!EpochToCalendar(vokRun.secondsCount, vokRun.year, vokRun.month, vokRun.day, vokRun.hour,
                         vokRun.minute, vokRun.second)) {
        return ShiftedStampResult::kShiftOutOfRange;
    }
    PutStampTogether(vokRun.shiftedStamp, vokRun.year, vokRun.month, vokRun.day, vokRun.hour,
                     vokRun.minute, vokRun.second);
    return ShiftedStampResult::kReady;
}
