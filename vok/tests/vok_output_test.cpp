// The built vok when its screen output cannot be written: a pipe whose reader has gone, a full
// disk, standard output closed. The run still does all its work, says so once on standard
// error and ends with exit code 97; a closed standard descriptor never becomes a file vok opens.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// How standard output is set up for the child, and the error that its writes then meet.
enum class Output { kPipeWithoutReader, kFullDisk, kClosed };

struct OutputCase {
    const char* what;
    Output output;
    const char* errorText;  // strerror's text, as the message quotes it
};

std::ostream& operator<<(std::ostream& out, const OutputCase& c) { return out << c.what; }

struct Finished {
    int exitCode = -1;  // -1: ended by a signal
    std::string err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::size_t CountOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

class VokOutputLost : public ::testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vok-output-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    // Runs vok with args in the directory, standard output as output says and standard error
    // into a file; SIGPIPE has its default action in the child, as from a shell. With a
    // tracer, that program runs vok (with its arguments in front of vok's) and standard input
    // is closed too.
    Finished Run(Output output, const std::vector<std::string>& args,
                 const std::vector<std::string>& tracer = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!tracer.empty()) posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
        int ends[2] = {-1, -1};
        const std::string errPath = directory_ + "/../" + fs::path(directory_).filename().string() + ".err";
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        switch (output) {
            case Output::kPipeWithoutReader:
                EXPECT_EQ(pipe(ends), 0);
                close(ends[0]);
                posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
                posix_spawn_file_actions_addclose(&actions, ends[1]);
                break;
            case Output::kFullDisk:
                posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
                break;
            case Output::kClosed:
                posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
                break;
        }
        posix_spawn_file_actions_addchdir_np(&actions, directory_.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        std::vector<std::string> texts = tracer;
        texts.push_back(VOK_BINARY);
        texts.insert(texts.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& t : texts) argv.push_back(t.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = {"TZ=UTC", "DOS_CLOCK=2024-06-15 12:00:00",
                                                "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);

        pid_t child = 0;
        Finished finished;
        const int spawned =
            posix_spawnp(&child, texts[0].c_str(), &actions, &attributes, argv.data(), envp.data());
        if (ends[1] >= 0) close(ends[1]);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return finished;
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) finished.exitCode = WEXITSTATUS(status);
        finished.err = ReadAll(errPath);
        fs::remove(errPath);
        return finished;
    }

    std::string directory_;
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

    const Finished run = Run(GetParam().output, {"@list.txt", "5"});
    EXPECT_EQ(run.exitCode, 97) << run.err;
    EXPECT_EQ(CountOf(run.err, "vok: "), 1u) << run.err;
    EXPECT_NE(run.err.find(GetParam().errorText), std::string::npos) << run.err;
    int unstamped = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string name = directory_ + "/F" + std::to_string(i) + ".TXT";
        if (fs::last_write_time(name) == fs::file_time_type{}) ++unstamped;
        if (ReadAll(name) != "keep") ADD_FAILURE() << name << " changed";
    }
    EXPECT_EQ(unstamped, 0);
    ASSERT_TRUE(fs::exists(directory_ + "/NEW.SEM"));
    EXPECT_EQ(fs::file_size(directory_ + "/NEW.SEM"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, VokOutputLost,
    ::testing::Values(OutputCase{"PipeWithoutReader", Output::kPipeWithoutReader, "Broken pipe"},
                      OutputCase{"FullDisk", Output::kFullDisk, "No space left on device"},
                      OutputCase{"Closed", Output::kClosed, "Bad file descriptor"}),
    [](const ::testing::TestParamInfo<OutputCase>& param) { return std::string(param.param.what); });

// With standard input and output closed, the first files vok opens would get descriptors 0
// and 1, and the semaphore it creates could receive the screen. Every descriptor below 3 that
// vok opens is /dev/null.
TEST_F(VokOutputLost, ClosedStandardDescriptorsNeverBecomeAFileThatVokOpens) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
    const std::string trace = directory_ + ".trace";
    const Finished run =
        Run(Output::kClosed, {"new.sem", "0"}, {"strace", "-o", trace, "-e", "trace=openat"});
    EXPECT_EQ(run.exitCode, 97) << run.err;
    ASSERT_TRUE(fs::exists(directory_ + "/NEW.SEM"));
    EXPECT_EQ(fs::file_size(directory_ + "/NEW.SEM"), 0u);
    std::istringstream lines(ReadAll(trace));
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

}  // namespace
