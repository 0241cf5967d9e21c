#include "vok/touch_file.h"

#include <cstdio>

#include "platform/dos/dos_services.h"
#include "vok/console_presentation.h"
#include "vok/vok_run_state.h"

namespace {

// Read/write with sharing deny-none, so other programs may keep the file open meanwhile.
constexpr std::uint8_t kStampOpenMode = dos::kAccessReadWrite | dos::kShareDenyNone;
// How often a file that vanishes between two steps (another machine deleted it) is looked at
// again before the name counts as failed.
constexpr std::uint8_t kVanishRetries = 3;

// What making a missing name came to.
enum CreateOutcome : std::uint8_t {
    kCreatedStamped,  // the name is there, with the shifted stamp
    kNameTaken,       // the name exists by now: stamp it as it is
    kCreateFailed,
    kStampFailed,     // nothing was left behind
    kNoWayToPlace,    // the file system cannot put a file in place: create, then stamp
    kMaybePlaced,     // the placement's answer was lost: the name may or may not hold the file
};

// The temporary file's name as 5Ah writes it: the name's directory part and a name of its own.
char temporaryName[dos::kTemporaryNameSize];
// The directory part of the name in hand (up to its last separator or drive colon).
char directoryPart[kNameBufferSize];

void CopyDirectoryPart(const char* name) {
    std::uint16_t end = 0;
    for (std::uint16_t i = 0; name[i] != '\0' && i + 1 < kNameBufferSize; ++i) {
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':') end = i + 1;
    }
    for (std::uint16_t i = 0; i < end; ++i) directoryPart[i] = name[i];
    directoryPart[end] = '\0';
}

// Makes the missing name so that it appears only with its final stamp: a private file in the
// same directory (5Ah), stamped (5701h) and closed, then given the name (56h, which never
// replaces a file). Whatever fails, the private file is deleted again.
std::uint8_t CreateStamped(const char* name) {
    CopyDirectoryPart(name);
    dos::Handle handle = 0;
    if (dos::CreateTemporaryFile(directoryPart, 0, handle, temporaryName,
                                 sizeof temporaryName) != dos::kSuccess) {
        return kCreateFailed;
    }
    const dos::ErrorCode stamped =
        dos::SetFileDateTime(handle, vokRun.shiftedStamp.time, vokRun.shiftedStamp.date).Code();
    const dos::ErrorCode closed = dos::CloseFile(handle).Code();
    if (stamped != dos::kSuccess || closed != dos::kSuccess) {
        // The outcome is decided; a temporary name left behind is hidden from find.
        static_cast<void>(dos::DeleteFile(temporaryName));
        return stamped != dos::kSuccess ? kStampFailed : kCreateFailed;
    }
    const dos::ErrorCode placed = dos::RenameFile(temporaryName, name).Code();
    if (placed == dos::kSuccess) return kCreatedStamped;
    // As above: the outcome is decided, a leftover temporary name is hidden.
    static_cast<void>(dos::DeleteFile(temporaryName));
    if (placed == dos::kInvalidFunction) return kNoWayToPlace;
    if (placed == dos::kGeneralFailure) return kMaybePlaced;
    std::uint16_t attributes = 0;
    return dos::GetAttributes(name, attributes) == dos::kSuccess ? kNameTaken : kCreateFailed;
}

// Stamps the open vokRun.fileHandle, reports the outcome and closes the file.
void StampOpenFile() {
    if (dos::SetFileDateTime(vokRun.fileHandle, vokRun.shiftedStamp.time,
                             vokRun.shiftedStamp.date) != dos::kSuccess) {
        ReportFile(kOutcomeStampNotSet, kAttrFailure);
    } else {
        ReportFile(kOutcomeOk, kAttrSuccess);
    }
    // The report comes first; a failing close is not reported.
    static_cast<void>(dos::CloseFile(vokRun.fileHandle));
}

}  // namespace

void TouchFile(const char* name) {
    // Set when an open found nothing where the attributes said a file was: a network file
    // system may go on answering the attributes from its cache for a while, so the next attempt
    // makes the name without asking them again (placing it asks the server itself).
    bool openFoundNothing = false;
    for (std::uint8_t attempt = 0;; ++attempt) {
        const bool mayRetry = attempt < kVanishRetries;
        std::uint16_t attributes = 0;
        const dos::ErrorCode found =
            openFoundNothing ? dos::kFileNotFound : dos::GetAttributes(name, attributes).Code();
        openFoundNothing = false;
        if (found == dos::kFileNotFound) {
            const std::uint8_t created = CreateStamped(name);
            if (created == kCreatedStamped) {
                ReportFile(kOutcomeOk, kAttrSuccess);
                return;
            }
            if (created == kStampFailed) {
                ReportFile(kOutcomeStampNotSet, kAttrFailure);
                return;
            }
            if (created == kCreateFailed) {
                ReportFile(kOutcomeFailed, kAttrFailure);
                return;
            }
            if (created == kMaybePlaced) {
                // Neither line would be true for certain: the failure line, and a word on
                // standard error that the file may stand under its name all the same.
                ReportFile(kOutcomeFailed, kAttrFailure);
                std::fprintf(stderr,
                             "vok: %s: may have been placed all the same (the file server did "
                             "not answer whether it was); look before running vok again\n",
                             name);
                return;
            }
            if (created == kNoWayToPlace) {
                // The order of old: create (never truncating), then open and stamp.
                dos::Handle handle = 0;
                const dos::ErrorCode made = dos::CreateFile(name, 0, handle).Code();
                if (made == dos::kFileNotFound && mayRetry) continue;  // gone in between
                if (made != dos::kSuccess) {
                    ReportFile(kOutcomeFailed, kAttrFailure);
                    return;
                }
                // The new file is empty: its close has nothing to write.
                static_cast<void>(dos::CloseFile(handle));
            }
        } else if (found != dos::kSuccess) {
            ReportFile(kOutcomeFailed, kAttrFailure);
            return;
        }
        // Opening never truncates: content, size and attributes stay as they are.
        const dos::ErrorCode opened = dos::OpenFile(name, kStampOpenMode, vokRun.fileHandle).Code();
        if (opened == dos::kFileNotFound && mayRetry) {  // deleted since: make it anew
            openFoundNothing = true;
            continue;
        }
        if (opened != dos::kSuccess) {
            ReportFile(kOutcomeFailed, kAttrFailure);
            return;
        }
        StampOpenFile();
        return;
    }
}
