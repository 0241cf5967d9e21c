// Long host sessions in this process through the host library: NODRIX run as a finished module
// (loaded and unloaded at every event) and as a resident one, over a host path without a
// message file or semaphore, and sessions that show the caller a message file at every event
// or one huge one. None may grow the process's memory or its open descriptors: what goes to the
// caller is streamed, not kept.
// The sanitizer build runs fewer events (each costs many times more there), enough for any
// growth per event to show. There the resident set also holds AddressSanitizer's shadow of
// every place the module was ever mapped at, which it keeps after dlclose, so the sanitizer
// build measures the heap in use as its allocator reports it instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/host_session.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
#define LOAD_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOAD_TEST_SANITIZED 1
#endif
#endif

#ifdef LOAD_TEST_SANITIZED
// The sanitizer runtime's count of heap bytes in use (its public interface; GCC ships no
// header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Memory in use in KiB: the resident set from /proc/self/statm, or under the sanitizer the
// bytes its allocator has handed out and not had back.
long ResidentKiB() {
#ifdef LOAD_TEST_SANITIZED
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#endif
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long OpenDescriptors() {
    long count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

struct Growth {
    long residentKiB;
    long descriptors;
    int events;
    host::EventEnd lastEnd;
};

// Runs events events; measures after the first tenth (allocator pools, the loader's caches
// and the DOS layer's directory cache are warm by then) and at the end.
// A message file in the host path: none (0 bytes), or one of that many bytes, read-only (shown
// at every event, as NODRIX cannot delete it) or not (shown once). A large one is sparse.
struct MessageFile {
    std::uintmax_t bytes = 0;
    bool readOnly = false;
};

Growth RunSession(int events, const std::string& configText, MessageFile message = {}) {
    bbs_test::ScratchDir scratch;
    const fs::path hostPath = scratch / "bbs";
    fs::create_directory(hostPath);
    for (int i = 0; i < 20; ++i) bbs_test::WriteFile(hostPath / ("FILE" + std::to_string(i) + ".DAT"), "x");
    bbs_test::WriteFile(scratch / "bbs.ini", configText);
    if (message.bytes > 0) {
        bbs_test::WriteFile(hostPath / "USERREAD.NOW", "Message for the caller\n");
        fs::resize_file(hostPath / "USERREAD.NOW", message.bytes);
        if (message.readOnly) bbs_test::MakeReadOnly(hostPath / "USERREAD.NOW");
    }

    host::SessionSettings settings;
    settings.module = NODRIX_MODULE;
    settings.hostPath = hostPath.string();
    settings.config = (scratch / "bbs.ini").string();
    settings.log = (scratch / "bbs.log").string();
    settings.runs = events;
    settings.echoCallerOutput = false;
    host::HostSession session(settings);
    if (const auto started = session.Start(); !started) {
        ADD_FAILURE() << started.Error().text;
        return {};
    }
    Growth growth{};
    const int warm = events / 10;
    for (int i = 0; i < warm; ++i) session.RunEvent();
    const long residentBefore = ResidentKiB();
    const long descriptorsBefore = OpenDescriptors();
    while (session.RunEvent()) {
    }
    growth.residentKiB = ResidentKiB() - residentBefore;
    growth.descriptors = OpenDescriptors() - descriptorsBefore;
    growth.events = session.EventCount();
    growth.lastEnd = session.LastEvent().end;
    EXPECT_FALSE(session.LoggedOff());
    return growth;
}

// What a steady session may add: page-granular noise of the allocator, far less than one
// byte per event would make.
constexpr long kToleratedKiB = 1024;

TEST(HostLoad, FinishedModuleLoadedAndUnloadedTenThousandTimesKeepsMemoryAndDescriptors) {
    const int events = kSanitized ? 2000 : 10000;
    const Growth growth = RunSession(events, "[NODRIX]\nresident = No\n");
    EXPECT_EQ(growth.events, events);
    EXPECT_EQ(growth.lastEnd, host::EventEnd::finished);
    EXPECT_EQ(growth.descriptors, 0);
    EXPECT_LE(growth.residentKiB, kToleratedKiB);
}

TEST(HostLoad, ResidentModuleRunAMillionTimesKeepsMemoryAndDescriptors) {
    const int events = kSanitized ? 100000 : 1000000;
    const Growth growth = RunSession(events, "[NODRIX]\nresident = Yes\nLog = Yes\n");
    EXPECT_EQ(growth.events, events);
    EXPECT_EQ(growth.lastEnd, host::EventEnd::resident);
    EXPECT_EQ(growth.descriptors, 0);
    EXPECT_LE(growth.residentKiB, kToleratedKiB);
}

TEST(HostLoad, ReadOnlyMessageFileShownAtEveryEventKeepsMemoryFlat) {
    const int events = kSanitized ? 2000 : 20000;
    const Growth growth =
        RunSession(events, "[NODRIX]\nresident = Yes\n", MessageFile{10 * 1024, true});
    EXPECT_EQ(growth.events, events);
    EXPECT_EQ(growth.descriptors, 0);
    EXPECT_LE(growth.residentKiB, kToleratedKiB);
}

TEST(HostLoad, HugeMessageFileIsStreamedNotKept) {
    const Growth growth =
        RunSession(1, "[NODRIX]\nresident = Yes\n", MessageFile{64u * 1024 * 1024, false});
    EXPECT_EQ(growth.events, 1);
    EXPECT_LE(growth.residentKiB, 4 * kToleratedKiB);
}

}  // namespace
