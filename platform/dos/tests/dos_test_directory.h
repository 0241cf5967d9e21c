// A scratch directory under /tmp for tests on real files, and a machine configured with it as
// drive C and a pinned clock. Both are undone when the test ends.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/dos/dos_machine.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace dos::testing {

// The shared scratch directory, with the entry names of the DOS tests relative to it.
class TestDirectory {
public:
    const std::string& Path() const { return path_; }
    std::string HostPath(const std::string& relative) const { return path_ + "/" + relative; }

    void Write(const std::string& relative, const std::string& content) const {
        bbs_test::WriteFile(HostPath(relative), content);
    }
    std::string Read(const std::string& relative) const {
        return bbs_test::ReadWholeFile(HostPath(relative));
    }
    bool Exists(const std::string& relative) const {
        struct stat st{};
        return lstat(HostPath(relative).c_str(), &st) == 0;
    }
    void MakeDirectory(const std::string& relative) const {
        std::filesystem::create_directories(HostPath(relative));
    }
    void MakeReadOnly(const std::string& relative) const { bbs_test::MakeReadOnly(HostPath(relative)); }
    std::time_t ModificationTime(const std::string& relative) const {
        return bbs_test::ModifiedAt(HostPath(relative));
    }
    // Sets the modification time of an entry (the directory itself for "").
    void SetModificationTime(const std::string& relative, std::time_t when) const {
        bbs_test::StampFile(relative.empty() ? path_ : HostPath(relative), when);
    }

private:
    bbs_test::ScratchDir scratch_;
    std::string path_ = scratch_.path().string();
};

// Drive C is the test directory; the clock stands at 2024-05-01 12:00:00; local time is UTC.
// The directory cache's clock stands still too, until AdvanceCacheClock moves it.
class TestMachine {
public:
    TestMachine() {
        setenv("TZ", "UTC", 1);
        tzset();
        MachineConfig config;
        config.drives['C'] = directory.Path();
        PinnedClock clock(LocalDateTime{2024, 5, 1, 12, 0, 0, 0});
        config.clock = clock.AsClock();
        config.pinnedClock = clock;
        config.cacheClock = [now = cacheNow_] { return *now; };
        ConfigureMachine(std::move(config));
    }
    void AdvanceCacheClock(std::chrono::milliseconds by) { *cacheNow_ += by; }
    ~TestMachine() { ConfigureMachine(MachineConfig{}); }
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    TestDirectory directory;

private:
    std::shared_ptr<std::chrono::steady_clock::time_point> cacheNow_ =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
};

}  // namespace dos::testing
