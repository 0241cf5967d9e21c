#include "vok/touch_file.h"

#include <cstdio>

#include "platform/dos/dos_private_file.h"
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
    kNameGone,        // the placement found the name taken, and the next look found it gone
    kCreateFailed,
    kStampFailed,     // nothing was left behind
    kNoWayToPlace,    // the file system cannot put a finished file in place: nothing made
    kMaybePlaced,     // the placement's answer was lost: the name may or may not hold the file
};

// The temporary file's name as 5Ah writes it: the name's directory part and a name of its own.
char temporaryName[dos::kTemporaryNameSize];

// Makes the missing name where the file system offers no file without a name: a private file
// in the same directory (5Ah), stamped (5701h) and closed, then given the name (56h, which
// never replaces a file). The name is judged before the private file is made, so a name that
// cannot be made leaves nothing behind; whatever fails later, the private file is deleted
// again, and a signal that ends the run deletes it too (RemovePrivateFileOnSignal).
std::uint8_t CreateStampedUnderPrivateName(const char* name) {
    dos::Handle handle = 0;
    if (dos::CreateTemporaryFileFor(name, 0, handle, temporaryName, sizeof temporaryName) !=
        dos::kSuccess) {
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
    // What a placement's answer means (also a network file system's refusal of the link) is
    // judged in 56h (dos_file_rename.cpp) and told here by its code.
    const dos::ErrorCode placed = dos::RenameFile(temporaryName, name).Code();
    if (placed == dos::kSuccess) return kCreatedStamped;
    // As above: the outcome is decided, a leftover temporary name is hidden.
    static_cast<void>(dos::DeleteFile(temporaryName));
    if (placed == dos::kInvalidFunction) return kNoWayToPlace;
    if (placed == dos::kGeneralFailure) return kMaybePlaced;
    // Refused: the name is taken, or was a moment ago (another machine's node may have acted on
    // it since); anything else that refuses the placement refuses it again at the next try.
    std::uint16_t attributes = 0;
    const dos::ErrorCode looked = dos::GetAttributes(name, attributes).Code();
    if (looked == dos::kSuccess) return kNameTaken;
    return looked == dos::kFileNotFound ? kNameGone : kCreateFailed;
}

// Makes the missing name so that it appears only with its final stamp: made without a name in
// its directory, stamped, then linked under the name (which never replaces a file) before the
// result line, so the line says what the link did. No file exists under any other name at any
// moment, and a run that ends before the link (even by SIGKILL) leaves nothing. Where the file
// system offers no such file, the private name's way.
std::uint8_t CreateStamped(const char* name) {
    dos::Handle handle = 0;
    const dos::ErrorCode made = dos::CreateUnnamedFileFor(name, 0, handle).Code();
    if (made == dos::kInvalidFunction) return CreateStampedUnderPrivateName(name);
    if (made != dos::kSuccess) return kCreateFailed;
    const dos::ErrorCode stamped =
        dos::SetFileDateTime(handle, vokRun.shiftedStamp.time, vokRun.shiftedStamp.date).Code();
    // Not stamped: closing the handle leaves nothing.
    const dos::ErrorCode placed =
        stamped == dos::kSuccess ? dos::PlaceUnnamedFile(handle).Code() : dos::kSuccess;
    // Named or not, the file is complete: a failing close is not reported.
    static_cast<void>(dos::CloseFile(handle));
    if (stamped != dos::kSuccess) return kStampFailed;
    if (placed == dos::kSuccess) return kCreatedStamped;
    if (placed == dos::kFileExists) return kNameTaken;
    if (placed == dos::kInvalidFunction) return CreateStampedUnderPrivateName(name);
    if (placed == dos::kGeneralFailure) return kMaybePlaced;
    return kCreateFailed;
}

// Stamps the open vokRun.fileHandle, reports the outcome and closes the file. False, with
// nothing reported, when the stamp found the file gone (another machine deleted it, and the
// file system stamps by name) and mayRetry allows another attempt.
bool StampOpenFile(bool mayRetry) {
    const dos::ErrorCode stamped =
        dos::SetFileDateTime(vokRun.fileHandle, vokRun.shiftedStamp.time,
                             vokRun.shiftedStamp.date)
            .Code();
    if (stamped == dos::kFileNotFound && mayRetry) {
        static_cast<void>(dos::CloseFile(vokRun.fileHandle));
        return false;
    }
    if (stamped != dos::kSuccess) {
        ReportFile(Outcome::stampNotSet);
    } else {
        ReportFile(Outcome::ok);
    }
    // The report comes first; a failing close is not reported.
    static_cast<void>(dos::CloseFile(vokRun.fileHandle));
    return true;
}

}  // namespace

void TouchFile(const char* name) {
    // Set when an open or the stamp found nothing where the attributes said a file was: a
    // network file system may go on answering the attributes from its cache for a while, so
    // the next attempt makes the name without asking them again (placing it asks the server
    // itself).
    bool openFoundNothing = false;
    for (std::uint8_t attempt = 0;; ++attempt) {
        const bool mayRetry = attempt < kVanishRetries;
        std::uint16_t attributes = 0;
        const dos::ErrorCode found =
            openFoundNothing ? dos::kFileNotFound : dos::GetAttributes(name, attributes).Code();
        openFoundNothing = false;
        if (found == dos::kFileNotFound) {
            const std::uint8_t created = CreateStamped(name);
            dos::ForgetPrivateFile();  // placed or deleted: nothing for a signal to remove
            if (created == kCreatedStamped) {
                ReportFile(Outcome::ok);
                return;
            }
            if (created == kStampFailed) {
                ReportFile(Outcome::stampNotSet);
                return;
            }
            if (created == kCreateFailed) {
                ReportFile(Outcome::failed);
                return;
            }
            if (created == kMaybePlaced) {
                // Neither line would be true for certain: the failure line, and a word on
                // standard error that the file may stand under its name all the same.
                ReportFile(Outcome::failed);
                std::fprintf(stderr,
                             "vok: %s: may have been placed all the same (the file server did "
                             "not answer whether it was); look before running vok again\n",
                             name);
                return;
            }
            if (created == kNameGone) {
                if (mayRetry) continue;  // made anew, as a file gone before its open is
                ReportFile(Outcome::failed);
                return;
            }
            if (created == kNoWayToPlace) {
                // sshfs refuses a link onto a name that another machine made a moment ago as a
                // file system without links refuses every link, and the name may be gone again
                // by the look that tells them apart (a node acted on it): tried again. A file
                // made under its name and stamped afterwards could be judged in between by a
                // node, here or on another machine, with the stamp of its making (a logoff
                // before the time vok was asked for): where no finished file can be placed,
                // nothing is made.
                if (mayRetry) continue;
                ReportFile(Outcome::failed);
                std::fprintf(stderr,
                             "vok: %s: not created: this file system can neither link a file "
                             "nor rename one without replacing, so no finished file can be "
                             "placed under the name\n",
                             name);
                return;
            }
        } else if (found != dos::kSuccess) {
            ReportFile(Outcome::failed);
            return;
        }
        // Opening never truncates: content, size and attributes stay as they are.
        const dos::ErrorCode opened = dos::OpenFile(name, kStampOpenMode, vokRun.fileHandle).Code();
        if (opened == dos::kFileNotFound && mayRetry) {  // deleted since: make it anew
            openFoundNothing = true;
            continue;
        }
        if (opened != dos::kSuccess) {
            ReportFile(Outcome::failed);
            return;
        }
        if (StampOpenFile(mayRetry)) return;
        openFoundNothing = true;  // gone since the open: make it anew, as above
    }
}
