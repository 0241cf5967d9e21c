// The typical order from end to end: the touch tool puts the tmp semaphore into the host path
// stamped a minute ahead, and a host session that runs the module every second counts it down
// and logs the caller off once its stamp is reached. The DOS clock is pinned and moves on by
// one second between the host's events.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kStart = "2026-12-22 10:00:00";

class TypicalOrder : public ::testing::Test {
protected:
    TypicalOrder() : hostPath_(scratch_ / "bbs") { fs::create_directory(hostPath_); }

    // vok NAME MINUTES, run in the scratch directory with the clock pinned at kStart.
    bbs_test::ProgramRun RunVok(const std::string& name, const std::string& minutes) {
        return bbs_test::RunProgram({VOK_PROGRAM, name, minutes}, scratch_.path(),
                                    {"TZ=UTC", std::string("DOS_CLOCK=") + kStart});
    }

    bbs_test::HostOptions Session() const {
        bbs_test::HostOptions o;
        o.hostProgram = BBSHOST_PROGRAM;
        o.module = NODRIX_MODULE;
        o.hostPath = hostPath_.string() + "/";
        o.logFile = scratch_ / "host.log";
        o.configFile = scratch_ / "bbs.ini";
        o.clock = kStart;
        o.runs = 90;
        o.every = 1;
        return o;
    }

    bbs_test::ScratchDir scratch_;
    fs::path hostPath_;
};

TEST_F(TypicalOrder, SemaphoreStampedAheadIsCountedDownThenLogsTheCallerOff) {
    const auto vok = RunVok((hostPath_ / "NODRIX.NOW").string(), "1");
    ASSERT_EQ(vok.exitCode, 0) << vok.out;
    ASSERT_TRUE(fs::exists(hostPath_ / "NODRIX.NOW"));
    EXPECT_EQ(fs::file_size(hostPath_ / "NODRIX.NOW"), 0u);

    bbs_test::WriteFile(scratch_ / "bbs.ini", "[NODRIX]\nLog = Yes\n");
    const auto options = Session();
    const auto result = bbs_test::RunHost(options);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const std::string path = options.hostPath.string();
    Lines expected = {"NODRIX 1.00.s resident.", "[Menu: MAIN * Path: " + path + "]",
                      "Looking for [NODRIX.NOW] (tmp) and [<n/a>] (static)!"};
    // The clock moves a second per run and a DOS stamp keeps even seconds: each count shows twice.
    for (int left = 60; left > 0; left -= 2) {
        expected.push_back("DUZI-3-activation in " + std::to_string(left) + " seconds");
        expected.push_back("DUZI-3-activation in " + std::to_string(left) + " seconds");
    }
    expected.push_back("John Doe logged out, [" + path + "NODRIX.NOW] found!");
    EXPECT_EQ(bbs_test::LogLinesOf(options.logFile), expected);

    // The 61st run, at 10:01:00, is the one that finds the stamp reached.
    const auto all = bbs_test::AllLogLines(options.logFile);
    ASSERT_FALSE(all.empty());
    EXPECT_NE(std::find(all.begin(), all.end(),
                        "2026-12-22 10:01:00 [NODRIX] John Doe logged out, [" + path + "NODRIX.NOW] found!"),
              all.end());
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "runs"), "61");
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "logged off"), "yes");
    EXPECT_FALSE(fs::exists(hostPath_ / "NODRIX.NOW"));
}

TEST_F(TypicalOrder, SemaphoreStampedLongAgoIsRemovedWithoutALogoff) {
    // Minus 180 minutes: older than the default maximum age of 120 minutes.
    const auto vok = RunVok((hostPath_ / "NODRIX.NOW").string(), "-180");
    ASSERT_EQ(vok.exitCode, 0) << vok.out;
    bbs_test::WriteFile(scratch_ / "bbs.ini", "[NODRIX]\nresident = No\n");
    auto options = Session();
    options.runs = 2;
    const auto result = bbs_test::RunHost(options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(bbs_test::LogLinesOf(options.logFile),
              Lines{"Outdated file [NODRIX.NOW] removed! (10800 secs. old)"});
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "logged off"), "no");
    EXPECT_FALSE(fs::exists(hostPath_ / "NODRIX.NOW"));
}

TEST(TypicalOrderScript, ShowsTheCallersScreenAndTheHostLog) {
    const auto run = bbs_test::RunProgram({TYPICAL_ORDER_SCRIPT, BUILD_DIR}, fs::current_path(),
                                          {"TZ=UTC", std::string("DOS_CLOCK=") + kStart});
    const std::string& text = run.out;
    ASSERT_EQ(run.exitCode, 0) << text;
    EXPECT_NE(text.find("The system goes down for maintenance in one minute."), std::string::npos) << text;
    EXPECT_NE(text.find("USERREAD.NOW shown to John Doe"), std::string::npos) << text;
    EXPECT_NE(text.find("DUZI-3-activation in 60 seconds"), std::string::npos) << text;
    EXPECT_NE(text.find("logged out, ["), std::string::npos) << text;
    EXPECT_NE(text.find("logged off: yes"), std::string::npos) << text;
}

}  // namespace
