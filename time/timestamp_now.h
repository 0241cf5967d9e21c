// Reading the current local date and time as a DOS stamp.
#pragma once

#include "dos_timestamp.h"

// Fills ts with the current local time of day and date. ts is zeroed first; the time of day is
// asked for, then the date, then the time again: when that second time is earlier than the
// first, midnight came in between and the date may belong to either, so all three are asked
// again (at most three rounds; the last round's stamp stands). A failed first time request
// leaves ts all zero; a failed date request leaves the time word filled and the date word zero;
// a failed second time request keeps the stamp of its round.
void DosTimestampNow(DosTimestamp& ts);
