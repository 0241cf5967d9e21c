// The host path is the host's own directory: whatever its components hold (dots, blanks, an
// address), the real bbshost with the real NODRIX module finds the semaphore and the message
// file in it, and only the names NODRIX appends are DOS names. No link leads out of it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The host time of 2026-12-22 10:00:00 UTC, the clock the host runs with.
std::time_t SessionStart() { return bbs_test::UtcSeconds({2026, 12, 22, 10, 0, 0}); }

// One session of the real host and module over hostPath, with "Log" on; its files in work.
bbs_test::HostResult RunSessionIn(const fs::path& work, const fs::path& hostPath) {
    bbs_test::WriteFile(work / "bbs.ini", "[NODRIX]\nLog = Yes\n");
    bbs_test::HostOptions options;
    options.hostProgram = BBSHOST_PROGRAM;
    options.module = NODRIX_MODULE;
    options.hostPath = hostPath.string() + "/";
    options.configFile = work / "bbs.ini";
    options.logFile = work / "host.log";
    return bbs_test::RunHost(options);
}

class HostPathAsGiven : public ::testing::TestWithParam<const char*> {};

TEST_P(HostPathAsGiven, FindsTheSemaphoreAndTheMessageFileInIt) {
    bbs_test::ScratchDir work;
    const fs::path hostPath = work / GetParam();
    fs::create_directories(hostPath);
    bbs_test::WriteFile(hostPath / "USERREAD.NOW", "Down at noon.\r\n");
    bbs_test::WriteFile(hostPath / "NODRIX.NOW", "");
    bbs_test::StampFile(hostPath / "NODRIX.NOW", SessionStart());

    const auto result = RunSessionIn(work.path(), hostPath);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Down at noon."), std::string::npos) << result.out;
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "logged off"), "yes") << result.out;
    EXPECT_FALSE(fs::exists(hostPath / "NODRIX.NOW"));
    EXPECT_FALSE(fs::exists(hostPath / "USERREAD.NOW"));
}

INSTANTIATE_TEST_SUITE_P(Paths, HostPathAsGiven,
                         ::testing::Values("127.0.0.1/bbs", "bbs.v1.2/nodes", "my bbs",
                                           "a+b/c;d/Mixed Case.dir"));

TEST(HostPathLinks, AMessageFileLinkedOutOfTheHostPathIsNotShown) {
    bbs_test::ScratchDir work;
    const fs::path hostPath = work / "my bbs";
    fs::create_directories(hostPath);
    bbs_test::WriteFile(work / "SECRET.TXT", "secret");
    fs::create_symlink("../SECRET.TXT", hostPath / "USERREAD.NOW");
    const auto result = RunSessionIn(work.path(), hostPath);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find("secret"), std::string::npos) << result.out;
    EXPECT_TRUE(fs::is_symlink(hostPath / "USERREAD.NOW"));
    EXPECT_EQ(bbs_test::ReadWholeFile(work / "SECRET.TXT"), "secret");
}

}  // namespace
