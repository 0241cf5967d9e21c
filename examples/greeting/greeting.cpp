// A plug-in for bbshost: greets the caller with the text of its "Greeting" key, writes one log
// line and asks to stay loaded, counting its runs in static data that lives as long as it does.
#include <cstdint>

#include "platform/host/module/host_services.h"

namespace {
std::int32_t runs = 0;  // kept between calls while the host keeps the module loaded
}

void PluginMain(std::int16_t argc, char** argv) {
    char greeting[61];
    if (!HostReadConfig(argv[0], "Greeting", greeting, sizeof greeting) || greeting[0] == '\0') {
        HostCopyText(greeting, "Hello");
    }
    ++runs;
    HostSendText(greeting);
    HostSendText(", ");
    HostSendText(HostCallerName());
    HostSendText("!\r\n");
    HostLog(0, "greeted %s, run %ld, %ld argument(s)", HostCallerName(), runs,
            static_cast<std::int32_t>(argc));
    HostExit(kStayResident);
}
