// Configuration, the tmp semaphore name from the command line, the start lines and the return
// code, with the real host running the real module (as a process, and in this process where
// the call's return code is looked at).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "nodrix/tests/in_process_session.h"
#include "nodrix/tests/nodrix_session.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace nodrix_test {
namespace {

using Lines = std::vector<std::string>;

// The start line of a module that stays loaded. It is written even with Log off.
const std::string kResident = "NODRIX 1.00.s resident.";

// The second start line, written only with Log on. It is built per session because it holds the
// scratch path.
std::string MenuPathLine(const NodrixSession& s) {
    return "[Menu: MAIN * Path: " + s.hostPathText() + "]";
}

TEST(PluginMain, WithoutConfigurationWritesOnlyTheResidentLineAndStaysLoaded) {
    NodrixSession s;
    const auto result = s.run({"NODRIX.NOW"}, 2);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Resident: the start line once per load, although the module ran twice.
    EXPECT_EQ(s.logLines(), Lines{kResident});
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "runs"), "2");
}

// One set of configuration lines and the start lines it must lead to. An empty set means no
// configuration file at all, and "<menu-path>" stands for the line that depends on the session.
struct ConfigurationCase {
    const char* title;
    std::vector<std::string> config;
    Lines expected;
};

// A failing case is named by its title, not by its bytes.
void PrintTo(const ConfigurationCase& c, std::ostream* os) { *os << c.title; }

class PluginMainConfiguration : public ::testing::TestWithParam<ConfigurationCase> {};

// No semaphore or message file is placed, so the log holds nothing but what the configuration
// itself causes.
TEST_P(PluginMainConfiguration, WritesTheStartLinesTheKeysCallFor) {
    NodrixSession s;
    const auto& c = GetParam();
    // Calling configure with no lines would still create a file with an empty section, which is a
    // different case from having no file.
    if (!c.config.empty()) {
        s.configure(c.config);
    }
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines expected;
    for (const auto& line : c.expected) {
        expected.push_back(line == "<menu-path>" ? MenuPathLine(s) : line);
    }
    EXPECT_EQ(s.logLines(), expected);
}

// The static name appears as <n/a> when NodrixEVERSema is not set.
const std::string kLookingNoStatic = "Looking for [NODRIX.NOW] (tmp) and [<n/a>] (static)!";
const std::string kLookingStatic = "Looking for [NODRIX.NOW] (tmp) and [EVER.NOW] (static)!";

// Resident is the default, and "0" does not turn it off. Not being resident drops the start lines
// even with Log on. MaxSemaAge is in minutes and logged in seconds: 90 gives 5400, and 65535 gives
// 3932100, which needs more than 16 bits. Zero, a missing key and a word all fall back to 120
// minutes, 7200 seconds. The age line appears only when a static semaphore is configured.
INSTANTIATE_TEST_SUITE_P(
    Keys, PluginMainConfiguration,
    ::testing::Values(
        ConfigurationCase{"ResidentNoWritesNothingEvenWithLog", {"resident = No", "Log = Yes"}, {}},
        ConfigurationCase{"ResidentLowerCaseNo", {"resident = no"}, {}},
        // Longer than the three characters the read takes: refused, so the key counts as absent.
        ConfigurationCase{"ResidentValueTooLongCountsAsAbsent", {"resident = nope"}, {kResident}},
        ConfigurationCase{"ResidentZeroStaysResident", {"resident = 0"}, {kResident}},
        ConfigurationCase{"LogYes", {"Log = Yes"}, {kResident, "<menu-path>", kLookingNoStatic}},
        ConfigurationCase{"LogLowerCaseY", {"Log = y"}, {kResident, "<menu-path>", kLookingNoStatic}},
        ConfigurationCase{"LogOneLeavesLoggingOff", {"Log = 1"}, {kResident}},
        ConfigurationCase{"LogJLeavesLoggingOff", {"Log = J"}, {kResident}},
        ConfigurationCase{"MaxSemaAgeZeroGives120Minutes",
                          {"Log = Yes", "NodrixEVERSema = EVER.NOW", "MaxSemaAge = 0"},
                          {kResident, "<menu-path>", kLookingStatic,
                           "Max. age in seconds for [EVER.NOW]: 7200"}},
        ConfigurationCase{"MaxSemaAgeAbsentGives120Minutes",
                          {"Log = Yes", "NodrixEVERSema = EVER.NOW"},
                          {kResident, "<menu-path>", kLookingStatic,
                           "Max. age in seconds for [EVER.NOW]: 7200"}},
        ConfigurationCase{"MaxSemaAgeNonNumericGives120Minutes",
                          {"Log = Yes", "NodrixEVERSema = EVER.NOW", "MaxSemaAge = soon"},
                          {kResident, "<menu-path>", kLookingStatic,
                           "Max. age in seconds for [EVER.NOW]: 7200"}},
        ConfigurationCase{"MaxSemaAgeNinety",
                          {"Log = Yes", "NodrixEVERSema = EVER.NOW", "MaxSemaAge = 90"},
                          {kResident, "<menu-path>", kLookingStatic,
                           "Max. age in seconds for [EVER.NOW]: 5400"}},
        ConfigurationCase{"MaxSemaAgeLargestMinutes",
                          {"Log = Yes", "NodrixEVERSema = EVER.NOW", "MaxSemaAge = 65535"},
                          {kResident, "<menu-path>", kLookingStatic,
                           "Max. age in seconds for [EVER.NOW]: 3932100"}}),
    [](const auto& p) { return std::string(p.param.title); });

// One command line argument and the log it must produce, with the same "<menu-path>" placeholder
// as in the configuration cases.
struct NameCase {
    const char* title;
    std::string argument;
    Lines expected;
};

// A failing case is named by its title, not by its bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.title; }

class PluginMainName : public ::testing::TestWithParam<NameCase> {};

// With "Log" on, the "Looking for" line shows the name as the module formed it.
TEST_P(PluginMainName, FormsAndChecksTheTmpSemaphoreName) {
    NodrixSession s;
    s.configure({"Log = Yes"});
    const auto& c = GetParam();
    const auto result = s.run({c.argument});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines expected;
    for (const auto& line : c.expected) {
        expected.push_back(line == "<menu-path>" ? MenuPathLine(s) : line);
    }
    EXPECT_EQ(s.logLines(), expected);
}

// The name is put in upper case, its code page letters are replaced by plain ones, and it is cut
// to 12 characters. The check for illegal characters also covers what the cut removes:
// "ABCDEFGH.NOW-" is rejected for its 13th character, although the message shows only the first
// 12. A rejected name leaves the error as the only line, without the start lines.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, PluginMainName,
    ::testing::Values(
        NameCase{"UpperCased", "later.now",
                 {kResident, "<menu-path>", "Looking for [LATER.NOW] (tmp) and [<n/a>] (static)!"}},
        NameCase{"CodePageLettersReplaced", "\x94\x84\x81\xE0\xE1.NOW",
                 {kResident, "<menu-path>", "Looking for [OAUAB.NOW] (tmp) and [<n/a>] (static)!"}},
        NameCase{"CutToTwelveCharacters", "ABCDEFGH.NOWXYZ",
                 {kResident, "<menu-path>", "Looking for [ABCDEFGH.NOW] (tmp) and [<n/a>] (static)!"}},
        NameCase{"DriveAndDirectoriesRejected", "d:\\sema\\x.now",
                 {"NODRIX 1.00.s: ILLEGAL characters in filename: D:\\SEMA\\X.NO"}},
        NameCase{"HyphenPastTheTwelveKeptRejected", "ABCDEFGH.NOW-",
                 {"NODRIX 1.00.s: ILLEGAL characters in filename: ABCDEFGH.NOW"}},
        NameCase{"EmptyNameIsNotTheDefault", "",
                 {kResident, "<menu-path>", "Looking for [] (tmp) and [<n/a>] (static)!"}}),
    [](const auto& p) { return std::string(p.param.title); });

// There is no configuration here, so Log is off: the error is written regardless.
TEST(PluginMain, IllegalCharactersOfEveryKindAreRejected) {
    // The names are short and already in upper case, so the log must repeat them unchanged. Each
    // gets its own session because a log collects the lines of all its runs.
    for (const char* name : {"A:B", "A\\B", "A/B", "A,B", "A-B", "A;B"}) {
        NodrixSession s;
        const auto result = s.run({name});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(s.logLines(), Lines{std::string("NODRIX 1.00.s: ILLEGAL characters in filename: ") + name})
            << name;
    }
}

// Both files would be acted on under a valid name: the semaphore has age 0 and the message file
// has its default name. That they survive shows that the check comes before either is looked for.
TEST(PluginMain, RejectedNameEndsTheCallBeforeTheSemaphores) {
    NodrixSession s;
    s.semaphore("NODRIX.NOW", 0);
    bbs_test::WriteFile(s.file("USERREAD.NOW"), "news\n");
    const auto result = s.run({"x:NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(s.logLines(), Lines{"NODRIX 1.00.s: ILLEGAL characters in filename: X:NODRIX.NOW"});
    EXPECT_TRUE(std::filesystem::exists(s.file("NODRIX.NOW")));
    EXPECT_TRUE(std::filesystem::exists(s.file("USERREAD.NOW")));
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "logged off"), "no");
}

// The configured default keeps its lower case and its colon, while the same text given as an
// argument would be put in upper case and rejected.
TEST(PluginMain, WithoutArgumentTakesTheDefaultNameUnchecked) {
    NodrixSession s;
    s.configure({"Log = Yes", "NodrixSema = c:odd.now"});
    // The overload without arguments is needed here, as an empty string would count as a given
    // name.
    const auto result = s.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(s.logLines(), (Lines{kResident, MenuPathLine(s),
                                   "Looking for [c:odd.now] (tmp) and [<n/a>] (static)!"}));
}

// NodrixSema is not configured either, so the name acted on is the module's built-in default.
TEST(PluginMain, WithoutArgumentActsOnTheDefaultTmpSemaphore) {
    NodrixSession s;
    s.configure({"resident = No"});
    s.semaphore("NODRIX.NOW", 0);
    const auto result = s.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(s.logLines(), Lines{LogoffLine(s, "NODRIX.NOW")});
}

// An argument that is present but empty replaces the default with an empty name. The fresh
// NODRIX.NOW is therefore not looked for and stays.
TEST(PluginMain, EmptyArgumentFindsNoTmpSemaphore) {
    NodrixSession s;
    s.configure({"resident = No"});
    s.semaphore("NODRIX.NOW", 0);
    const auto result = s.run({""});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(s.logLines(), Lines{});
    EXPECT_TRUE(std::filesystem::exists(s.file("NODRIX.NOW")));
}

// The start lines are tied to the first call after loading, whereas the name is checked on every
// call. Both sessions stay resident, the second by default.
TEST(PluginMain, ResidentPluginWritesStartLinesOnceAndStillReportsABadNameEachCall) {
    NodrixSession s;
    s.configure({"Log = Yes"});
    const auto good = s.run({"NODRIX.NOW"}, 3);
    ASSERT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(s.logLines(), (Lines{kResident, MenuPathLine(s), kLookingNoStatic}));

    // A second session has its own log, so the lines of the first do not mix with the error lines.
    NodrixSession t;
    const auto bad = t.run({"a;b"}, 2);
    ASSERT_EQ(bad.exitCode, 0) << bad.err;
    EXPECT_EQ(t.logLines(), (Lines{"NODRIX 1.00.s: ILLEGAL characters in filename: A;B",
                                   "NODRIX 1.00.s: ILLEGAL characters in filename: A;B"}));
}

TEST(PluginMain, ResidentPluginReadsItsConfigurationOnlyOnTheFirstCall) {
    // The host logs each read of a value too long for its buffer, so the count of those lines
    // is the count of configuration reads.
    const std::string refused =
        "configuration value of ShowFName in [NODRIX] is longer than 12 characters: refused";
    for (const bool resident : {true, false}) {
        NodrixSession s;
        // BULLETIN.TEXT has 13 characters, one more than the read accepts, so every read of the
        // key leaves one line from the host.
        s.configure({resident ? "resident = Yes" : "resident = No", "ShowFName = BULLETIN.TEXT"});
        const auto result = s.run({"NODRIX.NOW"}, 3);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Lines once = {refused};
        const Lines everyCall = {refused, refused, refused};
        // Picks out the lines logged under the name "host" instead of the module's own. Three
        // calls give one refusal when the module stays loaded and three when it is loaded anew
        // each time.
        EXPECT_EQ(bbs_test::LogLinesOf(s.options().logFile, "host"), resident ? once : everyCall)
            << (resident ? "resident" : "not resident");
    }
}

TEST(PluginMain, NonResidentPluginReadsItsConfigurationAgainEveryCall) {
    // Unloaded after each call, it starts from fresh data and so acts on "Log" each time.
    NodrixSession s;
    s.configure({"resident = No", "Log = Yes"});
    // A semaphore ahead of the clock is reported only with Log on and is not deleted, so each call
    // that has read the configuration adds one line.
    s.semaphore("NODRIX.NOW", -300);
    const auto result = s.run({"NODRIX.NOW"}, 2);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The clock is pinned, so the second call sees the same 300 seconds as the first.
    EXPECT_EQ(s.logLines(), (Lines{"DUZI-3-activation in 300 seconds",
                                   "DUZI-3-activation in 300 seconds"}));
}

TEST(PluginMain, NameGivenByHostNamesTheConfigurationSection) {
    NodrixSession s;
    s.options().name = "NODE7";
    s.options().configFile = s.scratch() / "bbs.ini";
    // Written directly because configure fills only the [NODRIX] section. That section asks for a
    // module that is not resident, which would suppress the start lines, so their presence shows
    // that [node7] was read instead, matched without regard to case.
    bbs_test::WriteFile(s.options().configFile, "[NODRIX]\nresident = No\n[node7]\nLog = Yes\n");
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The module's log lines also carry the name given by the host, so they are looked up under
    // NODE7.
    EXPECT_EQ(bbs_test::LogLinesOf(s.options().logFile, "NODE7"),
              (Lines{kResident, MenuPathLine(s), kLookingNoStatic}));
}

TEST(ModuleFile, ExecutedFromTheShellPrintsTheBannerAndEndsWithOne) {
    bbs_test::ScratchDir scratch;
    // No host is involved here: the module file is run as a program of its own, and the
    // environment is passed by hand.
    const auto run = bbs_test::RunProgram({NODRIX_MODULE}, scratch.path(),
                                          {"TZ=UTC", "DOS_CLOCK=2026-12-22 10:00:00"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "ProBoard SDK 2.01\n");
}

}  // namespace
}  // namespace nodrix_test

namespace nodrix_test {
namespace {

// A configuration and an argument list with the code the call must return. An empty argument list
// means that the module gets no name at all.
struct ReturnCase {
    const char* title;
    std::vector<std::string> config;
    std::vector<std::string> arguments;
    std::uint16_t returnCode;
};

// A failing case is named by its title, not by its bytes.
void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.title; }

class PluginMainReturn : public ::testing::TestWithParam<ReturnCase> {};

// The return code decides whether the module stays loaded: 0xFFFF keeps it and 0 lets the host
// unload it. Both sides are checked, the code itself and what the host did with it.
TEST_P(PluginMainReturn, EndsTheCallByTheResidentKey) {
    const auto& c = GetParam();
    // One event and no message file, so the outcome depends only on the configuration and the
    // arguments.
    InProcessSession s(1, false, c.config, c.arguments);
    ASSERT_TRUE(s.started()) << s.problem();
    // The code belongs to the latest event, so the event has to run before it is read.
    ASSERT_TRUE(s.session().RunEvent());
    const auto& event = s.session().LastEvent();
    EXPECT_EQ(event.returnCode, c.returnCode);
    EXPECT_EQ(s.session().ModuleLoaded(), c.returnCode == 0xFFFF);
}

// A rejected name ends the call early but leaves the return code to the resident key: A:B gives
// 0xFFFF by default and 0 with "resident = No".
INSTANTIATE_TEST_SUITE_P(
    Resident, PluginMainReturn,
    ::testing::Values(ReturnCase{"NoConfiguration", {}, {"NODRIX.NOW"}, 0xFFFF},
                      ReturnCase{"ResidentNo", {"resident = No"}, {"NODRIX.NOW"}, 0},
                      ReturnCase{"ResidentZero", {"resident = 0"}, {"NODRIX.NOW"}, 0xFFFF},
                      ReturnCase{"BadNameResident", {}, {"A:B"}, 0xFFFF},
                      ReturnCase{"BadNameNotResident", {"resident = No"}, {"A:B"}, 0},
                      ReturnCase{"NoArgument", {}, {}, 0xFFFF}),
    [](const auto& p) { return std::string(p.param.title); });

}  // namespace
}  // namespace nodrix_test
