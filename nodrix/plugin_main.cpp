// The plug-in's entry for each run: configuration once per load, the tmp semaphore name from
// the command line, the start lines, the message file and the semaphores.
#include <cstdint>

#include "nodrix/decide_logoff.h"
#include "nodrix/deliver_message_file.h"
#include "nodrix/log_start_lines.h"
#include "nodrix/read_settings.h"
#include "nodrix/sanitise_name.h"
#include "nodrix/settings.h"
#include "platform/host/module/host_services.h"

void PluginMain(std::int16_t argc, char** argv) {
    settings.badNameFlag = 0;
    // A resident plug-in keeps the configuration its first call read.
    if (settings.residentFlag == 0) {
        ReadSettings(argc > 0 ? argv[0] : "");
    }
    if (argc > 1) {
        // The 13th byte stays the terminator: at most 12 characters are copied.
        HostFillBytes(settings.semaName, 0, 13);
        HostCopyTextMax(settings.semaName, SanitiseName(argv[1]), 12);
    } else {
        // The configured default is taken as it stands, neither upper-cased nor checked.
        HostCopyText(settings.semaName, settings.defaultSemaName);
    }
    if (ReportBadName() == 0) {
        LogStartLines();
        DeliverMessageFile();
        DecideLogoff();
    }
    HostExit(settings.residentFlag != 0 ? kStayResident : kFinished);
}
