#include "vok/name_processing.h"

#include <cstring>

#include "platform/dos/dos_services.h"
#include "vok/console_presentation.h"
#include "vok/touch_file.h"
#include "vok/upper_case.h"
#include "vok/vok_run_state.h"

namespace {

// Attribute 0: only plain files; hidden, system, volume-label and directory entries are skipped.
constexpr std::uint16_t kPlainFilesOnly = 0;

// Find First and Find Next fill the record at the disk transfer area; the previous area is
// put back after each call.
dos::ErrorCode FindFirstMatch() {
    dos::FindRecord* previous = dos::GetDiskTransferArea();
    dos::SetDiskTransferArea(&vokRun.findRecord);
    dos::ErrorCode result = dos::FindFirst(vokRun.nameBuffer, kPlainFilesOnly).Code();
    dos::SetDiskTransferArea(previous);
    return result;
}

dos::ErrorCode FindNextMatch() {
    dos::FindRecord* previous = dos::GetDiskTransferArea();
    dos::SetDiskTransferArea(&vokRun.findRecord);
    dos::ErrorCode result = dos::FindNext().Code();
    dos::SetDiskTransferArea(previous);
    return result;
}

// The length of the directory part of the name buffer: up to and including its last backslash
// or slash, failing that its last colon; 0 when it has none.
std::size_t DirectoryPartLength() {
    const char* separator = std::strrchr(vokRun.nameBuffer, '\\');
    const char* slash = std::strrchr(vokRun.nameBuffer, '/');
    if (slash != nullptr && (separator == nullptr || slash > separator)) {
        separator = slash;
    }
    if (separator == nullptr) {
        separator = std::strrchr(vokRun.nameBuffer, ':');
    }
    return separator == nullptr ? 0 : static_cast<std::size_t>(separator - vokRun.nameBuffer) + 1;
}

// Touches the entry just found, named by the directory part and the found name. A name that
// the name buffer cannot hold is reported as failed, in full, and nothing is opened.
void TouchMatch() {
    const char* found = vokRun.findRecord.name;
    const void* end = std::memchr(found, '\0', sizeof vokRun.findRecord.name);
    std::size_t directoryLength = DirectoryPartLength();
    vokRun.nameBuffer[directoryLength] = '\0';
    if (end == nullptr) {
        // No terminator in the record: not a name that can be opened.
        ReportNamedFile(Outcome::failed, vokRun.nameBuffer, "");
        return;
    }
    std::size_t foundLength = static_cast<std::size_t>(static_cast<const char*>(end) - found);
    if (directoryLength + foundLength >= sizeof vokRun.nameBuffer) {
        ReportNamedFile(Outcome::failed, vokRun.nameBuffer, found);
        return;
    }
    std::memcpy(vokRun.nameBuffer + directoryLength, found, foundLength + 1);
    TouchFile(vokRun.nameBuffer);
}

}  // namespace

void ProcessName() {
    // Removes the line end of a listfile line.
    char* lineFeed = std::strrchr(vokRun.nameBuffer, '\n');
    if (lineFeed != nullptr) {
        *lineFeed = '\0';
    }
    UpperCaseName(vokRun.nameBuffer);
    if (FindFirstMatch() != dos::kSuccess) {
        // A plain name of a missing file is created; a pattern cannot be, and fails.
        TouchFile(vokRun.nameBuffer);
        return;
    }
    do {
        TouchMatch();
    } while (FindNextMatch() == dos::kSuccess);
}
