#include "timestamp_now.h"

#include "dos_clock_requests.h"
#include "stamp_fields.h"

void DosTimestampNow(DosTimestamp& ts) {
    ts.time = 0;
    ts.date = 0;

    std::uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
    if (!RequestDosTime(hour, minute, second, hundredths)) return;
    PutStampTime(ts, hour, minute, second);  // the hundredths are dropped

    std::uint16_t year = 0;
    std::uint8_t month = 0, day = 0;
    if (!RequestDosDate(year, month, day)) return;
    PutStampDate(ts, year, month, day);
}
