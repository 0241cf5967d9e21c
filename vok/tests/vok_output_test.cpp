// The built vok when its screen output cannot be written: a pipe whose reader has gone, a full
// disk, standard output closed. The run still does all its work, says so once on standard
// error and ends with exit code 97; a closed standard descriptor never becomes a file vok opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_command.h"
#include "vok_process.h"

namespace {

namespace fs = std::filesystem;

struct OutputCase {
    const char* what;
    VokOutput output;
    const char* errorText;  // strerror's text, as the message quotes it
};

std::ostream& operator<<(std::ostream& out, const OutputCase& c) { return out << c.what; }

std::size_t CountOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

class VokOutputLost : public ::testing::TestWithParam<OutputCase> {
protected:
    bbs_test::ScratchDir scratch_;
    std::string directory_ = scratch_.path().string();
};

TEST_P(VokOutputLost, StampsEveryFileSaysSoOnceAndEndsWith97) {
    // More result lines than one output block, so that output fails in the middle of the run.
    std::ofstream list(directory_ + "/LIST.TXT");
    list << "NEW.SEM\r\n";
    for (int i = 0; i < 300; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        std::ofstream(directory_ + "/" + name) << "keep";
        fs::last_write_time(directory_ + "/" + name, fs::file_time_type{});
        list << name << "\r\n";
    }
    list.close();

    VokProcessOptions options;
    options.output = GetParam().output;
    const VokProcessRun run = RunVokProcess(directory_, {"@list.txt", "5"}, options);
    EXPECT_EQ(run.exitCode, 97) << run.err;
    EXPECT_EQ(CountOf(run.err, "vok: "), 1u) << run.err;
    EXPECT_NE(run.err.find(GetParam().errorText), std::string::npos) << run.err;
    int unstamped = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string name = directory_ + "/F" + std::to_string(i) + ".TXT";
        if (fs::last_write_time(name) == fs::file_time_type{}) ++unstamped;
        if (bbs_test::ReadWholeFile(name) != "keep") ADD_FAILURE() << name << " changed";
    }
    EXPECT_EQ(unstamped, 0);
    ASSERT_TRUE(fs::exists(directory_ + "/NEW.SEM"));
    EXPECT_EQ(fs::file_size(directory_ + "/NEW.SEM"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, VokOutputLost,
    ::testing::Values(OutputCase{"PipeWithoutReader", VokOutput::kPipeWithoutReader, "Broken pipe"},
                      OutputCase{"FullDisk", VokOutput::kFullDisk, "No space left on device"},
                      OutputCase{"Closed", VokOutput::kClosed, "Bad file descriptor"}),
    [](const ::testing::TestParamInfo<OutputCase>& param) { return std::string(param.param.what); });

// With standard input and output closed, the first files vok opens would get descriptors 0
// and 1, and the semaphore it creates could receive the screen. Every descriptor below 3 that
// vok opens is /dev/null: also when the one look at all three (poll) fails and each is asked
// on its own.
TEST_F(VokOutputLost, ClosedStandardDescriptorsNeverBecomeAFileThatVokOpens) {
    if (!bbs_test::HaveProgram("strace")) GTEST_SKIP() << "no strace";
    for (const bool pollFails : {false, true}) {
        SCOPED_TRACE(pollFails ? "poll fails" : "poll answers");
        const std::string trace = directory_ + ".trace";
        fs::remove(directory_ + "/NEW.SEM");
        VokProcessOptions options;
        options.output = VokOutput::kClosed;
        options.closeInput = true;
        options.tracer = {"strace", "-o", trace, "-e", "trace=openat"};
        if (pollFails) {
            options.tracer.insert(options.tracer.end(), {"-e", "inject=poll:error=ENOMEM"});
        }
        const VokProcessRun run = RunVokProcess(directory_, {"new.sem", "0"}, options);
        EXPECT_EQ(run.exitCode, 97) << run.err;
        ASSERT_TRUE(fs::exists(directory_ + "/NEW.SEM"));
        EXPECT_EQ(fs::file_size(directory_ + "/NEW.SEM"), 0u);
        std::istringstream lines(bbs_test::ReadWholeFile(trace));
        fs::remove(trace);
        int opens = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("openat(") == std::string::npos) continue;
            // The dynamic loader's own opens come before main and are closed again.
            if (line.find("/ld.so.cache\"") != std::string::npos || line.find(".so.") != std::string::npos) {
                continue;
            }
            ++opens;
            for (const char* low : {"= 0", "= 1", "= 2"}) {
                if (line.size() > 3 && line.compare(line.size() - 3, 3, low) == 0) {
                    EXPECT_NE(line.find("\"/dev/null\""), std::string::npos) << line;
                }
            }
        }
        EXPECT_GT(opens, 0);
    }
}

}  // namespace
