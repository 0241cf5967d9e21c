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

}  // namespace

void DeliverMessageFile() {
    // Nothing below builds another path, so this one stays valid to the end.
    const char* path = BuildPath(HostPath(), settings.showFName);
    if (path == nullptr || HostFindFirst(path, 0, &findData) != 0) {
        return;
    }
    HostSendText("\n");
    const std::int16_t shown = HostShowFile(path, "");
    if ((shown & 0xFF) != kNotShown) {
        HostLog(0, "%s shown to %s", path, HostCallerName());
    }
    // A failed deletion is not reported: the next call delivers the file again.
    HostDeleteFile(path);
    HostSendText(enterPrompt);
    HostAfterEnterPrompt();
    StuffEnterKey();
}
