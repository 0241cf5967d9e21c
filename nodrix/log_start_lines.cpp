/*
 * Reports a resident plug-in's configuration in the host log, relying on PluginMain to fill
 * settings and semaName first.
 */
#include "nodrix/log_start_lines.h"

#include <cstdint>

#include "nodrix/settings.h"
#include "platform/host/module/host_services.h"

void LogStartLines() {
    if (settings.residentLogged != 0 || settings.residentFlag == 0) {
        return;
    }
    // Counted before the logFlag test, so later calls stay silent even when only the first line
    // was written.
    ++settings.residentLogged;
    HostLog(0, "NODRIX %s resident.", versionText);
    if (settings.logFlag == 0) {
        return;
    }
    HostLog(0, "[Menu: %s * Path: %s]", HostMenuName(), HostPath());
    const bool hasStatic = settings.staticSemaName[0] != '\0';
    HostLog(0, "Looking for [%s] (tmp) and [%s] (static)!", settings.semaName,
            hasStatic ? static_cast<const char*>(settings.staticSemaName) : "<n/a>");
    if (hasStatic) {
        // The default 120 minutes gives 7200; even 65535 gives 3932100, within 32 bits.
        const auto seconds = static_cast<std::uint32_t>(
            HostMultiply(static_cast<std::int32_t>(settings.maxSemaAge), 60));
        HostLog(0, "Max. age in seconds for [%s]: %lu", settings.staticSemaName, seconds);
    }
}
