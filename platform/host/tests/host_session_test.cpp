// The host at work: bbshost run as a program on the probe module, and the session library
// in-process where the test needs to look inside.
#include "platform/host/host_session.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/host/plugin_abi.h"
#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

using bbs_test::AllLogLines;
using bbs_test::ReadWholeFile;
using bbs_test::RunProgram;
using bbs_test::ScratchDir;
using bbs_test::WriteFile;

// The same text in two roles: kClock is what the host is given as its time in DOS_CLOCK, kStamp is
// what its log lines are expected to begin with. A change to one needs the same change to the
// other.
constexpr const char* kClock = "2024-03-05 10:20:30";
constexpr const char* kStamp = "2024-03-05 10:20:30";

// A host path, a log and a configuration file in one temporary directory.
class HostRun : public testing::Test {
protected:
    std::string Path() const { return dir_.File("bbs"); }
    std::string Log() const { return dir_.File("host.log"); }
    std::string Config() const { return dir_.File("host.ini"); }

    // Makes the host path alone, which has to exist before a session starts. The log and the
    // configuration file are left to the host and to the tests that need them.
    void SetUp() override { ASSERT_EQ(mkdir(Path().c_str(), 0755), 0); }

    // Runs bbshost with the fixture's module, path, name and log, the test's options behind them
    // and the module's arguments after a double dash, so that none of these is taken for an option
    // of the host. The fixed name PROBE is the tag in the log lines and the section looked up in a
    // configuration file.
    bbs_test::ProgramRun Host(std::vector<std::string> options,
                                  const std::vector<std::string>& moduleArgs) {
        std::vector<std::string> args = {BBSHOST_PATH, "--module", PROBE_MODULE_PATH, "--path", Path(), "--name",
                                         "PROBE", "--log", Log()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("--");
        args.insert(args.end(), moduleArgs.begin(), moduleArgs.end());
        // The clock and the time zone go into the program's environment, so the stamps in the log
        // can be compared as exact text on a machine in any zone.
        return RunProgram(args, dir_.path(), {std::string("DOS_CLOCK=") + kClock, "TZ=UTC"});
    }

    ScratchDir dir_;
};

TEST_F(HostRun, ResidentModuleKeepsItsStaticsAndFinishedOneIsReloadedFresh) {
    // The events are 90 seconds apart on the host's clock, so the stamps go from 10:20:30 to
    // 10:22:00 and 10:23:30. The count goes on from 1 to 3 because a resident module stays loaded
    // with its statics.
    auto resident = Host({"--runs", "3", "--every", "90"}, {"count", "resident"});
    EXPECT_EQ(resident.exitCode, 0) << resident.err;
    EXPECT_EQ(AllLogLines(Log()), (std::vector<std::string>{
                                    "2024-03-05 10:20:30 [PROBE] count 1",
                                    "2024-03-05 10:22:00 [PROBE] count 2",
                                    "2024-03-05 10:23:30 [PROBE] count 3"}));
    // The host appends to its log, so the lines of the first run would otherwise be compared again
    // with those of the second.
    std::remove(Log().c_str());
    // A module that finished is loaded anew for the next event, so its static count starts over
    // and each run logs 1. Without --every the time stands still as well, which makes the three
    // lines equal.
    auto finished = Host({"--runs", "3"}, {"count", "finished"});
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(AllLogLines(Log()), (std::vector<std::string>(3, "2024-03-05 10:20:30 [PROBE] count 1")));
}

TEST_F(HostRun, PrintsCallerOutputThenTheSummary) {
    // The literal is split after \x01 because a hexadecimal escape takes in all the hexadecimal
    // digits that follow, and the E of ENTER is one.
    auto result = Host({"--runs", "2", "--caller", "Joe Bloggs"}, {"send", "\x07[\x01" "ENTER\x07]"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The caller's bytes come out unchanged, once for each of the two runs. They end without a
    // newline, and one is printed before the summary so that it starts on a line of its own.
    EXPECT_EQ(result.out,
              "\x07[\x01" "ENTER\x07]\x07[\x01" "ENTER\x07]\n"
              "--- bbshost summary ---\n"
              "runs: 2\n"
              "logged off: no\n"
              "local keyboard: none\n");
}

TEST_F(HostRun, LogLineFormatsAndEscapesWithTheHostsTime) {
    auto result = Host({}, {"log-escape"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Control characters are written as escapes: the line feed inside the first message appears as
    // \x0A, so one message stays one line of the log. A null string is written as (null), and in
    // the last line %n and %s come out as plain text.
    EXPECT_EQ(AllLogLines(Log()),
              (std::vector<std::string>{
                  std::string(kStamp) + " [PROBE] a x\\x0Ay\\x7F b -2147483648 c 4294967295 d -7 "
                                        "e ff f    ab g % h Z  | i -005 j     wx",
                  std::string(kStamp) + " [PROBE] null (null)\\x09tab",
                  std::string(kStamp) + " [PROBE] unknown 9 %n %s"}));
}

TEST_F(HostRun, EmptySlotEndsTheCallWithALogLineAndTheSessionGoesOn) {
    auto result = Host({"--runs", "2"}, {"empty", "42"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The line is tagged [host] because the host writes it, not the module. It appears twice: the
    // first call ends its own event and the second event still runs.
    EXPECT_EQ(AllLogLines(Log()),
              (std::vector<std::string>(2, std::string(kStamp) + " [host] call to empty service slot 42")));
    EXPECT_NE(result.out.find("runs: 2\n"), std::string::npos);
}

TEST_F(HostRun, LogoffEndsTheSessionAfterTheCallReturns) {
    // Five runs are asked for, but the logoff in the first event leaves the other four undone,
    // which the summary shows as "runs: 1".
    auto result = Host({"--runs", "5"}, {"logoff"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The module's own line between the host's two shows that the service returns to its caller
    // and that the logoff is carried out later. The request is logged once.
    EXPECT_EQ(AllLogLines(Log()), (std::vector<std::string>{
                                    std::string(kStamp) + " [host] logoff of Sysop requested by PROBE",
                                    std::string(kStamp) + " [PROBE] between the logoff calls",
                                    std::string(kStamp) + " [host] Sysop logged off"}));
    EXPECT_NE(result.out.find("runs: 1\nlogged off: yes\nlogoff by: PROBE\n"), std::string::npos)
        << result.out;
}

TEST_F(HostRun, EnterPromptReturnsAtOnceWhenInputIsNotATerminal) {
    auto result = Host({"--runs", "2"}, {"enter"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // One line from each event, written after the prompt came back; a prompt that waited for a key
    // would hold up the run instead.
    EXPECT_EQ(AllLogLines(Log()), (std::vector<std::string>(2, std::string(kStamp) + " [PROBE] returned")));
}

// The slots that each interface version added, written out here rather than taken from
// ServedSlots: a slot served without kHostPlatformVersion raised, or a version raised without
// its row here, fails the test below. Version 2 added the record's bitmap of served slots and
// no slot.
struct InterfaceVersion {
    std::uint32_t version;
    std::vector<int> slotsAdded;
};
// A version that adds no slot still needs its row, here an empty one, because the test looks for
// the host's version among the rows.
const InterfaceVersion kInterfaceVersions[] = {
    {1, {0, 2, 27, 50, 54, 56, 63, 73, 87, 89, 90, 91, 100, 104, 105, 132, 135, 136, 159, 160, 193}},
    {2, {}},
};

// The module learns from the host which slots it serves: exactly those that the versions up to
// the host's own added, in the order of their numbers.
TEST_F(HostRun, TellsTheModuleItsInterfaceVersionAndEverySlotItServes) {
    std::set<int> served;
    bool versionListed = false;
    for (const InterfaceVersion& row : kInterfaceVersions) {
        // Rows above the host's own version are passed over, so they add nothing to what is
        // expected.
        if (row.version > kHostPlatformVersion) continue;
        // The set puts the numbers in ascending order whatever their order in the rows, which is
        // the order the module reports them in.
        served.insert(row.slotsAdded.begin(), row.slotsAdded.end());
        versionListed = versionListed || row.version == kHostPlatformVersion;
    }
    // Checked before the program is run, so that a raised version without a row fails with this
    // advice and not with a puzzling difference between two lists.
    ASSERT_TRUE(versionListed) << "interface version " << kHostPlatformVersion
                               << " has no row in kInterfaceVersions: write out the slots it adds";
    std::string expected = std::string(kStamp) + " [PROBE] interface " +
                           std::to_string(kHostPlatformVersion) + " serves";
    for (const int slot : served) expected += " " + std::to_string(slot);
    auto result = Host({}, {"serves"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(AllLogLines(Log()), (std::vector<std::string>{expected}));
}

TEST_F(HostRun, HandsOverCallerMenuAndPathWithItsSeparator) {
    auto result = Host({"--caller", "Joe Bloggs", "--menu", "FILES"}, {"vars"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Path() has no separator at its end; the slash before the bracket is the one the host adds.
    // The blank in the caller's name survives because the name is passed as a single argument.
    EXPECT_EQ(AllLogLines(Log()), (std::vector<std::string>{std::string(kStamp) +
                                                          " [PROBE] caller [Joe Bloggs] menu [FILES] path [" +
                                                          Path() + "/]"}));
}

TEST_F(HostRun, LocalKeyboardReadsTypedKeysAndAStuffedEnter) {
    auto result = Host({"--runs", "2", "--keys", "a1 \r"}, {"stuff"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Each key is a word with the scan code in the high byte and the character in the low one: "a"
    // is 0x1E61, with 0x61 for the letter. The first event shows the four typed keys and then the
    // Enter that the module stuffed. The second shows just its stuffed Enter, as the typed keys
    // were used up by the first.
    EXPECT_NE(result.out.find("local keyboard: 1: 0x1E61 0x0231 0x3920 0x1C0D 0x1C0D; 2: 0x1C0D\n"),
              std::string::npos)
        << result.out;
}

TEST_F(HostRun, TypedKeysBeyondAFullRingAreDroppedAndLogged) {
    // Sixteen keys for a ring that holds fifteen. The last one differs from the rest, so the log
    // line can show that the newest key is dropped and not the oldest.
    auto result = Host({"--keys", "aaaaaaaaaaaaaaab"}, {"vars"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::string fifteen;
    // The fifteen copies of "a" that must remain; the newline checked after them proves that no
    // sixteenth key is listed.
    for (int i = 0; i < 15; ++i) fifteen += " 0x1E61";
    EXPECT_NE(result.out.find("local keyboard: 1:" + fifteen + "\n"), std::string::npos) << result.out;
    EXPECT_NE(ReadWholeFile(Log()).find("[host] local keyboard: ring full, keystroke 0x3062 dropped"),
              std::string::npos);
}

TEST_F(HostRun, FileServicesGoThroughTheDosLayer) {
    WriteFile(Path() + "/MSG.TXT", "Hello\r\n");
    WriteFile(Path() + "/SEMA.NOW", "");
    WriteFile(Path() + "/.HIDDEN", "");
    // Each call below is a bbshost of its own that adds one line to the same log, so the order of
    // the calls decides the indexes further down: show, show, find, find, delete, find, time.
    auto show = Host({}, {"show", "MSG.TXT"});
    // "Hello" with its carriage return and line feed makes seven characters; the summary follows
    // them and is left out of the comparison.
    EXPECT_EQ(show.out.substr(0, 7), "Hello\r\n");
    auto showMissing = Host({}, {"show", "NONE.TXT"});
    // Asked for in small letters, while the file's name is in capitals; the log line must give the
    // name as SEMA.NOW.
    auto found = Host({}, {"find", "sema.now"});
    auto hidden = Host({}, {"find", ".HIDDEN"});
    auto deleted = Host({}, {"delete", "SEMA.NOW"});
    auto gone = Host({}, {"find", "SEMA.NOW"});
    auto time = Host({}, {"time"});
    const auto lines = AllLogLines(Log());
    // Stops the test if a line is missing or extra, since the checks below reach into the list by
    // index.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], std::string(kStamp) + " [PROBE] show 0");
    // 2 is the DOS error code for a file that is not found.
    EXPECT_EQ(lines[1], std::string(kStamp) + " [PROBE] show 2");
    EXPECT_EQ(lines[2], std::string(kStamp) + " [PROBE] find 0 [SEMA.NOW] size 0");
    EXPECT_EQ(lines[3].find("[PROBE] find 0"), std::string::npos);  // hidden: not found
    EXPECT_EQ(lines[4], std::string(kStamp) + " [PROBE] delete 0");
    // Two checks together: the module did report a result, and that result is not 0. The second
    // alone would also pass on an unrelated line.
    EXPECT_NE(lines[5].find("[PROBE] find "), std::string::npos);
    EXPECT_EQ(lines[5].find("[PROBE] find 0"), std::string::npos);
    EXPECT_EQ(lines[6], std::string(kStamp) + " [PROBE] time 10:20:30 carry 0");
    // Looks at the real directory, so that a delete which merely reports success is noticed.
    EXPECT_FALSE(std::filesystem::exists(Path() + "/SEMA.NOW"));
}

TEST_F(HostRun, ConfigurationReadHitMissAndTooLong) {
    // The section is written [probe] while the host's name for the module is PROBE, so sections
    // are matched without regard to case. The other section holds the same key with another value,
    // which shows that the section counts. The quotes keep the blanks around "a b".
    WriteFile(Config(),
              "[OTHER]\nKey = other\n"
              "[probe]\nKey = hello\nBlank = \"  a b  \"\n");
    // The field read holds the key and the size of the module's buffer, which includes the
    // terminating zero. "hello" needs 5 + 1 = 6 and is refused at 5, where 4 characters would fit;
    // the quoted value has 7 characters and just fits in 8. A value that is too long is refused
    // whole, not cut short.
    struct Case {
        std::vector<std::string> read;
        std::vector<std::string> lines;
    } cases[] = {
        {{"Key", "6"}, {" [PROBE] config 1 [hello]"}},
        {{"KEY", "64"}, {" [PROBE] config 1 [hello]"}},
        {{"Blank", "8"}, {" [PROBE] config 1 [  a b  ]"}},
        {{"Missing", "8"}, {" [PROBE] config 0 []"}},
        {{"Key", "5"},
         {" [host] configuration value of Key in [PROBE] is longer than 4 characters: refused",
          " [PROBE] config 0 []"}},
    };
    for (const Case& c : cases) {
        // The log is appended to, so each case starts without the lines of the one before.
        std::remove(Log().c_str());
        std::vector<std::string> args = {"config"};
        args.insert(args.end(), c.read.begin(), c.read.end());
        auto result = Host({"--config", Config()}, args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) expected.push_back(kStamp + line);
        EXPECT_EQ(AllLogLines(Log()), expected) << c.read[0] << " " << c.read[1];
    }
    std::remove(Log().c_str());
    // Without a configuration file a read gives the same answer as a missing key, 0 and an empty
    // value, and the host adds no line about it.
    auto noConfig = Host({}, {"config", "Key", "6"});
    EXPECT_EQ(AllLogLines(Log()), (std::vector<std::string>{std::string(kStamp) + " [PROBE] config 0 []"}));
}

TEST_F(HostRun, BadInputEndsWithItsExitCodeAndAMessage) {
    WriteFile(dir_.File("text.so"), "not a shared object\n");
    WriteFile(dir_.File("junk.ini"), "[PROBE]\nLog = Yes\nthis is junk\n");
    WriteFile(dir_.File("afile"), "");
    // This directory serves two rows: given as the configuration file it ends with 4, given as the
    // log with 6.
    mkdir(dir_.File("confdir").c_str(), 0755);
    // The exit codes tell the stages apart: 2 for the command line, 3 for the module, 4 for the
    // configuration, 5 for the host path and 6 for the log. The field inMessage is a part of the
    // error text, mostly the file or option at fault.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string inMessage;
    } cases[] = {
        {{"--module", PROBE_MODULE_PATH}, 2, "--path"},
        {{"--module", PROBE_MODULE_PATH, "--path", Path(), "--runs", "x"}, 2, "--runs"},
        {{"--module", dir_.File("none.so"), "--path", Path()}, 3, dir_.File("none.so")},
        {{"--module", dir_.File("text.so"), "--path", Path()}, 3, dir_.File("text.so")},
        {{"--module", NO_ENTRY_MODULE_PATH, "--path", Path()}, 3, "has no entry bbs_module_entry"},
        {{"--module", PROBE_MODULE_PATH, "--path", Path(), "--config", dir_.File("none.ini")}, 4,
         dir_.File("none.ini") + ": does not exist"},
        {{"--module", PROBE_MODULE_PATH, "--path", Path(), "--config", dir_.File("confdir")}, 4,
         "is a directory"},
        {{"--module", PROBE_MODULE_PATH, "--path", Path(), "--config", dir_.File("junk.ini")}, 4,
         dir_.File("junk.ini") + ": line 3"},
        {{"--module", PROBE_MODULE_PATH, "--path", dir_.File("nowhere")}, 5,
         dir_.File("nowhere") + ": does not exist"},
        {{"--module", PROBE_MODULE_PATH, "--path", dir_.File("afile")}, 5, "is not a directory"},
        {{"--module", PROBE_MODULE_PATH, "--path", Path(), "--log", dir_.File("no/dir/x.log")}, 6,
         dir_.File("no/dir/x.log")},
        {{"--module", PROBE_MODULE_PATH, "--path", Path(), "--log", dir_.File("confdir")}, 6,
         "cannot be opened for appending"},
    };
    for (const Case& c : cases) {
        // The command is put together here and not by Host(), which would supply the path, the
        // module and the log that the rows leave out or spoil.
        std::vector<std::string> command = {BBSHOST_PATH};
        command.insert(command.end(), c.args.begin(), c.args.end());
        auto result = RunProgram(command, dir_.path(), {std::string("DOS_CLOCK=") + kClock});
        EXPECT_EQ(result.exitCode, c.exitCode) << testing::PrintToString(c.args) << result.err;
        EXPECT_NE(result.err.find(c.inMessage), std::string::npos) << result.err;
        // Standard output stays empty, without even a summary, so a script that reads it gets
        // nothing from a session that did not start.
        EXPECT_EQ(result.out, "");
    }
}

// In-process: what the session keeps about each event.
class InProcessSession : public testing::Test {
protected:
    // The session runs inside the test program, so the clock and the zone are set in its own
    // environment before a session is made.
    void SetUp() override {
        setenv("DOS_CLOCK", kClock, 1);
        setenv("TZ", "UTC", 1);
        ASSERT_EQ(mkdir(dir_.File("bbs").c_str(), 0755), 0);
    }
    // The pinned clock must not reach tests that run later in the same process.
    void TearDown() override { unsetenv("DOS_CLOCK"); }

    host::SessionSettings Settings(std::vector<std::string> args, int runs = 1) {
        host::SessionSettings settings;
        settings.module = PROBE_MODULE_PATH;
        settings.hostPath = dir_.File("bbs");
        settings.log = dir_.File("host.log");
        settings.runs = runs;
        settings.args = std::move(args);
        // Keeps what the module sends to its caller out of the test program's own output.
        settings.echoCallerOutput = false;
        return settings;
    }

    ScratchDir dir_;
};

// The code given to the host's exit is the event's return code. Here it is kStayResident, so the
// event counts as resident and the module stays loaded.
TEST_F(InProcessSession, HostExitFromDeepInsideReturnsItsCode) {
    host::HostSession session(Settings({"exit-deep"}));
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.RunEvent());
    // LastEvent() is read below, so there has to be an event first.
    ASSERT_EQ(session.EventCount(), 1);
    EXPECT_EQ(session.LastEvent().end, host::EventEnd::resident);
    EXPECT_EQ(session.LastEvent().returnCode, kStayResident);
    EXPECT_TRUE(session.ModuleLoaded());
    EXPECT_EQ(ReadWholeFile(dir_.File("host.log")), "");  // "not reached" never logged
}

TEST_F(InProcessSession, AbortedCallUnloadsTheModuleAndTheNextEventReloadsIt) {
    // Slot 200 stands in no row of kInterfaceVersions, so the call to it ends the event.
    host::HostSession session(Settings({"empty", "200"}, 2));
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.RunEvent());
    EXPECT_EQ(session.LastEvent().end, host::EventEnd::aborted);
    // An aborted event unloads the module even though the session goes on; the next RunEvent() has
    // to load it again before it can make its call.
    EXPECT_FALSE(session.ModuleLoaded());
    ASSERT_TRUE(session.RunEvent());
    EXPECT_EQ(session.EventCount(), 2);
    EXPECT_EQ(session.LastEvent().end, host::EventEnd::aborted);
    EXPECT_FALSE(session.RunEvent());  // the events are done
    // One line for each aborted event; the refused third RunEvent() writes none.
    EXPECT_EQ(AllLogLines(dir_.File("host.log")).size(), 2u);
}

TEST_F(InProcessSession, OnlyOneSessionRunsInAProcessAtATime) {
    host::HostSession first(Settings({"vars"}));
    ASSERT_TRUE(first.Start());
    host::HostSession second(Settings({"vars"}));
    // Making a second session is allowed while the first is started; it is Start() that refuses,
    // with an error the caller can read.
    const auto started = second.Start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.Error().exitCode, 2);  // bbshost's code for a session it cannot start
    // A session that did not start runs nothing and says so with false.
    EXPECT_FALSE(second.RunEvent());
    // The refused start leaves the first session as it was, still able to run its event.
    EXPECT_TRUE(first.RunEvent());
}

}  // namespace
