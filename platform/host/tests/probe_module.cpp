// A tiny plug-in that exercises the host's loader and service table. argv[1] names what to do:
//   count [resident]     logs "count N" by a static counter; resident keeps it loaded
//   empty N              calls empty slot N, then would log "after empty slot"
//   exit-deep            ends the call with HostExit from deep inside nested calls
//   log-escape           logs a line with control characters and every conversion
//   config KEY SIZE      reads KEY into a SIZE-byte buffer, logs result and buffer
//   logoff               makes the two logoff calls around a log line
//   send TEXT            sends TEXT to the caller
//   show FILE            shows host path + FILE, logs the result
//   enter                calls slot 132, then logs "returned"
//   vars                 logs the caller, menu and host path variables
//   find NAME / delete NAME   find-first / delete of host path + NAME, logs the result
//   time                 runs DOS function 2Ch through slot 54, logs the time
//   stuff                puts an Enter keystroke into the BIOS keyboard ring under the flag
//   serves               logs the host's interface version and every slot HostServes names
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/module/host_services.h"
#include "probe_counter.h"

namespace {

bool Is(const char* text, const char* word) { return text != nullptr && std::strcmp(text, word) == 0; }

__attribute__((noinline)) int Innermost(int depth) {
    if (depth == 0) HostExit(kStayResident);
    return depth;
}

// Not a tail call: every level stays on the stack until HostExit unwinds them all.
int Nested(int depth) {
    if (depth == 0) return Innermost(depth);
    return Nested(depth - 1) + 1;
}

const char* HostFile(const char* name) {
    static char path[512];
    HostCopyText(path, HostPath());
    HostAppendText(path, name);
    return path;
}

void StuffEnter() {
    DisableInterrupts();
    auto* tail = static_cast<std::uint16_t*>(RealModeAddress(0x40, 0x1C));
    const auto* head = static_cast<std::uint16_t*>(RealModeAddress(0x40, 0x1A));
    std::uint16_t next = static_cast<std::uint16_t>(*tail + 2);
    if (next > 0x3C) next = 0x1E;
    if (next != *head) {
        *static_cast<std::uint16_t*>(RealModeAddress(0x40, *tail)) = 0x1C0D;
        *tail = next;
    }
    EnableInterrupts();
}

}  // namespace

void PluginMain(std::int16_t argc, char** argv) {
    const char* command = argc > 1 ? argv[1] : "";
    const char* first = argc > 2 ? argv[2] : nullptr;
    if (Is(command, "count")) {
        const long count = ++ProbeCallCount();
        HostLog(0, "count %ld", static_cast<std::int32_t>(count));
        HostExit(Is(first, "resident") ? kStayResident : kFinished);
    }
    if (Is(command, "empty") && first != nullptr) {
        reinterpret_cast<void (*)()>(CurrentServices()->slot[std::atoi(first) & 0xFF])();
        HostLog(0, "after empty slot");
        HostExit(kStayResident);
    }
    if (Is(command, "exit-deep")) {
        Nested(40);
        HostLog(0, "not reached");
        HostExit(kFinished);
    }
    if (Is(command, "log-escape")) {
        HostLog(0, "a %s b %ld c %lu d %d e %x f %5s g %% h %-3c| i %04hd j %*.*s", "x\ny\x7F",
                std::int32_t{-2147483647 - 1}, std::uint32_t{4294967295u}, -7, 255, "ab", 'Z',
                std::int16_t{-5}, 6, 2, "wxyz");
        HostLog(0, "null %s\ttab", static_cast<const char*>(nullptr));
        // Past the compile-time check, as a plug-in built without the kit could call it: the
        // unknown %n and everything after it are plain text, and no argument after it is read.
        ServiceOf<SlotLog>()(0, "unknown %d %n %s", 9, "never read");
        HostExit(kFinished);
    }
    if (Is(command, "config") && first != nullptr && argc > 3) {
        char buffer[64];
        std::memset(buffer, 'X', sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        const int size = std::atoi(argv[3]);
        const std::uint8_t found =
            HostReadConfig(argv[0], first, buffer, static_cast<std::int16_t>(size));
        HostLog(0, "config %ld [%s]", std::int32_t{found}, buffer);
        HostExit(kFinished);
    }
    if (Is(command, "logoff")) {
        HostLogoffStart("PROBE", "");
        HostLog(0, "between the logoff calls");
        HostLogoffFinish();
        HostExit(kStayResident);
    }
    if (Is(command, "send") && first != nullptr) {
        HostSendText(first);
        HostExit(kStayResident);
    }
    if (Is(command, "show") && first != nullptr) {
        const std::int16_t result = HostShowFile(HostFile(first), "");
        HostLog(0, "show %ld", std::int32_t{result});
        HostExit(kStayResident);
    }
    if (Is(command, "enter")) {
        HostAfterEnterPrompt();
        HostLog(0, "returned");
        HostExit(kStayResident);
    }
    if (Is(command, "vars")) {
        HostLog(0, "caller [%s] menu [%s] path [%s]", HostCallerName(), HostMenuName(), HostPath());
        HostExit(kStayResident);
    }
    if (Is(command, "find") && first != nullptr) {
        PluginFindData found{};
        const std::int16_t result = HostFindFirst(HostFile(first), 0, &found);
        HostLog(0, "find %ld [%s] size %lu", std::int32_t{result}, result == 0 ? found.name : "",
                std::uint32_t{found.size});
        HostExit(kStayResident);
    }
    if (Is(command, "delete") && first != nullptr) {
        HostLog(0, "delete %ld", std::int32_t{HostDeleteFile(HostFile(first))});
        HostExit(kStayResident);
    }
    if (Is(command, "time")) {
        PluginRegisters in{}, out{};
        in.ax = 0x2C00;
        HostCallDos(&in, &out);
        HostLog(0, "time %ld:%ld:%ld carry %ld", std::int32_t{out.cx >> 8}, std::int32_t{out.cx & 0xFF},
                std::int32_t{out.dx >> 8}, std::int32_t{out.cflag & 1});
        HostExit(kStayResident);
    }
    if (Is(command, "stuff")) {
        StuffEnter();
        HostExit(kStayResident);
    }
    if (Is(command, "serves")) {
        static char served[kServiceSlotCount * 4 + 1];
        served[0] = '\0';
        for (int slot = -1; slot <= kServiceSlotCount; ++slot) {
            if (!HostServes(slot)) continue;
            char number[8];
            std::snprintf(number, sizeof number, " %d", slot);
            std::strcat(served, number);
        }
        HostLog(0, "interface %lu serves%s", HostInterfaceVersion(), served);
        HostExit(kStayResident);
    }
    HostLog(0, "unknown command [%s]", command);
    HostExit(kFinished);
}
