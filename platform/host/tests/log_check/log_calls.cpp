// HostLog calls that a plug-in author might write, one per LOG_CALL value: 0 holds calls that
// must compile; every other one must not, and the compiler's message must name the problem
// and the argument's position (check_log_call.cmake).
#include <cstdint>

#include "platform/host/module/host_services.h"

void PluginMain(std::int16_t, char**) {
#if LOG_CALL == 0
    // NODRIX's kinds of call and the rest of the conversions.
    char name[13] = "NODRIX.NOW";
    HostLog(0, "%s logged out, [%s] found!", HostCallerName(), name);
    HostLog(0, "DUZI-3-activation in %ld seconds", std::int32_t{300});
    HostLog(0, "[%s] is %lu seconds old", name, std::uint32_t{60});
    HostLog(0, "%d %i %u %x %X %o %c %hd %hhu %p %% %-*.*s", 1, 2, 3u, 4, 5, 6, 'c',
            std::int16_t{7}, std::uint8_t{8}, static_cast<void*>(name), 5, 2, "text");
    HostLog(0, "null %s", nullptr);
#elif LOG_CALL == 1
    HostLog(0, "[%s] removed", std::int32_t{5});  // a number for %s
#elif LOG_CALL == 2
    HostLog(0, "[%s] %ld secs. old", "NODRIX.NOW", 60L);  // a 64-bit long for %ld
#elif LOG_CALL == 3
    HostLog(0, "%s logged out, [%s] found!", "Sysop");  // an argument short
#elif LOG_CALL == 4
    HostLog(0, "%s shown", "USERREAD.NOW", std::int32_t{1});  // an argument too many
#elif LOG_CALL == 5
    HostLog(0, "%ld seconds and %f", std::int32_t{1}, 2.5);  // floating point: unknown
#elif LOG_CALL == 6
    HostLog(0, "at %p", 42);  // a number for %p
#elif LOG_CALL == 7
    HostLog(0, "%*d", std::int64_t{4}, 1);  // a 64-bit width
#endif
    HostExit(kFinished);
}
