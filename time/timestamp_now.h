// Reading the current local date and time as a DOS stamp.
#pragma once

#include "dos_timestamp.h"

// Fills ts with the current local time of day and date. ts is zeroed first; the time of day is
// asked for before the date, each once. A failed time request leaves ts all zero; a failed date
// request leaves the time word filled and the date word zero.
void DosTimestampNow(DosTimestamp& ts);
