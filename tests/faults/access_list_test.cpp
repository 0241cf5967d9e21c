// Files whose access lists (setfacl) grant or withhold what their mode bits say, met by a node
// that runs as a user who is not root and does not own them: what the kernel lets that user
// do is what happens. The message file it may read is shown (and logged, then deleted as
// always), a listfile it may read is read, a file it may write but not stamp is reported so,
// and one whose list withholds the write is not opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_command.h"
#include "tests/support/text_lines.h"
#include "tests/support/vok_result_lines.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kClock = "2026-12-22 10:00:00";
constexpr const char* kNodeUser = "nobody";  // the node's user, who owns none of the files
constexpr gid_t kRoot = 0;
constexpr gid_t kNodeGroup = 65534;  // nogroup
constexpr const char* kMessage = "Down at noon.\r\n";

// The program each case runs as the node's user, in the host path.
enum class Run { touch, listfile, messageFile };

struct AccessCase {
    const char* label;
    const char* file;  // owned by root, in the host path
    gid_t group;       // its group: root's, or the node's (nogroup)
    mode_t mode;
    const char* accessList;  // setfacl -m entry
    Run run;
    // touch: the outcome of the file's result line; listfile: the outcome of the name it holds
    // (a file of the node's own); messageFile: "shown" or "not shown".
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const AccessCase& c) { return out << c.label; }

class AccessLists : public ::testing::TestWithParam<AccessCase> {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "files of another owner than the node's user need root to be made";
        }
        if (!bbs_test::HaveProgram("setfacl")) GTEST_SKIP() << "setfacl (package acl) is missing";
        fs::permissions(work.path(), fs::perms::all);
        fs::create_directory(hostPath);
        fs::permissions(hostPath, fs::perms::all);
    }

    // Makes name in the host path, owned by root and group with mode and the access list entry;
    // false
    // when the file system keeps no access lists.
    bool MakeFile(const std::string& name, const std::string& content, gid_t group, mode_t mode,
                  const std::string& entry) {
        const fs::path path = hostPath / name;
        bbs_test::WriteFile(path, content);
        if (chown(path.c_str(), 0, group) != 0 || chmod(path.c_str(), mode) != 0) return false;
        bbs_test::StampFile(path, kBefore);
        const auto run = bbs_test::RunProgram({"setfacl", "-m", entry, path.string()}, work.path());
        return run.exitCode == 0;
    }

    // Runs arguments as the node's user in the host path, with the clock pinned.
    bbs_test::ProgramRun AsNode(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"/usr/bin/setpriv", std::string("--reuid=") + kNodeUser,
                                             "--regid=nogroup", "--clear-groups", "--"});
        return bbs_test::RunProgram(arguments, hostPath,
                                    {"TZ=UTC", std::string("DOS_CLOCK=") + kClock});
    }

    const std::time_t kBefore = bbs_test::UtcSeconds({2020, 1, 1, 0, 0, 0});
    const std::time_t kClockSeconds = bbs_test::UtcSeconds({2026, 12, 22, 10, 0, 0});
    bbs_test::ScratchDir work;
    const fs::path hostPath = work / "bbs";
};

TEST_P(AccessLists, TheNodeGetsWhatTheKernelLetsItsUserDo) {
    const AccessCase& c = GetParam();
    const std::string expected = c.expected;
    const std::string content = c.run == Run::messageFile ? kMessage
                                : c.run == Run::listfile  ? "ONE.TXT\r\n"
                                                          : c.file;
    ASSERT_TRUE(MakeFile(c.file, content, c.group, c.mode, c.accessList))
        << "setfacl refused: the scratch directory's file system keeps no access lists";

    if (c.run == Run::touch) {
        const auto run = AsNode({VOK_PROGRAM, c.file, "0"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(bbs_test::VokResults(run.out),
                  (std::vector<bbs_test::VokResult>{{expected, c.file}}))
            << run.out;
        // Only an OK changes the stamp; the content stays whatever the outcome.
        EXPECT_EQ(bbs_test::ModifiedAt(hostPath / c.file), expected == "OK" ? kClockSeconds : kBefore);
        EXPECT_EQ(bbs_test::ReadWholeFile(hostPath / c.file), content);
        return;
    }
    if (c.run == Run::listfile) {
        bbs_test::WriteFile(hostPath / "ONE.TXT", "one");
        ASSERT_EQ(chown((hostPath / "ONE.TXT").c_str(), 65534, 65534), 0);
        bbs_test::StampFile(hostPath / "ONE.TXT", kBefore);
        const auto run = AsNode({VOK_PROGRAM, std::string("@") + c.file, "0"});
        const bool read = expected != "unreadable";
        EXPECT_EQ(run.exitCode, read ? 0 : 100) << run.out << run.err;
        EXPECT_EQ(run.out.find("problems reading file") == std::string::npos, read) << run.out;
        std::vector<bbs_test::VokResult> lines;
        if (read) lines.push_back({expected, "ONE.TXT"});
        EXPECT_EQ(bbs_test::VokResults(run.out), lines) << run.out;
        EXPECT_EQ(bbs_test::ModifiedAt(hostPath / "ONE.TXT"), read ? kClockSeconds : kBefore);
        return;
    }
    const fs::path config = work / "bbs.ini";
    bbs_test::WriteFile(config, std::string("[NODRIX]\nresident = Yes\nLog = No\nShowFName = ") +
                                    c.file + "\nPressEnter = No\n");
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::others_read);
    const fs::path log = work / "host.log";
    bbs_test::WriteFile(log);
    fs::permissions(log, fs::perms::all);
    const auto run = AsNode({BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path",
                             hostPath.string() + "/", "--config", config.string(), "--log",
                             log.string(), "--runs", "1", "--caller", "John Doe"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const bool shown = expected == "shown";
    EXPECT_EQ(run.out.find(kMessage) != std::string::npos, shown) << run.out;
    const std::string shownLine = hostPath.string() + "/" + c.file + " shown to John Doe";
    const auto lines = bbs_test::LogLinesOf(log);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), shownLine) != lines.end(), shown)
        << bbs_test::ReadWholeFile(log);
    // Shown or not, the message file goes once the display returned, as it always has.
    EXPECT_FALSE(fs::exists(hostPath / c.file));
}

INSTANTIATE_TEST_SUITE_P(
    AsANodeUser, AccessLists,
    ::testing::Values(
        // Readable through the list alone: read and shown.
        AccessCase{"MessageFileReadableThroughTheList", "USERREAD.NOW", kRoot, 0600, "u:nobody:r",
                   Run::messageFile, "shown"},
        AccessCase{"MessageFileTheListWithholds", "USERREAD.NOW", kRoot, 0644, "u:nobody:-",
                   Run::messageFile, "not shown"},
        AccessCase{"ListfileReadableThroughTheList", "LIST.TXT", kRoot, 0600, "u:nobody:r",
                   Run::listfile, "OK"},
        AccessCase{"ListfileTheListWithholds", "LIST.TXT", kRoot, 0644, "u:nobody:-", Run::listfile,
                   "unreadable"},
        // Writable through the list: opened, but only the owner sets a chosen time.
        AccessCase{"WritableThroughTheList", "A.TXT", kRoot, 0644, "u:nobody:rw", Run::touch,
                   "error setting timestamp"},
        // The others' bits say rw, the node's entry says r: not opened.
        AccessCase{"OthersMayWriteButTheListWithholds", "B.TXT", kRoot, 0666, "u:nobody:r", Run::touch,
                   "failed"},
        // The group's bits (the node's group) say rw, the node's own entry wins.
        AccessCase{"GroupMayWriteButTheListWithholds", "C.TXT", kNodeGroup, 0664, "u:nobody:r",
                   Run::touch, "failed"}),
    [](const ::testing::TestParamInfo<AccessCase>& param) { return param.param.label; });

}  // namespace

namespace {

// Root without CAP_DAC_OVERRIDE (dropped from its bounding set) writes only what its bits or a
// file's access list let it write: a file it may not open for writing is not opened, though it
// could set any file's times (CAP_FOWNER).
TEST(AccessWithoutOverride, RootIsJudgedByItsBitsAndTheLists) {
    if (geteuid() != 0) GTEST_SKIP() << "dropping root's CAP_DAC_OVERRIDE needs root";
    if (!bbs_test::HaveProgram("setfacl")) GTEST_SKIP() << "setfacl (package acl) is missing";
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        const char* accessList;  // "" for none
        const char* outcome;
    };
    const Case cases[] = {
        {"LISTED.TXT", 65534, 0600, "u:root:rw", "OK"},  // the list lets root write
        {"MINE.TXT", 0, 0644, "", "OK"},
        {"OTHERS.TXT", 65534, 0644, "", "failed"},      // the others' bits do not
        {"WORLD.TXT", 65534, 0666, "", "OK"},
    };
    const std::time_t before = bbs_test::UtcSeconds({2020, 1, 1, 0, 0, 0});
    const std::time_t stamped = bbs_test::UtcSeconds({2026, 12, 22, 10, 0, 0});
    bbs_test::ScratchDir work;
    std::vector<bbs_test::VokResult> expected;
    for (const Case& c : cases) {
        const fs::path path = work / c.name;
        bbs_test::WriteFile(path, c.name);
        ASSERT_EQ(chown(path.c_str(), c.owner, 0), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (*c.accessList != '\0') {
            ASSERT_EQ(bbs_test::RunProgram({"setfacl", "-m", c.accessList, path.string()},
                                           work.path())
                          .exitCode,
                      0);
        }
        bbs_test::StampFile(path, before);
        expected.push_back({c.outcome, c.name});
    }
    const auto run = bbs_test::RunProgram(
        {"/usr/bin/setpriv", "--inh-caps=-dac_override", "--bounding-set=-dac_override", "--",
         VOK_PROGRAM, "*.TXT", "0"},
        work.path(), {"TZ=UTC", std::string("DOS_CLOCK=") + kClock});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(bbs_test::VokResults(run.out), expected) << run.out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bbs_test::ModifiedAt(work / c.name),
                  std::string(c.outcome) == "OK" ? stamped : before);
    }
}

}  // namespace

namespace {

// The system calls of a whole vok run over a pattern of count files in a fresh directory, as
// strace -f -c counts them; the files are root's of mode 666 run as nobody when others is set,
// else the runner's own. -1 when strace gave no total.
long CallsOfAWalk(int count, bool others) {
    bbs_test::ScratchDir work;
    fs::permissions(work.path(), fs::perms::all);
    fs::create_directory(work / "D");
    fs::permissions(work / "D", fs::perms::all);
    for (int i = 0; i < count; ++i) {
        const fs::path path = work / "D" / ("F" + std::to_string(100000 + i));
        bbs_test::WriteFile(path);
        if (others && chmod(path.c_str(), 0666) != 0) return -1;
    }
    const fs::path summary = work / "strace.txt";
    std::vector<std::string> arguments = {"strace", "-f", "-c", "-o", summary.string()};
    if (others) {
        arguments.insert(arguments.end(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                           "--clear-groups", "--"});
    }
    arguments.insert(arguments.end(), {VOK_PROGRAM, "D\\*", "0"});
    // The leak check of a sanitizer build cannot run under strace.
    const auto run = bbs_test::RunProgram(
        arguments, work.path(),
        {"TZ=UTC", std::string("DOS_CLOCK=") + kClock, "ASAN_OPTIONS=detect_leaks=0"});
    if (run.exitCode != 0) return -1;
    for (const std::string& line : bbs_test::Lines(bbs_test::ReadWholeFile(summary))) {
        if (line.find(" total") == std::string::npos) continue;
        // "100.00    0.001234           0      4069        12 total": the calls column.
        std::istringstream fields(line);
        std::string percent, seconds, usecs;
        long calls = -1;
        fields >> percent >> seconds >> usecs >> calls;
        return calls;
    }
    return -1;
}

// What stamping an existing file costs: four calls for a file of vok's own user (the find's
// openat2 and statx, utimensat, close), one more for another user's, whose access the kernel
// is asked for (faccessat2). The slope between walks of 1 and 1,001 files.
TEST(AccessCost, AFileOfTheUsersOwnCostsFourCallsAnotherUsersFive) {
    if (geteuid() != 0) GTEST_SKIP() << "files of another owner than the run's user need root";
    if (!bbs_test::HaveProgram("strace")) GTEST_SKIP() << "strace is missing";
    for (const bool others : {false, true}) {
        SCOPED_TRACE(others ? "another user's files" : "the user's own files");
        const long one = CallsOfAWalk(1, others);
        const long many = CallsOfAWalk(1001, others);
        ASSERT_GT(one, 0);
        ASSERT_GT(many, one);
        EXPECT_EQ((many - one + 500) / 1000, others ? 5 : 4) << one << " and " << many << " calls";
    }
}

}  // namespace
