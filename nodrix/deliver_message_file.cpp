#include "nodrix/deliver_message_file.h"

#include "nodrix/build_path.h"
#include "nodrix/find_data.h"
#include "nodrix/settings.h"
#include "nodrix/stuff_enter_key.h"
#include "platform/host/module/host_services.h"

namespace {

// Line feed, BEL, "[", the host's colour byte 0x01, "ENTER", BEL, "]": sent as they stand.
const char enterPrompt[] = {'\x0A', '\x07', '[', '\x01', 'E', 'N', 'T', 'E', 'R', '\x07', ']', '\0'};

// The display service's answer for a file it could not show.
constexpr int kNotShown = 2;

// The message file's full path. BuildPath has one buffer, so it is built anew before each use.
const char* MessageFilePath() { return BuildPath(HostPath(), settings.showFName); }

}  // namespace

void DeliverMessageFile() {
    // A path that does not fit the buffer names no file: nothing is shown or deleted.
    const char* found = MessageFilePath();
    if (found == nullptr || HostFindFirst(found, 0, &findData) != 0) {
        return;
    }
    HostSendText("\n");
    const std::int16_t shown = HostShowFile(MessageFilePath(), "");
    if ((shown & 0xFF) != kNotShown) {
        HostLog(0, "%s shown to %s", MessageFilePath(), HostCallerName());
    }
    // A failed deletion is not reported: the next call delivers the file again.
    HostDeleteFile(MessageFilePath());
    HostSendText(enterPrompt);
    HostAfterEnterPrompt();
    StuffEnterKey();
}
