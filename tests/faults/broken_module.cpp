// A plug-in that breaks its process on purpose, for bbshost's fault tests. It is built several
// times; BROKEN_AT_LOAD says what its constructor does when the loader runs it:
//   0 nothing   1 exit(0)   2 _exit(0)   3 a fault (SIGSEGV)   4 a loop that never ends
// At a call, argv[1] says what it does:
//   exit, _exit, fault           ends its process that way (exit code 0, or SIGSEGV)
//   overwrite-zero, overwrite-pattern
//                                writes zeros (or 0xA5 bytes) over the writable data of the
//                                program that loaded it, then stays resident
//   replace-self FROM TO         renames FROM over TO (its own file) and finishes, so that the
//                                next event loads FROM
//   wait STARTED GO              writes its process id into STARTED, waits until GO exists, then
//                                logs "went on" and stays resident (an event that lasts)
//   count                        logs "count N" and stays resident
//   loop STARTED                 writes its process id into STARTED, then loops for ever
//   fork CHILDREN                starts a process that writes its id into CHILDREN and waits for
//                                ever (holding standard output), logs "forked", finishes
//   fork-setsid CHILDREN         the same from a process of a session of its own (setsid), whose
//                                parent ends at once, so that it leaves the worker's tree
//   fork-stubborn CHILDREN       as "fork", the process setting SIGTERM aside (SIG_IGN)
//   ignore-term STARTED GO       sets SIGTERM aside (SIG_IGN), then does as "wait"
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host/module/host_services.h"

#ifndef BROKEN_AT_LOAD
#define BROKEN_AT_LOAD 0
#endif

namespace {

bool Is(const char* text, const char* word) { return text != nullptr && std::strcmp(text, word) == 0; }

void Fault() {
    // An address the compiler cannot see (so it cannot drop the store as undefined), in the
    // first page, which is never mapped.
    volatile int* nowhere = reinterpret_cast<volatile int*>(std::strtoul("8", nullptr, 10));
    *nowhere = 1;
}

__attribute__((constructor)) void AtLoad() {
    switch (BROKEN_AT_LOAD) {
        case 1: std::exit(0);
        case 2: ::_exit(0);
        case 3: Fault(); break;
        case 4:
            for (;;) asm volatile("" ::: "memory");
        default: break;
    }
}

// Writes over every writable mapping of the program file that loaded this module (its data
// and bss), as a module with a wild pointer might.
void OverwriteProgramData(unsigned char byte) {
    char program[4096] = {};
    if (::readlink("/proc/self/exe", program, sizeof program - 1) <= 0) return;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return;
    struct Range {
        std::uintptr_t from, to;
    } ranges[16];
    int count = 0;
    char line[4608];
    while (count < 16 && std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long from = 0, to = 0;
        char permissions[8] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &from, &to, permissions, &pathAt) < 3) continue;
        char* path = line + pathAt;
        path[std::strcspn(path, "\n")] = '\0';
        if (permissions[1] == 'w' && std::strcmp(path, program) == 0) ranges[count++] = {from, to};
    }
    std::fclose(maps);
    for (int i = 0; i < count; ++i) {
        std::memset(reinterpret_cast<void*>(ranges[i].from), byte, ranges[i].to - ranges[i].from);
    }
}

int calls = 0;

// Writes this process's id, and a line end, to the end of path.
void WriteProcessId(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
    if (::write(fd, text, static_cast<std::size_t>(length)) != length) HostLog(0, "short write");
    ::close(fd);
}

// Writes its id, says so through ready (a byte), and waits for ever.
[[noreturn]] void WaitForEver(const char* idFile, int ready, bool stubborn) {
    if (stubborn) std::signal(SIGTERM, SIG_IGN);
    WriteProcessId(idFile);
    if (::write(ready, "!", 1) != 1) ::_exit(1);
    ::close(ready);
    for (;;) ::pause();
}

// A process left behind: a child of the worker, or (setsid) a grandchild in a session of its
// own whose parent ends at once. The call returns once it is ready (its id written, SIGTERM
// set aside when stubborn), so the session's end always finds it so.
void StartLeftover(const char* idFile, bool ownSession, bool stubborn) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        if (!ownSession) WaitForEver(idFile, ready[1], stubborn);
        ::setsid();
        if (::fork() == 0) WaitForEver(idFile, ready[1], stubborn);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    if (child > 0 && ::read(ready[0], &byte, 1) != 1) HostLog(0, "the process left behind is not ready");
    ::close(ready[0]);
}

void WaitFor(const char* started, const char* go) {
    ::unlink(started);
    WriteProcessId(started);
    const timespec pause{0, 1000 * 1000};
    while (::access(go, F_OK) != 0) ::nanosleep(&pause, nullptr);
    HostLog(0, "went on");
    HostExit(kStayResident);
}

}  // namespace

void PluginMain(std::int16_t argc, char** argv) {
    const char* command = argc > 1 ? argv[1] : "";
    if (Is(command, "exit")) std::exit(0);
    if (Is(command, "_exit")) ::_exit(0);
    if (Is(command, "fault")) Fault();
    if (Is(command, "overwrite-zero") || Is(command, "overwrite-pattern")) {
        OverwriteProgramData(Is(command, "overwrite-zero") ? 0x00 : 0xA5);
        HostExit(kStayResident);
    }
    if (Is(command, "replace-self") && argc > 3) {
        if (std::rename(argv[2], argv[3]) != 0) HostLog(0, "cannot replace the module");
        HostExit(kFinished);
    }
    if (Is(command, "wait") && argc > 3) WaitFor(argv[2], argv[3]);
    if (Is(command, "ignore-term") && argc > 3) {
        std::signal(SIGTERM, SIG_IGN);
        WaitFor(argv[2], argv[3]);
    }
    if (Is(command, "loop") && argc > 2) {
        WriteProcessId(argv[2]);
        for (;;) asm volatile("" ::: "memory");
    }
    if ((Is(command, "fork") || Is(command, "fork-setsid") || Is(command, "fork-stubborn")) &&
        argc > 2) {
        StartLeftover(argv[2], Is(command, "fork-setsid"), Is(command, "fork-stubborn"));
        HostLog(0, "forked");
        HostExit(kFinished);
    }
    if (Is(command, "count")) {
        HostLog(0, "count %d", ++calls);
        HostExit(kStayResident);
    }
    HostLog(0, "unknown command [%s]", command);
    HostExit(kFinished);
}
