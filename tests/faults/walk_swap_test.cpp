// A wildcard walk while another process swaps the directory it listed with a link to another
// directory (RENAME_EXCHANGE, back and forth, for as long as the walk runs): every file of the
// directory listed is reported and stamped, and not one file of the other directory is
// touched, with a drive and without one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/host_files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vok_result_lines.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;

struct WalkCase {
    const char* label;
    const char* pattern;  // vok's name argument, run in the drive's directory
    const char* shown;    // the directory part each result line shows
    bool lowerCase;       // the host names are in lower case (find shows them in upper)
};

std::ostream& operator<<(std::ostream& out, const WalkCase& c) { return out << c.label; }

// Shared with the swapping process: told to stop, and how many swaps it made.
struct SwapState {
    std::atomic<int> stop{0};
    std::atomic<long> swaps{0};
};

std::string FileName(int i, bool lowerCase = false) {
    char name[16];
    std::snprintf(name, sizeof name, lowerCase ? "f%05d" : "F%05d", i);
    return name;
}

class WalkUnderSwap : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkUnderSwap, StampsEveryFileOfTheDirectoryListedAndNothingElse) {
    const WalkCase& c = GetParam();
    bbs_test::ScratchDir work;
    const fs::path drive = work / "bbs";
    const fs::path listed = drive / "D";
    const fs::path other = work / "out";
    fs::create_directories(listed);
    fs::create_directories(other);
    const std::time_t before = bbs_test::UtcSeconds({2020, 1, 1, 0, 0, 0});
    const std::time_t after = bbs_test::UtcSeconds({2026, 12, 22, 10, 5, 0});
    // The same names on both sides: a stamp sent by the name's path lands on the other file.
    for (int i = 0; i < kFiles; ++i) {
        for (const fs::path& directory : {listed, other}) {
            bbs_test::WriteFile(directory / FileName(i, c.lowerCase));
            bbs_test::StampFile(directory / FileName(i, c.lowerCase), before);
        }
    }
    // A link beside D that leads to the other directory, out of the drive.
    fs::create_symlink("../out", drive / "L");

    void* shared = mmap(nullptr, sizeof(SwapState), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* state = new (shared) SwapState;
    const fs::path output = work / "vok.out";
    bbs_test::ChildProcess vok({VOK_PROGRAM, c.pattern, "5"}, drive,
                               {"TZ=UTC", "DOS_CLOCK=2026-12-22 10:00:00",
                                "DOS_DRIVES=C=" + drive.string()},
                               output);
    // The swaps begin once vok has written (its output comes in blocks, after Find First):
    // the directory it listed is D's.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ignored;
    while (vok.Running() && fs::file_size(output, ignored) == 0 &&
           std::chrono::steady_clock::now() < limit) {
        sched_yield();
    }
    {
        bbs_test::ChildProcess swapper([&] {
            const std::string d = (drive / "D").string(), l = (drive / "L").string();
            while (state->stop.load() == 0) {
                if (renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE) == 0) {
                    state->swaps.fetch_add(1);
                }
            }
        });
        ASSERT_TRUE(vok.WaitFor(std::chrono::seconds(60)));
        state->stop.store(1);
        ASSERT_TRUE(swapper.WaitFor(std::chrono::seconds(5)));
    }
    const long swaps = state->swaps.load();
    munmap(shared, sizeof(SwapState));
    const std::string out = bbs_test::ReadWholeFile(output);
    ASSERT_EQ(vok.ExitCode(), 0) << out.substr(0, 2000);
    EXPECT_GT(swaps, 10) << "the directory was hardly swapped while vok walked it";

    std::vector<bbs_test::VokResult> expected;
    for (int i = 0; i < kFiles; ++i) expected.push_back({"OK", c.shown + FileName(i)});
    const auto lines = bbs_test::VokResults(out);
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_TRUE(lines == expected) << "the first lines:\n" << out.substr(0, 2000);
    // D is whichever of the two names is not the link by now.
    const fs::path real = fs::is_symlink(drive / "D") ? drive / "L" : drive / "D";
    int stampedHere = 0, stampedThere = 0;
    for (int i = 0; i < kFiles; ++i) {
        stampedHere += bbs_test::ModifiedAt(real / FileName(i, c.lowerCase)) == after ? 1 : 0;
        stampedThere += bbs_test::ModifiedAt(other / FileName(i, c.lowerCase)) != before ? 1 : 0;
    }
    EXPECT_EQ(stampedHere, kFiles);
    EXPECT_EQ(stampedThere, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, WalkUnderSwap,
    ::testing::Values(WalkCase{"WithoutADrive", "D\\*", "D\\", false},
                      WalkCase{"WithADrive", "C:\\D\\*", "C:\\D\\", false},
                      WalkCase{"LowerCaseHostNamesWithoutADrive", "D\\*", "D\\", true}),
    [](const ::testing::TestParamInfo<WalkCase>& param) { return param.param.label; });

}  // namespace
