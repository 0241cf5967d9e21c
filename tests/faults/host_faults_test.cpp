// bbshost where its inputs are wrong: a host path that does not exist, a configuration file
// that is a directory, a FIFO or a device, a log that cannot be written, a module file that is
// not a shared object. Each ends at start-up with its documented exit code and one "bbshost: "
// line, runs the module not at all (the semaphore in the host path stays) and never hangs.
// Then bbshost where its outputs fail: standard output closed, full or without a reader, the
// log shared by several sessions or on a full disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <fstream>
#include <random>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/faults/tmpfs_mount.h"
#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;
using bbs_test::WriteFile;

constexpr const char* kClock = "DOS_CLOCK=2026-12-22 10:00:00";

struct HostCase {
    const char* title;
    int exitCode;
    // Arranges the case in scratch: returns the options that differ from a working session.
    std::vector<std::string> (*arrange)(const fs::path& scratch);
    const char* says = nullptr;  // a part of the line on stderr, where the case names one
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
// The real module with the machine of its ELF header changed to another one's.
#if defined(__x86_64__)
constexpr std::uint16_t kOtherMachine = 183;  // AArch64
constexpr const char* kOtherMachineRefusal = "built for AArch64 (ELF machine 183), not for x86-64";
#else
constexpr std::uint16_t kOtherMachine = 62;  // x86-64
constexpr const char* kOtherMachineRefusal = "built for x86-64 (ELF machine 62), not for";
#endif
std::vector<std::string> ModuleForAnotherMachine(const fs::path& scratch) {
    std::ifstream in(NODRIX_MODULE, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    image[18] = static_cast<char>(kOtherMachine & 0xFF);  // e_machine, little-endian
    image[19] = static_cast<char>(kOtherMachine >> 8);
    WriteFile(scratch / "other.so", image);
    return {"--module", (scratch / "other.so").string()};
}
std::vector<std::string> ModuleIsADirectory(const fs::path& scratch) {
    fs::create_directory(scratch / "dir.so");
    return {"--module", (scratch / "dir.so").string()};
}
// Non-regular inputs: a FIFO would block a read or a write open forever, a device never ends.
fs::path Fifo(const fs::path& path) {
    if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path.string());
    return path;
}
std::vector<std::string> ConfigIsAFifo(const fs::path& scratch) {
    return {"--config", Fifo(scratch / "fifo.ini").string()};
}
std::vector<std::string> ConfigIsDevZero(const fs::path&) { return {"--config", "/dev/zero"}; }
std::vector<std::string> ConfigOverOneMiB(const fs::path& scratch) {
    // A valid file, all comments, one byte over the limit.
    std::string text = "[NODRIX]\nLog = Yes\n";
    text += std::string(1024 * 1024 + 1 - text.size() - 1, ';') + "\n";
    WriteFile(scratch / "big.ini", text);
    return {"--config", (scratch / "big.ini").string()};
}
std::vector<std::string> ModuleIsAFifo(const fs::path& scratch) {
    return {"--module", Fifo(scratch / "fifo.so").string()};
}
std::vector<std::string> ModuleIsDevZero(const fs::path&) { return {"--module", "/dev/zero"}; }
std::vector<std::string> LogIsAFifoWithoutReader(const fs::path& scratch) {
    return {"--log", Fifo(scratch / "fifo.log").string()};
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
    const auto run = bbs_test::RunProgram(arguments, scratch.path(), {"TZ=UTC", kClock});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    const auto errors = bbs_test::Lines(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_EQ(errors[0].rfind("bbshost: ", 0), 0u) << errors[0];
    if (GetParam().says != nullptr) {
        EXPECT_NE(errors[0].find(GetParam().says), std::string::npos) << errors[0];
    }
    EXPECT_TRUE(fs::exists(hostPath / "NODRIX.NOW")) << "the module ran";
    // The start stops at the step that fails: the log comes after the host path and the
    // configuration, so it is not even created; a module that cannot be loaded comes after
    // it, and the log made for the start, with no line in it, is removed again.
    EXPECT_FALSE(fs::exists(scratch / "good.log")) << "a failed start left its log";
}

// The default log, bbshost.log in the current directory: a start that fails leaves none it
// made, and keeps one that was there (empty or not), as it was.
TEST(HostStartFaults, FailedStartLeavesNoLogItMadeAndKeepsOneThatWasThere) {
    const struct {
        const char* title;
        const char* before;  // the log's content before, nullptr: no log
    } cases[] = {{"no log before", nullptr}, {"an empty log before", ""},
                 {"a log with a line before", "2026-12-22 09:00:00 [host] earlier\n"}};
    for (const auto& c : cases) {
        bbs_test::ScratchDir scratch;
        fs::create_directory(scratch / "bbs");
        WriteFile(scratch / "text.so", "not a shared object\n");
        const fs::path log = scratch / "bbshost.log";
        if (c.before != nullptr) WriteFile(log, c.before);
        const auto run = bbs_test::RunProgram(
            {BBSHOST_PROGRAM, "--module", (scratch / "text.so").string(), "--path",
             (scratch / "bbs").string()},
            scratch.path(), {"TZ=UTC", kClock});
        ASSERT_FALSE(run.timedOut) << c.title;
        EXPECT_EQ(run.exitCode, 3) << c.title << run.err;
        if (c.before == nullptr) {
            EXPECT_FALSE(fs::exists(log)) << c.title;
        } else {
            ASSERT_TRUE(fs::exists(log)) << c.title;
            EXPECT_EQ(bbs_test::ReadWholeFile(log), c.before) << c.title;
        }
    }
    // A session that starts keeps the log it made, with its lines.
    bbs_test::ScratchDir scratch;
    fs::create_directory(scratch / "bbs");
    const auto run = bbs_test::RunProgram(
        {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", (scratch / "bbs").string()},
        scratch.path(), {"TZ=UTC", kClock});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(scratch / "bbshost.log"));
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
                      HostCase{"ModuleForAnotherMachine", 3, ModuleForAnotherMachine,
                               kOtherMachineRefusal},
                      HostCase{"ModuleIsADirectory", 3, ModuleIsADirectory},
                      HostCase{"ConfigIsAFifo", 4, ConfigIsAFifo},
                      HostCase{"ConfigIsDevZero", 4, ConfigIsDevZero},
                      HostCase{"ConfigOverOneMiB", 4, ConfigOverOneMiB},
                      HostCase{"ModuleIsAFifo", 3, ModuleIsAFifo},
                      HostCase{"ModuleIsDevZero", 3, ModuleIsDevZero},
                      HostCase{"LogIsAFifoWithoutReader", 6, LogIsAFifoWithoutReader}),
    [](const auto& entry) { return std::string(entry.param.title); });

TEST(HostFaults, LogOnAReadOnlyFileSystemCannotBeOpened) {
    faults::TmpfsMount mount("size=64k");
    if (!mount.Mounted()) GTEST_SKIP() << mount.Problem();
    WriteFile(mount.path() / "bbs.log", "earlier line\n");
    ASSERT_TRUE(mount.RemountReadOnly());
    bbs_test::ScratchDir scratch;
    const auto run = bbs_test::RunProgram(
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
    const auto run = bbs_test::RunProgram(
        {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", scratch.path().string(), "--log",
         (mount.path() / "bbs.log").string(), "--runs", "3"},
        scratch.path(), {"TZ=UTC", kClock});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("logged off: yes"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(scratch / "NODRIX.NOW"));
    EXPECT_EQ(bbs_test::ReadWholeFile(mount.path() / "bbs.log").substr(0, earlier.size()), earlier);
}

// A host path with a fresh tmp semaphore and a one-time message file (control bytes in it, so
// it would show up in a log it reached), and a configuration that logs.
struct EventScene {
    bbs_test::ScratchDir scratch;
    fs::path hostPath = scratch / "bbs";
    fs::path log = scratch / "bbs.log";
    static constexpr const char* kMessage = "Message for the caller\x01\x07 END\n";

    explicit EventScene(std::size_t messageCopies = 2000) {
        fs::create_directory(hostPath);
        WriteFile(hostPath / "NODRIX.NOW");
        bbs_test::StampFile(hostPath / "NODRIX.NOW", {2026, 12, 22, 9, 59, 0});
        std::string message;
        for (std::size_t i = 0; i < messageCopies; ++i) message += kMessage;
        WriteFile(hostPath / "USERREAD.NOW", message);
        WriteFile(scratch / "bbs.ini", "[NODRIX]\nLog = Yes\n");
    }
    std::vector<std::string> Arguments() const {
        return {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", hostPath.string() + "/",
                "--config", (scratch / "bbs.ini").string(), "--log", log.string(), "--caller",
                "John Doe", "--runs", "3"};
    }
    // The event ran to its end: the message was delivered, the semaphore taken, the caller
    // logged off.
    void ExpectTheEventCompleted() const {
        EXPECT_FALSE(fs::exists(hostPath / "USERREAD.NOW"));
        EXPECT_FALSE(fs::exists(hostPath / "NODRIX.NOW"));
        const auto lines = bbs_test::LogLinesOf(log);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "John Doe logged out, [" + (hostPath / "NODRIX.NOW").string() + "] found!"),
                  lines.end())
            << bbs_test::ReadWholeFile(log);
    }
};

// Every line of a log as the host writes it: a stamp, a source, a text without control bytes.
bool IsLogLine(const std::string& line) {
    const std::string shape = "dddd-dd-dd dd:dd:dd [";
    if (line.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) {
            return false;
        }
    }
    const auto close = line.find("] ", shape.size());
    if (close == std::string::npos || close == shape.size()) return false;
    for (std::size_t i = shape.size(); i < close; ++i) {
        if (!std::isalpha(static_cast<unsigned char>(line[i]))) return false;
    }
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

void ExpectOnlyLogLines(const std::string& text) {
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the log ends inside a line";
    for (const auto& line : bbs_test::Lines(text)) {
        EXPECT_TRUE(IsLogLine(line)) << "not a log line: " << line.substr(0, 120);
    }
}

struct OutputCase {
    const char* title;
    bbs_test::ProgramOutput output;
    int exitCode;
    std::size_t errorLines;  // lines on stderr
};
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.title; }

class HostOutputFaults : public ::testing::TestWithParam<OutputCase> {};

// However standard output fails, the event completes and the log holds log lines only; a
// failed output is said once on stderr and ends the host with 7.
TEST_P(HostOutputFaults, EventCompletesAndTheLogStaysALog) {
    EventScene scene;
    bbs_test::ProgramStreams streams;
    streams.output = GetParam().output;
    const auto run = bbs_test::RunProgram(scene.Arguments(), scene.scratch.path(), {"TZ=UTC", kClock},
                                          std::chrono::seconds(20), streams);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_EQ(bbs_test::Lines(run.err).size(), GetParam().errorLines) << run.err;
    scene.ExpectTheEventCompleted();
    ExpectOnlyLogLines(bbs_test::ReadWholeFile(scene.log));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostOutputFaults,
    ::testing::Values(OutputCase{"StandardOutputClosed", bbs_test::ProgramOutput::kClosed, 7, 1},
                      OutputCase{"StandardOutputFull", bbs_test::ProgramOutput::kFullDisk, 7, 1},
                      OutputCase{"ReaderWentAway", bbs_test::ProgramOutput::kPipeWithoutReader, 7,
                                 1}),
    [](const auto& entry) { return std::string(entry.param.title); });

// A session that writes nothing to the caller: its summary is the first output, and a full
// device refusing it still ends the host with 7, said once.
TEST(HostOutputFaults, ASummaryThatCannotBeWrittenIsAFailedOutputToo) {
    bbs_test::ScratchDir scratch;
    const fs::path hostPath = scratch / "bbs";
    fs::create_directory(hostPath);
    bbs_test::ProgramStreams streams;
    streams.output = bbs_test::ProgramOutput::kFullDisk;
    const auto run = bbs_test::RunProgram(
        {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", hostPath.string() + "/", "--log",
         (scratch / "bbs.log").string(), "--runs", "2"},
        scratch.path(), {"TZ=UTC", kClock}, std::chrono::seconds(20), streams);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_EQ(bbs_test::Lines(run.err).size(), 1u) << run.err;
}

// Logs the host accepts besides a regular file: a character device and a FIFO that is read.
TEST(HostLogTargets, CharacterDeviceAndReadFifoAreLoggedTo) {
    {
        EventScene scene;
        auto arguments = scene.Arguments();
        arguments[8] = "/dev/null";
        const auto run = bbs_test::RunProgram(arguments, scene.scratch.path(), {"TZ=UTC", kClock});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(bbs_test::SummaryValue(run.out, "logged off"), "yes") << run.out;
    }
    {
        EventScene scene;
        const fs::path fifo = Fifo(scene.scratch / "log.fifo");
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        auto arguments = scene.Arguments();
        arguments[8] = fifo.string();
        const auto run = bbs_test::RunProgram(arguments, scene.scratch.path(), {"TZ=UTC", kClock});
        std::string received(65536, '\0');
        const ssize_t got = read(reader, received.data(), received.size());
        close(reader);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        received.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        EXPECT_NE(received.find("] John Doe logged out, ["), std::string::npos) << received;
        ExpectOnlyLogLines(received);
    }
}

// Sessions that share one log, with lines longer than any stdio buffer (a long caller name in
// the line a shown message file gives, at every event, as the file is read-only): every line
// arrives whole, none torn or merged.
TEST(HostLogWhole, ConcurrentSessionsWithLongLinesNeverTearOrMergeThem) {
    bbs_test::ScratchDir scratch;
    const fs::path hostPath = scratch / "bbs";
    fs::create_directory(hostPath);
    WriteFile(hostPath / "USERREAD.NOW", "note\n");
    bbs_test::MakeReadOnly(hostPath / "USERREAD.NOW");
    const fs::path log = scratch / "shared.log";
    constexpr int kSessions = 8, kRuns = 25;
    std::vector<int> pids;
    for (int i = 0; i < kSessions; ++i) {
        const std::string caller = std::string(6000, static_cast<char>('A' + i));
        pids.push_back(bbs_test::StartProgram(
            {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", hostPath.string() + "/", "--log",
             log.string(), "--caller", caller, "--runs", std::to_string(kRuns)},
            scratch / ("out" + std::to_string(i))));
    }
    for (const int pid : pids) EXPECT_EQ(bbs_test::WaitHost(pid), 0);
    const std::string text = bbs_test::ReadWholeFile(log);
    ExpectOnlyLogLines(text);
    const std::string shown = "[NODRIX] " + (hostPath / "USERREAD.NOW").string() + " shown to ";
    int whole = 0;
    for (const auto& line : bbs_test::Lines(text)) {
        const auto at = line.find(shown);
        if (at == std::string::npos) continue;
        const std::string caller = line.substr(at + shown.size());
        whole += caller.size() == 6000 && caller.find_first_not_of(caller[0]) == std::string::npos;
    }
    EXPECT_EQ(whole, kSessions * kRuns);
}

// A disk that fills in the middle of a line: the part that fit stays, the failure is reported
// on stderr, and the next line (written once space is back: the module's deletion of the
// message file frees it) starts on a line of its own.
TEST(HostLogWhole, LineCutByAFullDiskIsReportedAndTheNextStartsOnItsOwnLine) {
    faults::TmpfsMount mount("size=64k");
    if (!mount.Mounted()) GTEST_SKIP() << mount.Problem();
    const fs::path hostPath = mount.path() / "bbs";
    fs::create_directory(hostPath);
    WriteFile(hostPath / "NODRIX.NOW");
    bbs_test::StampFile(hostPath / "NODRIX.NOW", {2026, 12, 22, 9, 59, 0});
    WriteFile(hostPath / "USERREAD.NOW", std::string(16384, 'm'));  // four pages, freed later
    // The log fills its page but for 100 bytes; then the disk is filled.
    const std::string earlier = std::string(4096 - 100 - 1, 'e') + "\n";
    WriteFile(mount.path() / "bbs.log", earlier);
    {
        std::ofstream filler(mount.path() / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    bbs_test::ScratchDir scratch;
    WriteFile(scratch / "bbs.ini", "[NODRIX]\nresident = No\n");  // no start line first
    const auto run = bbs_test::RunProgram(
        {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", hostPath.string() + "/", "--log",
         (mount.path() / "bbs.log").string(), "--caller", std::string(300, 'C'), "--config",
         (scratch / "bbs.ini").string()},
        scratch.path(), {"TZ=UTC", kClock});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("could not be written whole"), std::string::npos) << run.err;
    const std::string text = bbs_test::ReadWholeFile(mount.path() / "bbs.log");
    ASSERT_EQ(text.substr(0, earlier.size()), earlier);
    const auto lines = bbs_test::Lines(text.substr(earlier.size()));
    ASSERT_GE(lines.size(), 2u) << text.substr(earlier.size());
    const std::string cutLine = "2026-12-22 10:00:00 [NODRIX] " + (hostPath / "USERREAD.NOW").string() +
                                " shown to " + std::string(300, 'C');
    EXPECT_EQ(lines[0], cutLine.substr(0, 100)) << "the part of the cut line that fit";
    ExpectOnlyLogLines(text.substr(earlier.size() + lines[0].size() + 1));
    EXPECT_NE(text.find("\n2026-12-22 10:00:00 [host] logoff of CCC"), std::string::npos) << text;
}

// SIGTERM, SIGINT or SIGHUP at a random moment of a session whose one event takes an order
// (a fresh tmp semaphore, and a message file shown first): in hundreds of rounds the order is
// either fully done (message shown and deleted, semaphore deleted, the logoff line written,
// the summary says so) or not begun (both files there, no line of the module's), the log holds
// whole lines only, and the summary is always printed.
// True once pid catches SIGTERM: bbshost's main has begun (before it, in the dynamic loader, a
// signal has its default action, as for any program).
bool CatchesTerm(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) {
            return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

TEST(HostSignals, AtRandomMomentsTheOrderIsFullyDoneOrNotBegunAndTheLogWhole) {
    constexpr int kRounds = 300;
    constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    // The moments are spread over the time a session takes here from the start of main.
    const auto session = [](EventScene& scene, const fs::path& out) {
        const int pid = bbs_test::StartProgramInto(scene.Arguments(), scene.scratch.path(),
                                                   {"TZ=UTC", kClock}, out, scene.scratch / "host.err");
        while (pid > 0 && !CatchesTerm(pid)) std::this_thread::yield();
        return pid;
    };
    auto longest = std::chrono::microseconds(0);
    for (int i = 0; i < 3; ++i) {
        EventScene scene(200);
        const int pid = session(scene, scene.scratch / "host.out");
        ASSERT_GT(pid, 0);
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) != pid) std::this_thread::yield();
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::mt19937 random(20261225);
    int done = 0, notBegun = 0, endedBySignal = 0;
    for (int round = 0; round < kRounds; ++round) {
        EventScene scene(200);
        const int signal = kSignals[random() % 3];
        const auto moment = std::chrono::microseconds(random() % (longest.count() + 1));
        const fs::path out = scene.scratch / "host.out";
        const int pid = session(scene, out);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(moment);  // the moment chosen, not a wait for anything
        kill(pid, signal);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (waitpid(pid, &status, WNOHANG) != pid) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "round " << round << " never ended";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round << ": bbshost ended by a signal";
        const int code = WEXITSTATUS(status);
        EXPECT_TRUE(code == 0 || code == 128 + signal) << "round " << round << ": " << code;
        endedBySignal += code == 128 + signal;
        const std::string text = bbs_test::ReadWholeFile(out);
        EXPECT_NE(text.find("--- bbshost summary ---\n"), std::string::npos) << "round " << round;
        ExpectOnlyLogLines(bbs_test::ReadWholeFile(scene.log));
        const bool semaphore = fs::exists(scene.hostPath / "NODRIX.NOW");
        const bool message = fs::exists(scene.hostPath / "USERREAD.NOW");
        const auto moduleLines = bbs_test::LogLinesOf(scene.log);
        if (!semaphore) {
            ++done;
            EXPECT_FALSE(message) << "round " << round;
            scene.ExpectTheEventCompleted();
            EXPECT_EQ(bbs_test::SummaryValue(text, "logged off"), "yes") << "round " << round << text;
        } else {
            ++notBegun;
            EXPECT_TRUE(message) << "round " << round << ": the order was cut in half";
            EXPECT_TRUE(moduleLines.empty()) << "round " << round << ": " << moduleLines.front();
            EXPECT_EQ(bbs_test::SummaryValue(text, "runs"), "0") << "round " << round << text;
        }
        if (HasFailure()) break;
    }
    // Both ends came up, and signals did end sessions: the rounds tried what they are for.
    EXPECT_GT(done, 0);
    EXPECT_GT(notBegun, 0);
    EXPECT_GT(endedBySignal, 0);
    std::printf("%d rounds: %d orders done, %d not begun, %d ended by the signal\n", kRounds, done,
                notBegun, endedBySignal);
}

#if defined(__SANITIZE_ADDRESS__)
#define HOST_FAULTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_FAULTS_SANITIZED 1
#endif
#endif
#ifdef HOST_FAULTS_SANITIZED
// In the sanitizer build the module is instrumented too: its runtime finds many broken copies
// out first (a misaligned global, a wild access) and ends the process with its report and
// code 1, before any fault reaches the host's handler. Its report begins "==ERROR:", or, when
// its own bookkeeping of the broken module's globals fails, "CHECK failed".
constexpr bool kSanitizerMayEnd = true;
#else
constexpr bool kSanitizerMayEnd = false;
#endif

bool SanitizerEnded(const bbs_test::ProgramRun& run) {
    return kSanitizerMayEnd && run.exitCode == 1 &&
           (run.err.find("==ERROR: AddressSanitizer") != std::string::npos ||
            run.err.find("AddressSanitizer: CHECK failed") != std::string::npos);
}

// Copies of the real module with 1 to 8 bytes changed at random anywhere in the file (a fixed
// seed, so every run tries the same copies): loader structures, code and data. Whatever the
// bytes, bbshost itself runs no module code, so it never ends by a signal and never with a
// silent 0: a copy ends with 0 and the worker's summary (it loaded and ran), or with 3 and the
// line that names the module (refused at the start, or its worker ended otherwise).
TEST(HostCorruptModule, NoDamagedCopyEndsTheHostByASignalOrWithASilentZero) {
    bbs_test::ScratchDir scratch;
    const fs::path hostPath = scratch / "bbs";
    fs::create_directory(hostPath);
    const std::string original = bbs_test::ReadWholeFile(NODRIX_MODULE);
    ASSERT_GT(original.size(), 20000u);
    std::mt19937 random(20261222);
    constexpr int kCopies = 120;
    // Damage in the module's own code can make its call loop for ever. An event is not bounded
    // (it may wait on a network file system), so such a copy is no crash of the host; which
    // copies loop depends on the bytes the compiler made. They stay rare.
    constexpr int kMostLooping = kCopies / 20;
    int refused = 0;
    int looping = 0;
    for (int copy = 0; copy < kCopies; ++copy) {
        std::string damaged = original;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            const std::size_t at = random() % damaged.size();
            damaged[at] = static_cast<char>(damaged[at] ^ (1 + random() % 255));
        }
        const fs::path module = scratch / ("copy" + std::to_string(copy) + ".so");
        WriteFile(module, damaged);
        WriteFile(hostPath / "NODRIX.NOW");  // a semaphore, so more of the module runs
        bbs_test::StampFile(hostPath / "NODRIX.NOW", {2026, 12, 22, 9, 59, 0});
        const auto run = bbs_test::RunProgram(
            {BBSHOST_PROGRAM, "--module", module.string(), "--path", hostPath.string() + "/",
             "--log", (scratch / "bbs.log").string(), "--name", "NODRIX", "--runs", "2"},
            scratch.path(), {"TZ=UTC", kClock}, std::chrono::seconds(15));
        if (run.timedOut) {
            ++looping;
            fs::remove(module);
            continue;
        }
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3 || SanitizerEnded(run))
            << "copy " << copy << " ended with " << run.exitCode << ": " << run.err;
        if (run.exitCode == 0) {
            EXPECT_NE(run.out.find("--- bbshost summary ---\n"), std::string::npos)
                << "copy " << copy << " ended with a silent 0";
        }
        if (run.exitCode == 3) {
            ++refused;
            EXPECT_NE(run.err.find("bbshost: module " + module.string() + ": "), std::string::npos)
                << run.err;
        }
        fs::remove(module);
    }
    EXPECT_GT(refused, 0) << "no copy was refused: the damage reached nothing that matters";
    EXPECT_LE(looping, kMostLooping) << looping << " copies never ended";
}

// The supervisor is outside the event path: one worker for the session, however many times a
// finished module is loaded afresh (20 events, one child process, counted by strace).
TEST(HostWorker, OneWorkerProcessForTheWholeSession) {
    bbs_test::ScratchDir scratch;
    WriteFile(scratch / "bbs.ini", "[NODRIX]\nresident = No\n");
    const fs::path trace = scratch / "trace";
    const auto run = bbs_test::RunProgram(
        {"/usr/bin/strace", "-f", "-qq", "-e", "trace=clone,clone3,fork,vfork", "-o", trace.string(),
         BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", scratch.path().string() + "/",
         "--config", (scratch / "bbs.ini").string(), "--log", (scratch / "bbs.log").string(),
         "--runs", "20"},
        // The leak checker of the sanitizer build cannot work under ptrace.
        scratch.path(), {"TZ=UTC", kClock, "ASAN_OPTIONS=detect_leaks=0"});
    if (run.exitCode == 127 || !fs::exists(trace)) GTEST_SKIP() << "strace cannot run here";
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(bbs_test::SummaryValue(run.out, "runs"), "20");
    int children = 0;  // processes, not threads: a clone that signals its parent at its end
    for (const auto& line : bbs_test::Lines(bbs_test::ReadWholeFile(trace))) {
        const bool clone = line.find(" clone(") != std::string::npos ||
                           line.find(" clone3(") != std::string::npos;
        children += (clone && line.find("SIGCHLD") != std::string::npos) ||
                    line.find(" fork(") != std::string::npos || line.find(" vfork(") != std::string::npos;
    }
    EXPECT_EQ(children, 1) << bbs_test::ReadWholeFile(trace);
}

struct MaxAgeCase {
    const char* title;
    const char* value;  // as it stands in the configuration file
    const char* seconds;
};
void PrintTo(const MaxAgeCase& c, std::ostream* out) { *out << c.title; }

class HostMaxSemaAge : public ::testing::TestWithParam<MaxAgeCase> {};

// The host's decimal conversion gives 0 for a text that does not begin with a digit, which
// NODRIX reads as its default of 120 minutes: a sign or a blank never makes a maximum age of
// weeks. Seen in the start line that the real module logs through the real host.
TEST_P(HostMaxSemaAge, ValueNotBeginningWithADigitGivesTwoHours) {
    bbs_test::ScratchDir scratch;
    const fs::path hostPath = scratch / "bbs";
    fs::create_directory(hostPath);
    WriteFile(scratch / "bbs.ini", std::string("[NODRIX]\nLog = Yes\nNodrixEVERSema = NODRIX.EVR\n"
                                               "MaxSemaAge = ") + GetParam().value + "\n");
    const fs::path log = scratch / "bbs.log";
    const auto run = bbs_test::RunProgram(
        {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", hostPath.string() + "/", "--config",
         (scratch / "bbs.ini").string(), "--log", log.string()},
        scratch.path(), {"TZ=UTC", kClock});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = bbs_test::LogLinesOf(log);
    const std::string expected = std::string("Max. age in seconds for [NODRIX.EVR]: ") + GetParam().seconds;
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
        << bbs_test::ReadWholeFile(log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostMaxSemaAge,
    ::testing::Values(MaxAgeCase{"Negative", "-30", "7200"}, MaxAgeCase{"Plus", "+5", "7200"},
                      MaxAgeCase{"LeadingBlanks", "\"  7\"", "7200"},
                      MaxAgeCase{"Letters", "x5", "7200"}, MaxAgeCase{"Digits", "30", "1800"},
                      MaxAgeCase{"DigitsThenText", "45min", "2700"}),
    [](const auto& entry) { return std::string(entry.param.title); });

// A configuration file that an editor saved with a UTF-8 byte-order mark is read as it is.
TEST(HostConfigFile, AByteOrderMarkAtTheStartIsAccepted) {
    bbs_test::ScratchDir scratch;
    WriteFile(scratch / "bbs.ini", "\xEF\xBB\xBF[NODRIX]\r\nLog = Yes\r\n");
    const auto run = bbs_test::RunProgram(
        {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", scratch.path().string() + "/",
         "--config", (scratch / "bbs.ini").string(), "--log", (scratch / "bbs.log").string()},
        scratch.path(), {"TZ=UTC", kClock});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = bbs_test::LogLinesOf(scratch / "bbs.log");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("[Menu: ", 0) == 0; }))
        << "Log = Yes was not read: " << bbs_test::ReadWholeFile(scratch / "bbs.log");
}

}  // namespace
