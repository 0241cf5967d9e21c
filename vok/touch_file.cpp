#include "vok/touch_file.h"

#include "platform/dos/dos_services.h"
#include "vok/console_presentation.h"
#include "vok/vok_run_state.h"

namespace {

// Read/write with sharing deny-none, so other programs may keep the file open meanwhile.
constexpr std::uint8_t kStampOpenMode = dos::kAccessReadWrite | dos::kShareDenyNone;

// Opens name into vokRun.fileHandle, creating it first when it is missing. Returns 1 when the
// file is open; 0 otherwise (a missing directory creates nothing).
std::uint8_t OpenOrCreate(const char* name) {
    std::uint16_t attributes = 0;
    dos::ErrorCode found = dos::GetAttributes(name, attributes);
    if (found == dos::kFileNotFound) {
        dos::Handle created = 0;
        if (dos::CreateFile(name, 0, created) != dos::kSuccess) {
            return 0;
        }
        dos::CloseFile(created);
    } else if (found != dos::kSuccess) {
        return 0;
    }
    // Opening never truncates: content, size and attributes stay as they are.
    return dos::OpenFile(name, kStampOpenMode, vokRun.fileHandle) == dos::kSuccess ? 1 : 0;
}

}  // namespace

void TouchFile(const char* name) {
    if (!OpenOrCreate(name)) {
        ReportFile(kOutcomeFailed, kAttrFailure);
        return;
    }
    if (dos::SetFileDateTime(vokRun.fileHandle, vokRun.shiftedStamp.time,
                             vokRun.shiftedStamp.date) != dos::kSuccess) {
        ReportFile(kOutcomeStampNotSet, kAttrFailure);
    } else {
        ReportFile(kOutcomeOk, kAttrSuccess);
    }
    // The report comes first; a failing close is not reported.
    dos::CloseFile(vokRun.fileHandle);
}
