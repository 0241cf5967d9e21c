// The tmp and the static semaphore in the host path, judged by the real module in the real host
// with the DOS clock pinned at 2026-12-22 10:00:00 and TZ=UTC.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "nodrix/tests/nodrix_session.h"

namespace nodrix_test {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Not resident, so no start line stands before the lines of the semaphore evaluation; a
// maximum age of 10 minutes.
const std::vector<std::string> kBase = {"resident = No", "MaxSemaAge = 10", "NodrixEVERSema = EVER.NOW"};

// Works on a copy of kBase, so a log line added for one test does not reach the next. The static
// semaphore stays configured in both variants, which is why a test can place either file without
// changing the configuration.
std::vector<std::string> Config(bool log) {
    auto lines = kBase;
    if (log) lines.push_back("Log = Yes");
    return lines;
}

// The tmp semaphore is the name given as the module's argument, the static one the name set by
// NodrixEVERSema.
enum class Which { tmp, statik };

// One row of the table: the file to place, the configuration, and the log, file and logoff state
// expected after a single run.
struct SemaphoreCase {
    const char* title;
    Which which;
    bool log;
    // A negative number puts the stamp ahead of the pinned clock: -300 means the file becomes due
    // in five minutes.
    std::optional<long> secondsOld;  // nothing: no file at all
    std::string content;             // non-empty: not a semaphore
    // Compared as a whole and in order, so an extra line from the module fails the case just as a
    // missing one does.
    Lines expected;                  // "<logoff>" stands for the logoff line of the file
    // Looked at only when the case creates a file.
    bool fileStays;
    bool loggedOff;
};

// A failing case is named by its title, not by its bytes.
void PrintTo(const SemaphoreCase& c, std::ostream* os) { *os << c.title; }

class DecideLogoffTable : public ::testing::TestWithParam<SemaphoreCase> {};

// Places at most one semaphore, runs the host once and checks three results: the exact log,
// whether the file is still there, and the logoff reported in the host's summary.
TEST_P(DecideLogoffTable, ActsOnTheFileAsItsAgeSays) {
    const auto& c = GetParam();
    NodrixSession s;
    s.configure(Config(c.log));
    const std::string name = c.which == Which::tmp ? "NODRIX.NOW" : "EVER.NOW";
    if (c.secondsOld) {
        s.semaphore(name, *c.secondsOld);
        if (!c.content.empty()) {
            // semaphore() leaves an empty file. Writing the content sets the file's time to the
            // real present, so the stamp has to be put back afterwards, or the age measured
            // against the pinned clock would be wrong.
            bbs_test::WriteFile(s.file(name), c.content);
            bbs_test::StampFile(s.file(name), bbs_test::Shifted(kNow, -*c.secondsOld));
        }
    }
    // The argument is NODRIX.NOW in the static cases too. No tmp file exists there, so whatever is
    // logged comes from the static semaphore.
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    Lines expected;
    for (const auto& line : c.expected) {
        // The logoff line holds the scratch path, which is known only once the session exists, so
        // the table carries a placeholder that is filled in here.
        expected.push_back(line == "<logoff>" ? LogoffLine(s, name) : line);
    }
    EXPECT_EQ(s.logLines(), expected);
    if (c.secondsOld) {
        EXPECT_EQ(fs::exists(s.file(name)), c.fileStays);
    }
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "logged off"), c.loggedOff ? "yes" : "no");
}

// A year of 365 days in seconds. Fourteen of them after 2026-12-22 lead to 2040-12-18, well past
// January 2038, where a signed 32-bit count of seconds ends.
constexpr long kYears = 365L * 86400;

// The maximum age is 10 minutes, 600 seconds. An age of 600 still counts as fresh and 602 is
// outdated. The ages are all even, which a DOS file time, kept in steps of two seconds, can hold
// exactly. The two kinds differ once they act: a tmp file is deleted whether fresh or outdated,
// while a static file stays in either case and, when outdated, is passed over without a log line.
INSTANTIATE_TEST_SUITE_P(
    SideBySide, DecideLogoffTable,
    ::testing::Values(
        // The tmp semaphore.
        SemaphoreCase{"TmpAbsent", Which::tmp, true, std::nullopt, "", {}, false, false},
        SemaphoreCase{"TmpOldNonEmptyIgnored", Which::tmp, true, 3 * 86400, "x", {}, true, false},
        SemaphoreCase{"TmpFreshNonEmptyIgnored", Which::tmp, true, 0, "x", {}, true, false},
        SemaphoreCase{"TmpStampAfter2038NeverActs", Which::tmp, true, -14 * kYears, "", {}, true, false},
        SemaphoreCase{"TmpAheadLogged", Which::tmp, true, -300, "",
                      {"DUZI-3-activation in 300 seconds"}, true, false},
        SemaphoreCase{"TmpAheadQuietWithoutLog", Which::tmp, false, -300, "", {}, true, false},
        SemaphoreCase{"TmpAgeZeroIsFresh", Which::tmp, false, 0, "", {"<logoff>"}, false, true},
        SemaphoreCase{"TmpAgeOfMaximumIsFresh", Which::tmp, false, 600, "", {"<logoff>"}, false, true},
        SemaphoreCase{"TmpFreshWithLogWritesOnlyTheLogoff", Which::tmp, true, 120, "", {"<logoff>"},
                      false, true},
        SemaphoreCase{"TmpOutdatedRemoved", Which::tmp, false, 602, "",
                      {"Outdated file [NODRIX.NOW] removed! (602 secs. old)"}, false, false},
        SemaphoreCase{"TmpLongOutdatedRemoved", Which::tmp, false, 3 * 86400, "",
                      {"Outdated file [NODRIX.NOW] removed! (259200 secs. old)"}, false, false},
        // The static semaphore.
        SemaphoreCase{"StaticAbsent", Which::statik, true, std::nullopt, "", {}, false, false},
        SemaphoreCase{"StaticNonEmptyIgnored", Which::statik, true, 0, "x", {}, true, false},
        SemaphoreCase{"StaticStampAfter2038NeverActs", Which::statik, true, -14 * kYears, "", {}, true,
                      false},
        SemaphoreCase{"StaticAheadLogged", Which::statik, true, -300, "", {"300 seconds until logoff!"},
                      true, false},
        SemaphoreCase{"StaticAheadQuietWithoutLog", Which::statik, false, -300, "", {}, true, false},
        SemaphoreCase{"StaticFreshLogged", Which::statik, true, 120, "",
                      {"[EVER.NOW] is 120 seconds old", "<logoff>"}, true, true},
        SemaphoreCase{"StaticAgeZeroIsFresh", Which::statik, true, 0, "",
                      {"[EVER.NOW] is 0 seconds old", "<logoff>"}, true, true},
        SemaphoreCase{"StaticAgeOfMaximumIsFresh", Which::statik, false, 600, "", {"<logoff>"}, true, true},
        SemaphoreCase{"StaticOutdatedIgnoredEvenWithLog", Which::statik, true, 602, "", {}, true, false}),
    [](const auto& p) { return std::string(p.param.title); });

// A tmp semaphore logs off only after it has been deleted. At 60 seconds it is fresh, but the
// failed delete cancels its logoff, and the evaluation goes on to the static semaphore, which
// needs no delete.
TEST(DecideLogoff, UndeletableFreshTmpLogsAndLetsAFreshStaticLogOff) {
    NodrixSession s;
    s.configure(Config(true));
    s.semaphore("NODRIX.NOW", 60);
    bbs_test::MakeReadOnly(s.file("NODRIX.NOW"));
    s.semaphore("EVER.NOW", 60);
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The order of the lines shows that the tmp semaphore is handled before the static one. The
    // age line in the middle appears because Log is on.
    EXPECT_EQ(s.logLines(), (Lines{"Unable to remove [NODRIX.NOW]! No further action!",
                                   "[EVER.NOW] is 60 seconds old", LogoffLine(s, "EVER.NOW")}));
    EXPECT_TRUE(fs::exists(s.file("NODRIX.NOW")));
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "logged off"), "yes");
}

// At 3600 seconds against a maximum of 600 the file is outdated, so no logoff is due. The failed
// delete gives the same message as for a fresh file, and it is written although Log is off.
TEST(DecideLogoff, UndeletableOutdatedTmpStaysAndIsTriedAgainNextCall) {
    NodrixSession s;
    s.configure(Config(false));
    s.semaphore("NODRIX.NOW", 3600);
    bbs_test::MakeReadOnly(s.file("NODRIX.NOW"));
    // Two calls within one host run: each finds the file again and adds its own line to the same
    // log.
    const auto result = s.run({"NODRIX.NOW"}, 2);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(s.logLines(), (Lines{"Unable to remove [NODRIX.NOW]! No further action!",
                                   "Unable to remove [NODRIX.NOW]! No further action!"}));
    EXPECT_TRUE(fs::exists(s.file("NODRIX.NOW")));
}

TEST(DecideLogoff, BothFreshDeletesTheTmpAndLeavesTheStaticUnread) {
    NodrixSession s;
    s.configure(Config(true));
    s.semaphore("NODRIX.NOW", 30);
    s.semaphore("EVER.NOW", 30);
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // With Log on, a static semaphore that was evaluated would add "[EVER.NOW] is 30 seconds old".
    // The single line shows that the tmp logoff ended the evaluation.
    EXPECT_EQ(s.logLines(), Lines{LogoffLine(s, "NODRIX.NOW")});
    EXPECT_FALSE(fs::exists(s.file("NODRIX.NOW")));
    EXPECT_TRUE(fs::exists(s.file("EVER.NOW")));
}

TEST(DecideLogoff, DirectoryUnderTheSemaphoreNameIsNotFound) {
    NodrixSession s;
    s.configure(Config(true));
    fs::create_directory(s.file("NODRIX.NOW"));
    fs::create_directory(s.file("EVER.NOW"));
    // Stamped at the clock, both directories have age 0. If a directory were taken for a semaphore
    // it would count as fresh and act, so a quiet log cannot be put down to their age.
    bbs_test::StampFile(s.file("NODRIX.NOW"), kNow);
    bbs_test::StampFile(s.file("EVER.NOW"), kNow);
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(s.logLines(), Lines{});
    EXPECT_TRUE(fs::is_directory(s.file("NODRIX.NOW")));
}

TEST(DecideLogoff, CurrentDateAfter2038LetsNoSemaphoreAct) {
    NodrixSession s;
    s.configure(Config(true));
    s.options().clock = "2040-03-01 12:00:00";
    // Must name the same moment as the clock text above, so that both files have age 0 and only
    // the year can keep them from acting.
    const bbs_test::LocalTime then = {2040, 3, 1, 12, 0, 0};
    for (const char* name : {"NODRIX.NOW", "EVER.NOW"}) {
        bbs_test::WriteFile(s.file(name));
        bbs_test::StampFile(s.file(name), then);
    }
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Log is on, so the empty log also shows that the static semaphore did not get as far as its
    // age line.
    EXPECT_EQ(s.logLines(), Lines{});
    EXPECT_TRUE(fs::exists(s.file("NODRIX.NOW")));
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "logged off"), "no");
}

TEST(DecideLogoff, StampInLate2038StillMeasuresTheTrueAge) {
    // Both counts read negative as 32-bit values; their difference is still the age.
    NodrixSession s;
    s.configure(Config(false));
    s.options().clock = "2038-06-01 00:10:00";
    bbs_test::WriteFile(s.file("NODRIX.NOW"));
    // Ten minutes before the clock: the age is exactly the permitted 600 seconds. An error of a
    // few seconds upwards in the difference would make the file outdated and change the log line.
    bbs_test::StampFile(s.file("NODRIX.NOW"), {2038, 6, 1, 0, 0, 0});
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(s.logLines(), Lines{LogoffLine(s, "NODRIX.NOW")});
}

TEST(DecideLogoff, LowerCaseFileOnDiskIsFoundAndNamedAsAskedFor) {
    NodrixSession s;
    s.configure(Config(false));
    s.semaphore("nodrix.now", 0);
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The log gives the name in the spelling of the argument, not the one on disk.
    EXPECT_EQ(s.logLines(), Lines{LogoffLine(s, "NODRIX.NOW")});
    // The delete has to reach the file under its own spelling, as the two names are different
    // files on a case-sensitive file system.
    EXPECT_FALSE(fs::exists(s.file("nodrix.now")));
}

// A directory in the scratch directory whose path, with the trailing separator, is length
// characters long.
std::string HostPathOfLength(const NodrixSession& s, std::size_t length) {
    // The scratch path with its separator must be at least two characters shorter than length, or
    // the unsigned subtraction leaves no valid name. With a base of 20 characters and a length of
    // 121, the directory name is 100 letters: 20 + 100 + 1 for the closing separator.
    const std::string base = s.scratch().path().string() + "/";
    const fs::path dir = base + std::string(length - base.size() - 1, 'D');
    fs::create_directory(dir);
    return dir.string() + "/";
}

TEST(BuildPath, HostPathAndNameTooLongForTheBufferMatchNoFile) {
    // 121 + 10 characters exceed the 129 the buffer holds. Cut to fit, the path would name the
    // file NODRIX.N (and the message file's USERREAD): none of them may be touched.
    NodrixSession s;
    const std::string hostPath = HostPathOfLength(s, 121);
    s.options().hostPath = hostPath;
    s.configure({"resident = No"});
    // After 121 characters of path the buffer has room for 8 more, and NODRIX.N and USERREAD are
    // exactly the first 8 characters of the two full names. The files are addressed through
    // hostPath because file() still points into the session's own directory.
    const std::vector<std::string> names = {"NODRIX.NOW", "NODRIX.N", "USERREAD.NOW", "USERREAD"};
    for (const auto& name : names) {
        bbs_test::WriteFile(hostPath + name);
        bbs_test::StampFile(hostPath + name, kNow);
    }
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(s.logLines(), Lines{});
    for (const auto& name : names) {
        EXPECT_TRUE(fs::exists(hostPath + name)) << name;
    }
    // Delivering a message file presses Enter, so "none" means that no message was delivered under
    // either the full or the cut name.
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "local keyboard"), "none");
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "logged off"), "no");
}

TEST(BuildPath, HostPathAndNameFillingTheBufferAreFound) {
    NodrixSession s;
    const std::string hostPath = HostPathOfLength(s, 119);  // 119 + 10 = 129 characters
    s.options().hostPath = hostPath;
    s.configure({"resident = No"});
    bbs_test::WriteFile(hostPath + "NODRIX.NOW");
    bbs_test::StampFile(hostPath + "NODRIX.NOW", kNow);
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Spelled out here because LogoffLine would insert the session's own host path rather than the
    // long one set in the options.
    EXPECT_EQ(s.logLines(), Lines{"John Doe logged out, [" + hostPath + "NODRIX.NOW] found!"});
}

// Several nodes of one BBS: one host process per node, all on one host path.
class SharedHostPath : public ::testing::Test {
protected:
    static constexpr int kNodes = 6;

    struct NodeRun {
        Lines lines;
        std::string out;
        int exitCode;
    };

    // Runs all nodes at once over the host path of s and returns their results in node order. Each
    // node has its own caller, log and output file, so that a line can be traced to the process
    // that wrote it.
    std::vector<NodeRun> RunNodes(NodrixSession& s) {
        std::vector<bbs_test::HostOptions> options;
        std::vector<int> pids;
        for (int node = 0; node < kNodes; ++node) {
            auto o = s.options();
            o.caller = "Caller " + std::to_string(node);
            o.logFile = s.scratch() / ("node" + std::to_string(node) + ".log");
            o.withArguments = true;
            o.arguments = {"NODRIX.NOW"};
            options.push_back(o);
        }
        // All hosts are started before the first is waited for. Waiting inside this loop would run
        // them one after another, and they would no longer compete for the file.
        for (int node = 0; node < kNodes; ++node) {
            pids.push_back(bbs_test::StartHost(options[node], s.scratch() / ("node" + std::to_string(node) + ".out")));
        }
        std::vector<NodeRun> runs;
        for (int node = 0; node < kNodes; ++node) {
            NodeRun run;
            // The log and the output are complete only once the process has ended, so the wait
            // comes before both reads.
            run.exitCode = bbs_test::WaitHost(pids[node]);
            run.lines = bbs_test::LogLinesOf(options[node].logFile);
            run.out = bbs_test::ReadWholeFile(s.scratch() / ("node" + std::to_string(node) + ".out"));
            runs.push_back(run);
        }
        return runs;
    }
};

// Deleting the tmp file decides the race: the delete succeeds for one process only, and that one
// logs its caller off.
TEST_F(SharedHostPath, FreshTmpSemaphoreLogsOffExactlyOneNode) {
    // The timing differs from run to run, so the race is repeated. Each round needs a new session
    // because the winner has removed the file.
    for (int round = 0; round < 5; ++round) {
        NodrixSession s;
        s.configure({"resident = No"});
        s.semaphore("NODRIX.NOW", 0);
        int loggedOff = 0;
        for (const auto& run : RunNodes(s)) {
            ASSERT_EQ(run.exitCode, 0);
            if (bbs_test::SummaryValue(run.out, "logged off") == "yes") {
                ++loggedOff;
                ASSERT_EQ(run.lines.size(), 1u);
                // Which node wins is left open: the check takes any caller's name and fixes only
                // the start of the line and the file named in it.
                EXPECT_EQ(run.lines[0].rfind("Caller ", 0), 0u);
                EXPECT_NE(run.lines[0].find(" logged out, [" + s.hostPathText() + "NODRIX.NOW] found!"),
                          std::string::npos);
            } else {
                // Too late to find it, or found it and lost the race to delete it.
                EXPECT_TRUE(run.lines.empty() ||
                            run.lines == Lines{"Unable to remove [NODRIX.NOW]! No further action!"})
                    << run.lines.front();
            }
        }
        EXPECT_EQ(loggedOff, 1) << "round " << round;
        EXPECT_FALSE(fs::exists(s.file("NODRIX.NOW")));
    }
}

// A static semaphore is not deleted, so there is nothing to win and each node finds it fresh. Log
// is off, which leaves the logoff as the only line.
TEST_F(SharedHostPath, FreshStaticSemaphoreLogsOffEveryNode) {
    NodrixSession s;
    s.configure({"resident = No", "NodrixEVERSema = EVER.NOW"});
    s.semaphore("EVER.NOW", 0);
    for (const auto& run : RunNodes(s)) {
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(bbs_test::SummaryValue(run.out, "logged off"), "yes");
        ASSERT_EQ(run.lines.size(), 1u);
        EXPECT_NE(run.lines[0].find(" logged out, [" + s.hostPathText() + "EVER.NOW] found!"),
                  std::string::npos);
    }
    EXPECT_TRUE(fs::exists(s.file("EVER.NOW")));
}

}  // namespace
}  // namespace nodrix_test
