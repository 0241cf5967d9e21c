// The static data of one touch run: everything the run keeps lives here, in one record that
// starts zeroed and lasts as long as the program.
#pragma once

#include <cstdint>

#include "platform/dos/dos_services.h"
#include "platform/dos/find_record.h"
#include "time/dos_timestamp.h"
#include "vok/listfile_reader.h"

// 127 characters and a terminator.
inline constexpr std::uint16_t kNameBufferSize = 128;
// The listfile's name as the error line shows it: 30 characters and a terminator.
inline constexpr std::uint16_t kListfileNameSize = 31;

struct VokRunState {
    DosTimestamp shiftedStamp;     // the stamp every file of the run receives
    EpochSeconds secondsCount;     // working value of the stamp computation
    std::uint16_t year, month, day, hour, minute, second;  // as EpochToCalendar writes them
    std::uint8_t listMode;         // 1 when the name argument begins with '@'
    ListfileReader listfile;       // the open listfile while list mode runs
    char listfileName[kListfileNameSize];
    char nameBuffer[kNameBufferSize];  // the name or pattern in hand
    dos::FindRecord findRecord;    // the record that the wildcard walk searches with
    dos::Handle fileHandle;        // the file being stamped, between open and close
};

// The one run of the program.
extern VokRunState vokRun;

// Zeroes the run state, as it stands when the program starts (tests run the tool in-process).
void ResetVokRun();
