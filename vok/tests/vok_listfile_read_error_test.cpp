// The built vok when its listfile cannot be read to its end: strace makes a read of the
// listfile fail with EIO. The names read before the failure are touched and reported, then the
// listfile error line follows and the run ends with exit code 100, never 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/shell_command.h"
#include "tests/support/vok_result_lines.h"
#include "vok_process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kErrorLine = " * problems reading file LIST.TXT !! *";

struct ReadErrorCase {
    const char* what;
    int failingRead;      // which read of the listfile fails (1 = the first)
    int touched;          // names before the failure, touched and reported
    bool helpShown;       // the help comes before the error line
};

std::ostream& operator<<(std::ostream& out, const ReadErrorCase& c) { return out << c.what; }

class VokListfileReadError : public ::testing::TestWithParam<ReadErrorCase> {
protected:
    void SetUp() override {
        if (!bbs_test::HaveProgram("strace")) GTEST_SKIP() << "no strace";
    }
    bbs_test::ScratchDir scratch_;
    std::string directory_ = scratch_.path().string();
};

TEST_P(VokListfileReadError, ShowsTheNamesBeforeItThenTheErrorLineAndEndsWith100) {
    // 60 lines of 12 bytes: the first block of 512 bytes holds 42 whole lines and a piece of
    // the 43rd, which the failing second read never completes.
    std::ofstream list(directory_ + "/LIST.TXT", std::ios::binary);
    for (int i = 10; i < 70; ++i) list << "FILE" << i << ".TXT\r\n";
    list.close();
    VokProcessOptions options;
    options.tracer = {"strace", "-o", "/dev/null", "-P", directory_ + "/LIST.TXT", "-e",
                      "trace=read",
                      "-e", "inject=read:error=EIO:when=" + std::to_string(GetParam().failingRead)};
    const VokProcessRun run = RunVokProcess(directory_, {"@list.txt", "0"}, options);
    EXPECT_EQ(run.exitCode, 100) << run.out << run.err;

    std::vector<std::string> results;
    std::size_t errorLineAt = std::string::npos;
    std::size_t lastResultAt = 0;
    for (std::size_t at = 0, end; at < run.out.size(); at = end + 1) {
        end = run.out.find('\n', at);
        if (end == std::string::npos) end = run.out.size();
        const std::string line = run.out.substr(at, end - at);
        if (bbs_test::OutcomeStarting(line) == &bbs_test::kVokOk) {
            results.push_back(line.substr(bbs_test::kVokNameColumn - 1));
            lastResultAt = at;
        }
        if (line == kErrorLine && errorLineAt == std::string::npos) errorLineAt = at;
    }
    ASSERT_EQ(results.size(), static_cast<std::size_t>(GetParam().touched)) << run.out;
    for (int i = 0; i < GetParam().touched; ++i) {
        EXPECT_EQ(results[static_cast<std::size_t>(i)], "FILE" + std::to_string(10 + i) + ".TXT");
        EXPECT_EQ(fs::file_size(directory_ + "/FILE" + std::to_string(10 + i) + ".TXT"), 0u);
    }
    EXPECT_FALSE(fs::exists(directory_ + "/FILE" + std::to_string(10 + GetParam().touched) + ".TXT"));
    ASSERT_NE(errorLineAt, std::string::npos) << run.out;
    EXPECT_GT(errorLineAt, lastResultAt);
    EXPECT_EQ(run.out.find("Touches (and creates") != std::string::npos, GetParam().helpShown);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, VokListfileReadError,
    ::testing::Values(ReadErrorCase{"FirstRead", 1, 0, true},
                      ReadErrorCase{"SecondRead", 2, 42, false}),
    [](const ::testing::TestParamInfo<ReadErrorCase>& param) { return std::string(param.param.what); });

}  // namespace
