// The plug-in reads the clock through the host's DOS-call service (slot 54).
#include <cstdint>

#include "platform/host/module/host_services.h"
#include "time/dos_clock_requests.h"

namespace {

std::uint8_t Low(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFFu); }
std::uint8_t High(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }

// Runs DOS function ah with no other arguments; returns 1 and the out registers when the carry
// came back clear.
std::uint8_t CallDos(std::uint8_t ah, PluginRegisters& out) {
    PluginRegisters in{};
    in.ax = static_cast<std::uint16_t>(ah << 8);
    PluginRegisters answer{};
    HostCallDos(&in, &answer);
    if ((answer.cflag & 1u) != 0) {
        return 0;
    }
    out = answer;
    return 1;
}

std::uint8_t AskHostForTime(std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second,
                            std::uint8_t& hundredths) {
    PluginRegisters out{};
    if (CallDos(0x2C, out) == 0) {
        return 0;
    }
    hour = High(out.cx);
    minute = Low(out.cx);
    second = High(out.dx);
    hundredths = Low(out.dx);
    return 1;
}

std::uint8_t AskHostForDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day) {
    PluginRegisters out{};
    if (CallDos(0x2A, out) == 0) {
        return 0;
    }
    year = out.cx;
    month = High(out.dx);
    day = Low(out.dx);
    return 1;
}

// Installed when the host loads the module, before it calls the entry: every load, also the
// fresh one after a finished run, starts with the clock in place.
[[maybe_unused]] const std::uint8_t clockInstalled =
    InstallDosClockRequests({AskHostForTime, AskHostForDate});

}  // namespace
