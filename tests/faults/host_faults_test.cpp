// bbshost where its inputs are wrong: a host path that does not exist, a configuration file
// that is a directory, a log that cannot be written, a module file that is not a shared object.
// Each ends at start-up with its documented exit code and one "bbshost: " line, runs the module
// not at all (the semaphore in the host path stays) and never hangs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/faults/run_program.h"
#include "tests/faults/tmpfs_mount.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using bbs_test::WriteFile;

constexpr const char* kClock = "DOS_CLOCK=2026-12-22 10:00:00";

struct HostCase {
    const char* title;
    int exitCode;
    // Arranges the case in scratch: returns the options that differ from a working session.
    std::vector<std::string> (*arrange)(const fs::path& scratch);
};

std::vector<std::string> MissingHostPath(const fs::path& scratch) {
    return {"--path", (scratch / "no-such-dir").string() + "/"};
}
std::vector<std::string> HostPathIsAFile(const fs::path& scratch) {
    WriteFile(scratch / "plain-file");
    return {"--path", (scratch / "plain-file").string()};
}
std::vector<std::string> ConfigIsADirectory(const fs::path& scratch) {
    fs::create_directory(scratch / "bbs.ini");
    return {"--config", (scratch / "bbs.ini").string()};
}
std::vector<std::string> MissingConfig(const fs::path& scratch) {
    return {"--config", (scratch / "missing.ini").string()};
}
std::vector<std::string> LogIsADirectory(const fs::path& scratch) {
    fs::create_directory(scratch / "bbs.log");
    return {"--log", (scratch / "bbs.log").string()};
}
std::vector<std::string> LogInMissingDirectory(const fs::path& scratch) {
    return {"--log", (scratch / "gone" / "bbs.log").string()};
}
std::vector<std::string> ModuleIsText(const fs::path& scratch) {
    WriteFile(scratch / "text.so", "not a shared object\n");
    return {"--module", (scratch / "text.so").string()};
}
std::vector<std::string> ModuleIsEmpty(const fs::path& scratch) {
    WriteFile(scratch / "empty.so");
    return {"--module", (scratch / "empty.so").string()};
}
std::vector<std::string> ModuleIsTruncated(const fs::path& scratch) {
    // The real module's first 4 KiB: a valid ELF header whose segments lie past the end.
    std::ifstream in(NODRIX_MODULE, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    WriteFile(scratch / "cut.so", head);
    return {"--module", (scratch / "cut.so").string()};
}
std::vector<std::string> ModuleIsADirectory(const fs::path& scratch) {
    fs::create_directory(scratch / "dir.so");
    return {"--module", (scratch / "dir.so").string()};
}

// Test names carry the title; this keeps the parameter's bytes out of them.
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.title; }

class HostStartFaults : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostStartFaults, EndsWithItsExitCodeAndRunsNothing) {
    bbs_test::ScratchDir scratch;
    const fs::path hostPath = scratch / "bbs";
    fs::create_directory(hostPath);
    WriteFile(hostPath / "NODRIX.NOW");  // a fresh tmp semaphore: a run would delete it
    bbs_test::StampFile(hostPath / "NODRIX.NOW", {2026, 12, 22, 9, 59, 0});
    WriteFile(scratch / "good.ini", "[NODRIX]\nLog = Yes\n");

    // Later options replace earlier ones, so the case's options override the working set.
    std::vector<std::string> arguments = {BBSHOST_PROGRAM,  "--module", NODRIX_MODULE,
                                          "--path",         hostPath.string() + "/",
                                          "--config",       (scratch / "good.ini").string(),
                                          "--log",          (scratch / "good.log").string(),
                                          "--name",         "NODRIX"};
    const auto changed = GetParam().arrange(scratch.path());
    for (std::size_t i = 0; i + 1 < changed.size(); i += 2) {
        for (std::size_t j = 1; j + 1 < arguments.size(); ++j) {
            if (arguments[j] == changed[i]) arguments[j + 1] = changed[i + 1];
        }
    }
    const auto run = faults::RunProgram(arguments, scratch.path(), {"TZ=UTC", kClock});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    const auto errors = faults::Lines(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_EQ(errors[0].rfind("bbshost: ", 0), 0u) << errors[0];
    EXPECT_TRUE(fs::exists(hostPath / "NODRIX.NOW")) << "the module ran";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostStartFaults,
    ::testing::Values(HostCase{"HostPathMissing", 5, MissingHostPath},
                      HostCase{"HostPathIsAFile", 5, HostPathIsAFile},
                      HostCase{"ConfigIsADirectory", 4, ConfigIsADirectory},
                      HostCase{"ConfigMissing", 4, MissingConfig},
                      HostCase{"LogIsADirectory", 6, LogIsADirectory},
                      HostCase{"LogInMissingDirectory", 6, LogInMissingDirectory},
                      HostCase{"ModuleIsText", 3, ModuleIsText},
                      HostCase{"ModuleIsEmpty", 3, ModuleIsEmpty},
                      HostCase{"ModuleIsTruncated", 3, ModuleIsTruncated},
                      HostCase{"ModuleIsADirectory", 3, ModuleIsADirectory}),
    [](const auto& entry) { return std::string(entry.param.title); });

TEST(HostFaults, LogOnAReadOnlyFileSystemCannotBeOpened) {
    faults::TmpfsMount mount("size=64k");
    if (!mount.Mounted()) GTEST_SKIP() << mount.Problem();
    WriteFile(mount.path() / "bbs.log", "earlier line\n");
    ASSERT_TRUE(mount.RemountReadOnly());
    bbs_test::ScratchDir scratch;
    const auto run = faults::RunProgram(
        {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", scratch.path().string(), "--log",
         (mount.path() / "bbs.log").string()},
        scratch.path(), {"TZ=UTC", kClock});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 6) << run.err;
    EXPECT_EQ(bbs_test::ReadWholeFile(mount.path() / "bbs.log"), "earlier line\n");
}

TEST(HostFaults, LogOnAFullDiskStillLogsTheCallerOffAndKeepsEarlierLines) {
    faults::TmpfsMount mount("size=8k");
    if (!mount.Mounted()) GTEST_SKIP() << mount.Problem();
    const std::string earlier = "earlier line\n";
    WriteFile(mount.path() / "bbs.log", earlier);
    {  // fill what is left
        std::ofstream filler(mount.path() / "filler", std::ios::binary);
        const std::string block(1024, 'x');
        for (int i = 0; i < 64 && filler; ++i) filler.write(block.data(), block.size()), filler.flush();
    }
    bbs_test::ScratchDir scratch;
    WriteFile(scratch / "NODRIX.NOW");
    bbs_test::StampFile(scratch / "NODRIX.NOW", {2026, 12, 22, 9, 59, 0});
    const auto run = faults::RunProgram(
        {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", scratch.path().string(), "--log",
         (mount.path() / "bbs.log").string(), "--runs", "3"},
        scratch.path(), {"TZ=UTC", kClock});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("logged off: yes"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(scratch / "NODRIX.NOW"));
    EXPECT_EQ(bbs_test::ReadWholeFile(mount.path() / "bbs.log").substr(0, earlier.size()), earlier);
}

}  // namespace
