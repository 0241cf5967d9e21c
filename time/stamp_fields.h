// The one place that takes a DOS stamp apart into calendar fields and puts it together: for
// both programs, and for the DOS layer's conversions of host times.
#pragma once

#include <cstdint>

#include "dos_timestamp.h"

// Reads the six calendar fields out of ts: second = 2 x bits 0-4 of the time word, and so on;
// year = 1980 + bits 9-15 of the date word. Never fails: every bit pattern reads as fields.
void TakeStampApart(const DosTimestamp& ts, std::uint16_t& year, std::uint16_t& month,
                    std::uint16_t& day, std::uint16_t& hour, std::uint16_t& minute,
                    std::uint16_t& second);

// Writes the six fields into ts. Each field is cleared in its word and the new value, masked to
// the field's width, is or-ed in; the odd second is lost and year - 1980 is taken modulo 128.
void PutStampTogether(DosTimestamp& ts, std::uint16_t year, std::uint16_t month,
                      std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
                      std::uint16_t second);

// The single-field writers that PutStampTogether is made of; DosTimestampNow fills the time
// word before it has the date.
void PutStampTime(DosTimestamp& ts, std::uint16_t hour, std::uint16_t minute, std::uint16_t second);
void PutStampDate(DosTimestamp& ts, std::uint16_t year, std::uint16_t month, std::uint16_t day);
