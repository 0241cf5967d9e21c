#include "timestamp_now.h"

#include "dos_clock_requests.h"
#include "stamp_fields.h"

namespace {

// Rounds of time, date, time before the stamp is taken as read: a round straddles midnight
// only when the clock passes 00:00 between its two time reads, so a second round normally
// settles it; a clock set back again and again still ends.
constexpr int kClockRounds = 3;

struct TimeOfDay {
    std::uint8_t hour, minute, second, hundredths;
};

std::uint8_t ReadTimeOfDay(TimeOfDay& t) {
    return RequestDosTime(t.hour, t.minute, t.second, t.hundredths);
}

// 1 when b comes before a within one day.
std::uint8_t IsEarlier(const TimeOfDay& b, const TimeOfDay& a) {
    if (b.hour != a.hour) return b.hour < a.hour;
    if (b.minute != a.minute) return b.minute < a.minute;
    if (b.second != a.second) return b.second < a.second;
    return b.hundredths < a.hundredths;
}

}  // namespace

void DosTimestampNow(DosTimestamp& ts) {
    ts.time = 0;
    ts.date = 0;

    for (int round = 0; round < kClockRounds; ++round) {
        TimeOfDay before{0, 0, 0, 0};
        if (!ReadTimeOfDay(before)) return;
        ts.date = 0;
        PutStampTime(ts, before.hour, before.minute, before.second);  // the hundredths are dropped

        std::uint16_t year = 0;
        std::uint8_t month = 0, day = 0;
        if (!RequestDosDate(year, month, day)) return;
        PutStampDate(ts, year, month, day);

        // The date belongs to the time before it unless midnight came in between: then the
        // time read after the date is the earlier one, and both are read again.
        TimeOfDay after{0, 0, 0, 0};
        if (!ReadTimeOfDay(after) || !IsEarlier(after, before)) return;
    }
}
