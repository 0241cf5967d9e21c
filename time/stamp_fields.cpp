#include "stamp_fields.h"

namespace {

// Clears the field of `width` bits at `shift` in word and or-s in value masked to that width;
// the word's other bits stay as they are.
void PutField(std::uint16_t& word, unsigned shift, unsigned width, unsigned value) {
    const unsigned mask = ((1u << width) - 1u) << shift;
    word = static_cast<std::uint16_t>((word & ~mask) | ((value << shift) & mask));
}

std::uint16_t Field(std::uint16_t word, unsigned shift, unsigned width) {
    return static_cast<std::uint16_t>((word >> shift) & ((1u << width) - 1u));
}

}  // namespace

void TakeStampApart(const DosTimestamp& ts, std::uint16_t& year, std::uint16_t& month,
                    std::uint16_t& day, std::uint16_t& hour, std::uint16_t& minute,
                    std::uint16_t& second) {
    second = static_cast<std::uint16_t>(2u * Field(ts.time, 0, 5));
    minute = Field(ts.time, 5, 6);
    hour = Field(ts.time, 11, 5);
    day = Field(ts.date, 0, 5);
    month = Field(ts.date, 5, 4);
    year = static_cast<std::uint16_t>(1980u + Field(ts.date, 9, 7));
}

void PutStampTime(DosTimestamp& ts, std::uint16_t hour, std::uint16_t minute, std::uint16_t second) {
    PutField(ts.time, 0, 5, second / 2u);
    PutField(ts.time, 5, 6, minute);
    PutField(ts.time, 11, 5, hour);
}

void PutStampDate(DosTimestamp& ts, std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    PutField(ts.date, 0, 5, day);
    PutField(ts.date, 5, 4, month);
    // year - 1980 in unsigned 16-bit arithmetic, then masked to 7 bits: modulo 128.
    PutField(ts.date, 9, 7, static_cast<std::uint16_t>(year - 1980u));
}

void PutStampTogether(DosTimestamp& ts, std::uint16_t year, std::uint16_t month,
                      std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
                      std::uint16_t second) {
    PutStampTime(ts, hour, minute, second);
    PutStampDate(ts, year, month, day);
}
