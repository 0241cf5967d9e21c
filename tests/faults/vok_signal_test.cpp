// vok ended by a signal while the file it makes is still its private file (stamped, not yet
// given its name: the stamping is held up by a preload library): a catchable signal removes the
// private file and vok ends by that signal; SIGKILL leaves the hidden private file, never the
// name.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct SignalCase {
    const char* title;
    int signal;
    bool privateFileLeft;
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.title; }

class VokEndedBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(VokEndedBySignal, LeavesNoPrivateFileUnlessKilled) {
    const SignalCase& c = GetParam();
    bbs_test::ScratchDir scratch;
    const fs::path bbs = scratch / "bbs";
    fs::create_directory(bbs);
    const fs::path started = scratch / "started";
    const pid_t vok = bbs_test::StartProgramInto(
        {VOK_PROGRAM, "NEW.SEM", "5"}, bbs,
        {"TZ=UTC", std::string("LD_PRELOAD=") + SLOW_STAMP_PRELOAD,
         "SLOW_STAMP_STARTED=" + started.string(), "SLOW_STAMP_GO=" + (scratch / "go").string(),
         "ASAN_OPTIONS=verify_asan_link_order=0"},
        scratch / "vok.out", scratch / "vok.err");
    ASSERT_GT(vok, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!fs::exists(started)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "vok never stamped";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The private file is there, hidden; the name is not.
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(bbs)) before.push_back(entry.path().filename());
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(before[0][0], '.') << before[0];

    ASSERT_EQ(kill(vok, c.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(vok, &status, 0), vok);
    ASSERT_TRUE(WIFSIGNALED(status)) << "vok ended with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(bbs)) after.push_back(entry.path().filename());
    EXPECT_EQ(after, c.privateFileLeft ? before : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VokEndedBySignal,
    ::testing::Values(SignalCase{"Term", SIGTERM, false}, SignalCase{"Int", SIGINT, false},
                      SignalCase{"Hup", SIGHUP, false}, SignalCase{"Kill", SIGKILL, true}),
    [](const auto& entry) { return std::string(entry.param.title); });

}  // namespace
