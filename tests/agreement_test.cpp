// The built programs where a run may differ from what the documents promise, each behaviour
// shown on the real vok, bbshost and NODRIX module in a scratch directory: a name that cannot be
// made leaves nothing behind; a name that exists twice in different case is the exact spelling
// for every service; a link that stays inside is followed, absolute or relative; /dev/null is
// an empty configuration; the demonstration ends at the same run whatever second it starts at;
// COLUMNS and LINES are taken each on its own; the exit codes of the manual pages are all in
// the install guide's table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_command.h"
#include "tests/support/vok_result_lines.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kClock = "2026-12-22 10:00:00";
// kClock, and the stamp that minutes 0 give at it, in seconds since 1970 (the tests run in UTC).
const std::time_t kNow = bbs_test::UtcSeconds({2026, 12, 22, 10, 0, 0});
const std::time_t kLongAgo = bbs_test::UtcSeconds({2020, 1, 1, 12, 0, 0});

// Every entry of directory, hidden ones too, sorted.
std::set<std::string> EntriesOf(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Runs vok with arguments in directory, the clock pinned at kClock; tracer, when given, runs
// in front of it.
bbs_test::ProgramRun RunVok(const fs::path& directory, const Lines& arguments,
                            const Lines& environment = {}, const Lines& tracer = {}) {
    Lines command = tracer;
    command.push_back(VOK_PROGRAM);
    command.insert(command.end(), arguments.begin(), arguments.end());
    Lines env = {"TZ=UTC", std::string("DOS_CLOCK=") + kClock, "COLUMNS", "LINES"};
    // The leak checker of a sanitizer build cannot work under a tracer.
    if (!tracer.empty()) env.push_back("ASAN_OPTIONS=detect_leaks=0");
    env.insert(env.end(), environment.begin(), environment.end());
    return bbs_test::RunProgram(command, directory, env);
}

// The result lines of a vok run whose output went to a file: every line after the rule.
Lines ResultLines(const std::string& out) {
    Lines lines;
    std::istringstream in(out);
    bool afterRule = false;
    for (std::string line; std::getline(in, line);) {
        if (afterRule) lines.push_back(line);
        if (line == std::string(78, '-')) afterRule = true;
    }
    return lines;
}

std::string FailedLine(const std::string& name) {
    return bbs_test::VokResultLine(bbs_test::kVokFailed, name);
}
std::string OkLine(const std::string& name) { return bbs_test::VokResultLine(bbs_test::kVokOk, name); }

// A name that cannot be made gets no file at all, not even the private one that a new file is
// stamped under before it takes its name: the directory holds afterwards just what it held,
// and no open of the run asks for a file to be created.
TEST(FailedName, CreatesNothingAtAll) {
    struct Case {
        const char* name;
        bool inListfile;
    };
    const Case cases[] = {
        {"AB:C.TXT", false},      // a colon after the second character
        {"AB:C.TXT", true},       // the same as a listfile line
        {"X+Y.TXT", false},       // a character DOS refuses in a name
        {"A B.TXT", true},        // a blank inside the name
        {"*.QQQ", false},         // a pattern that matches nothing
        {"NODIR\\X.TXT", false},  // a missing directory
    };
    const bool traced = bbs_test::HaveProgram("strace");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.inListfile ? " in a listfile" : ""));
        bbs_test::ScratchDir scratch;
        const fs::path work = scratch / "work";
        fs::create_directory(work);
        if (c.inListfile) bbs_test::WriteFile(work / "LIST.LST", std::string(c.name) + "\r\n");
        const auto before = EntriesOf(work);
        const std::string trace = scratch.File("trace");
        const Lines tracer = traced ? Lines{"strace", "-f", "-o", trace, "-e",
                                            "trace=open,openat,openat2,creat,mknodat"}
                                    : Lines{};
        const Lines arguments = {c.inListfile ? "@LIST.LST" : c.name, "0"};
        for (int run = 0; run < 2; ++run) {  // a new private name on every run, on the old code
            const auto vok = RunVok(work, arguments, {}, tracer);
            ASSERT_EQ(vok.exitCode, 0) << vok.out << vok.err;
            EXPECT_EQ(ResultLines(vok.out), Lines{FailedLine(c.name)});
        }
        EXPECT_EQ(EntriesOf(work), before);
        if (traced) {
            const std::string calls = bbs_test::ReadWholeFile(trace);
            EXPECT_TRUE(calls.find("O_CREAT") == std::string::npos) << calls;
        }
    }
}

// A name that can be made is made under its name alone, stamped, as before.
TEST(FailedName, LeavesTheOtherNamesOfTheListAlone) {
    bbs_test::ScratchDir scratch;
    bbs_test::WriteFile(scratch / "LIST.LST", "AB:C.TXT\r\nNEW.TXT\r\n");
    const auto vok = RunVok(scratch.path(), {"@LIST.LST", "0"});
    ASSERT_EQ(vok.exitCode, 0) << vok.out;
    EXPECT_EQ(ResultLines(vok.out), (Lines{FailedLine("AB:C.TXT"), OkLine("NEW.TXT")}));
    EXPECT_EQ(EntriesOf(scratch.path()), (std::set<std::string>{"LIST.LST", "NEW.TXT"}));
    EXPECT_EQ(bbs_test::ModifiedAt(scratch / "NEW.TXT"), kNow);
}

// A directory NAME and a file name, the same but for case: the exact spelling wins for every
// service, so the directory is what the name means. A find with attribute 0 reports nothing,
// the session logs nothing about it and logs nobody off, and the file stays as it was; vok
// fails on the name however often it is given, and leaves the file's stamp alone.
TEST(NameTwiceInDifferentCase, IsTheExactSpellingForFindAndDeleteAlike) {
    struct Case {
        const char* what;
        const char* tmpSeconds;  // the file's age: fresh (60) or outdated (3 hours)
        bool asStatic;           // the name is the static semaphore, not the tmp one
    };
    const Case cases[] = {
        {"a fresh tmp semaphore", "60", false},
        {"an outdated tmp semaphore", "10800", false},
        {"a fresh static semaphore", "60", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_test::ScratchDir scratch;
        const fs::path hostPath = scratch / "hp";
        const std::string name = c.asStatic ? "EVER.NOW" : "NODRIX.NOW";
        fs::create_directories(hostPath / name);
        const fs::path file = hostPath / Lower(name);
        bbs_test::WriteFile(file);
        const std::time_t stamp = kNow - std::stol(c.tmpSeconds);
        bbs_test::StampFile(file, stamp);
        bbs_test::WriteFile(scratch / "bbs.ini", c.asStatic ? "[NODRIX]\nNodrixEVERSema = EVER.NOW\n"
                                                            : "[NODRIX]\n");
        bbs_test::HostOptions options;
        options.hostProgram = BBSHOST_PROGRAM;
        options.module = NODRIX_MODULE;
        options.hostPath = hostPath.string() + "/";
        options.configFile = scratch / "bbs.ini";
        options.logFile = scratch / "host.log";
        options.clock = kClock;
        options.runs = 2;
        const auto host = bbs_test::RunHost(options);
        ASSERT_EQ(host.exitCode, 0) << host.err;
        EXPECT_EQ(bbs_test::LogLinesOf(options.logFile), Lines{"NODRIX 1.00.s resident."});
        EXPECT_EQ(bbs_test::SummaryValue(host.out, "logged off"), "no");
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(bbs_test::ModifiedAt(file), stamp);

        // vok: find, get attributes and open, twice in one run (the second time through the
        // directory part it has resolved already).
        bbs_test::WriteFile(hostPath / "LIST.LST", name + "\r\n" + name + "\r\n");
        const auto vok = RunVok(hostPath, {"@LIST.LST", "0"});
        ASSERT_EQ(vok.exitCode, 0) << vok.out;
        EXPECT_EQ(ResultLines(vok.out), (Lines{FailedLine(name), FailedLine(name)}));
        EXPECT_EQ(bbs_test::ModifiedAt(file), stamp);
        EXPECT_TRUE(fs::is_directory(hostPath / name));
    }
}

// Links in a directory of names without a drive, in a drive's mapped directory and in a host
// path: one whose target lies inside is followed, whether the target is written relative or
// absolute, and the file it leads to is stamped; one that leads out is skipped by the pattern
// and refused by name, and the file outside keeps its stamp.
TEST(LinkThatStaysInside, IsFollowedWhetherAbsoluteOrRelative) {
    bbs_test::ScratchDir scratch;
    const fs::path area = scratch / "area";
    const fs::path outside = scratch / "outside";
    fs::create_directories(area / "SUB");
    fs::create_directory(outside);
    const fs::path real = fs::canonical(area);
    for (const fs::path& file : {area / "T.TXT", area / "SUB" / "S.TXT", outside / "O.TXT"}) {
        bbs_test::WriteFile(file, "content");
        bbs_test::StampFile(file, kLongAgo);
    }
    fs::create_symlink(real / "T.TXT", area / "ABS.TXT");
    fs::create_symlink(real / "SUB" / ".." / "T.TXT", area / "BACK.TXT");
    fs::create_symlink("T.TXT", area / "REL.TXT");
    fs::create_symlink(real / "SUB", area / "ABSDIR");
    fs::create_symlink(real / "T.TXT", area / "SUB" / "UP.TXT");
    fs::create_symlink(fs::canonical(outside) / "O.TXT", area / "OUT.TXT");
    fs::create_symlink("../outside/O.TXT", area / "RELOUT.TXT");
    fs::create_symlink(real / "NONE.TXT", area / "GONE.TXT");

    struct Case {
        const char* name;
        Lines drives;  // DOS_DRIVES, when the name has a drive
        Lines expected;
        std::vector<fs::path> stamped;  // the files whose stamp the run sets
    };
    const std::string drive = "DOS_DRIVES=C=" + area.string();
    const Case cases[] = {
        {"ABS.TXT", {}, {OkLine("ABS.TXT")}, {area / "T.TXT"}},
        {"BACK.TXT", {}, {OkLine("BACK.TXT")}, {area / "T.TXT"}},
        {"REL.TXT", {}, {OkLine("REL.TXT")}, {area / "T.TXT"}},
        {"C:\\ABS.TXT", {drive}, {OkLine("C:\\ABS.TXT")}, {area / "T.TXT"}},
        {"C:\\ABSDIR\\S.TXT", {drive}, {OkLine("C:\\ABSDIR\\S.TXT")}, {area / "SUB" / "S.TXT"}},
        {"C:\\SUB\\UP.TXT", {drive}, {OkLine("C:\\SUB\\UP.TXT")}, {area / "T.TXT"}},
        {"C:\\ABSDIR\\*.TXT", {drive}, {OkLine("C:\\ABSDIR\\S.TXT"), OkLine("C:\\ABSDIR\\UP.TXT")},
         {area / "SUB" / "S.TXT", area / "T.TXT"}},
        {"OUT.TXT", {}, {FailedLine("OUT.TXT")}, {}},
        {"RELOUT.TXT", {}, {FailedLine("RELOUT.TXT")}, {}},
        {"C:\\OUT.TXT", {drive}, {FailedLine("C:\\OUT.TXT")}, {}},
        {"GONE.TXT", {}, {FailedLine("GONE.TXT")}, {}},
        {"*.TXT", {}, {OkLine("ABS.TXT"), OkLine("BACK.TXT"), OkLine("REL.TXT"), OkLine("T.TXT")},
         {area / "T.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& file : {area / "T.TXT", area / "SUB" / "S.TXT", outside / "O.TXT"}) {
            bbs_test::StampFile(file, kLongAgo);
        }
        const auto vok = RunVok(area, {c.name, "0"}, c.drives);
        ASSERT_EQ(vok.exitCode, 0) << vok.out << vok.err;
        EXPECT_EQ(ResultLines(vok.out), c.expected);
        for (const fs::path& file : {area / "T.TXT", area / "SUB" / "S.TXT", outside / "O.TXT"}) {
            const bool stamped =
                std::find(c.stamped.begin(), c.stamped.end(), file) != c.stamped.end();
            EXPECT_EQ(bbs_test::ModifiedAt(file), stamped ? kNow : kLongAgo) << file;
            EXPECT_EQ(bbs_test::ReadWholeFile(file), "content") << file;
        }
        EXPECT_TRUE(fs::is_symlink(area / "ABS.TXT"));
        EXPECT_TRUE(fs::is_symlink(area / "OUT.TXT"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(area / "NONE.TXT")));
    }

    // The host path: a semaphore that is an absolute link to a file inside logs the caller off
    // (and the link is deleted, the file it led to stays); one that leads out is not there.
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "semaphore inside" : "semaphore outside");
        const fs::path hostPath = scratch / (inside ? "hp-in" : "hp-out");
        fs::create_directory(hostPath);
        const fs::path target = inside ? hostPath / "REAL.SEM" : outside / "SEMA";
        bbs_test::WriteFile(target);
        bbs_test::StampFile(target, kNow - 60);
        fs::create_symlink(fs::canonical(target), hostPath / "NODRIX.NOW");
        bbs_test::HostOptions options;
        options.hostProgram = BBSHOST_PROGRAM;
        options.module = NODRIX_MODULE;
        options.hostPath = hostPath.string() + "/";
        options.logFile = scratch / (inside ? "in.log" : "out.log");
        options.clock = kClock;
        const auto host = bbs_test::RunHost(options);
        ASSERT_EQ(host.exitCode, 0) << host.err;
        EXPECT_EQ(bbs_test::SummaryValue(host.out, "logged off"), inside ? "yes" : "no");
        EXPECT_EQ(fs::exists(fs::symlink_status(hostPath / "NODRIX.NOW")), !inside);
        EXPECT_TRUE(fs::is_regular_file(target));
    }
}

// --config /dev/null is the usual way to say "no configuration": the null device, character
// device 1:3 by whatever name, is an empty configuration and is not read. Every other device,
// a FIFO and a socket are refused with 4, unread.
TEST(NullConfiguration, IsAcceptedByItsDeviceNumberAndNothingElse) {
    bbs_test::ScratchDir scratch;
    fs::create_directory(scratch / "hp");
    const std::string fifo = scratch.File("config.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = scratch.File("config.sock");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The null device under another name, where this test may make device nodes (as root).
    const std::string otherNull = scratch.File("empty.ini");
    bool haveOtherNull = ::mknod(otherNull.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (haveOtherNull) {  // a file system mounted nodev keeps it from being opened
        const int fd = ::open(otherNull.c_str(), O_RDONLY);
        haveOtherNull = fd >= 0;
        if (fd >= 0) ::close(fd);
    }

    struct Case {
        std::string config;
        int exitCode;
    };
    std::vector<Case> cases = {
        {"/dev/null", 0}, {"/dev/zero", 4}, {"/dev/full", 4}, {"/dev/urandom", 4},
        {fifo, 4},        {socketPath, 4},
    };
    if (haveOtherNull) cases.push_back({otherNull, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        bbs_test::HostOptions options;
        options.hostProgram = BBSHOST_PROGRAM;
        options.module = NODRIX_MODULE;
        options.hostPath = scratch.File("hp") + "/";
        options.configFile = c.config;
        options.logFile = scratch / "host.log";
        fs::remove(options.logFile);
        const auto host = bbs_test::RunHost(options);
        EXPECT_EQ(host.exitCode, c.exitCode) << host.err;
        if (c.exitCode == 0) {
            // The defaults of no configuration: resident, no verbose lines.
            EXPECT_EQ(bbs_test::LogLinesOf(options.logFile), Lines{"NODRIX 1.00.s resident."});
            EXPECT_EQ(host.err, "");
        } else {
            EXPECT_NE(host.err.find("configuration file " + c.config + ":"), std::string::npos)
                << host.err;
        }
    }
    ::close(listener);
}

// The demonstration pins the DOS clock, so it ends at the same run whatever second it is
// started at: the 61st, at the minute the semaphore was stamped for. It says so in its own
// words, and explains the countdown line and the keyboard line where each first appears.
TEST(Demonstration, EndsAtTheSixtyFirstRunAtAnEvenAndAnOddSecond) {
    const char* const clocks[] = {"2026-12-22 10:00:00", "2026-12-22 10:00:01",
                                  "2026-12-31T23:59:59"};
    for (const char* clock : clocks) {
        SCOPED_TRACE(clock);
        const auto run = bbs_test::RunProgram(
            {"bash", DEMO_SCRIPT, VOK_PROGRAM, BBSHOST_PROGRAM, NODRIX_MODULE},
            fs::current_path(), {"TZ=UTC", std::string("DOS_CLOCK=") + clock},
            std::chrono::seconds(60));
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::string& text = run.out;
        EXPECT_EQ(bbs_test::SummaryValue(text, "runs"), "61") << text;
        EXPECT_EQ(bbs_test::SummaryValue(text, "logged off"), "yes");
        EXPECT_NE(text.find("the DOS clock is pinned: a minute passes at once"), std::string::npos)
            << text;
        // Each explanation stands right below the first line of its kind.
        const auto countdown = text.find("DUZI-3-activation in 60 seconds\n");
        ASSERT_NE(countdown, std::string::npos) << text;
        EXPECT_EQ(text.find("DUZI-3-activation"), text.find("DUZI-3-activation in 60 seconds"));
        const auto countdownNote = text.find('\n', countdown) + 1;
        EXPECT_EQ(text.compare(countdownNote, 20, "   ^ the countdown: "), 0) << text;
        const auto keyboard = text.find("\nlocal keyboard: 1: 0x1C0D\n");
        ASSERT_NE(keyboard, std::string::npos) << text;
        const auto keyboardNote = text.find('\n', keyboard + 1) + 1;
        EXPECT_EQ(text.compare(keyboardNote, 24, "   ^ the keyboard line: "), 0) << text;
        // Sixty runs count down, two at each even count.
        std::size_t countdownLines = 0;
        for (auto at = text.find("DUZI-3-activation in "); at != std::string::npos;
             at = text.find("DUZI-3-activation in ", at + 1)) {
            ++countdownLines;
        }
        EXPECT_EQ(countdownLines, 60u);
    }
}

// COLUMNS and LINES are taken each on its own, the other side from the terminal or its
// default: COLUMNS alone sets the width of a screen written to a file; on a terminal that
// tells no size, LINES alone sets the height (the window scrolls within rows 5 to LINES - 2)
// and COLUMNS alone the width.
TEST(ScreenSizeFromTheEnvironment, TakesColumnsAndLinesEachOnItsOwn) {
    bbs_test::ScratchDir scratch;
    bbs_test::WriteFile(scratch / "LIST.LST", "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\n");
    const Lines banner80 = {"VOK <filename || filespec || @filename> <+/-minutes>      <FREEWARE>",
                            "Touches files with DOS date-and-time stamps, shifted by minutes.",
                            std::string(78, '-')};
    const Lines banner50 = {"VOK <filename || filespec || @filename> <+/-minute",
                            "s>      <FREEWARE>",
                            "Touches files with DOS date-and-time stamps, shift",
                            "ed by minutes.",
                            std::string(50, '-'),
                            std::string(28, '-')};
    const Lines names = {OkLine("A"), OkLine("B"), OkLine("C"),
                         OkLine("D"), OkLine("E"), OkLine("F")};
    auto join = [](const Lines& a, const Lines& b) {
        Lines all = a;
        all.insert(all.end(), b.begin(), b.end());
        return all;
    };

    // Into a file: no terminal, so the variables alone tell the size.
    struct FileCase {
        Lines environment;
        Lines expected;
    };
    const FileCase fileCases[] = {
        {{"COLUMNS=50"}, join(banner50, names)},
        {{"COLUMNS=50", "LINES=25"}, join(banner50, names)},
        {{"LINES=25"}, join(banner80, names)},
        {{}, join(banner80, names)},
    };
    for (const FileCase& c : fileCases) {
        SCOPED_TRACE(c.environment.empty() ? "neither" : c.environment.front());
        const auto vok = RunVok(scratch.path(), {"@LIST.LST", "0"}, c.environment);
        ASSERT_EQ(vok.exitCode, 0) << vok.out;
        Lines lines;
        std::istringstream in(vok.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines, c.expected);
    }

    // On a terminal (tmux) that tells no size: stty sets its rows and columns to 0.
    if (!bbs_test::HaveProgram("tmux")) GTEST_SKIP() << "tmux is not installed";
    struct TerminalCase {
        const char* environment;
        Lines rows;  // the pane's first rows after the run
    };
    const TerminalCase terminalCases[] = {
        // 80 x 10: the window is rows 5 to 8; the last line end scrolled it once more, so the
        // last three names show there and the shell goes on in its last row.
        {"LINES=10", {banner80[0], banner80[1], banner80[2], "", OkLine("D"), OkLine("E"),
                      OkLine("F"), "rc=0"}},
        // 50 x 25: the banner wraps, the window starts one blank row below the rule.
        {"COLUMNS=50", join(join(banner50, {""}), names)},
    };
    int terminal = 0;
    for (const TerminalCase& c : terminalCases) {
        SCOPED_TRACE(c.environment);
        const std::string tmux = "tmux -L agreement-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(++terminal) + " -f /dev/null ";
        bbs_test::ShellOutput(tmux + "new-session -d -x 80 -y 30 -s vok 'env PS1=\"$ \" sh'");
        const std::string command = "stty rows 0 cols 0; cd " + scratch.path().string() +
                                    " && env -u COLUMNS -u LINES TZ=UTC DOS_CLOCK=\"" + kClock +
                                    "\" " + c.environment + " " + VOK_PROGRAM +
                                    " @LIST.LST 0; echo rc=$?";
        bbs_test::ShellOutput(tmux + "send-keys -t vok -l '" + command + "'");
        bbs_test::ShellOutput(tmux + "send-keys -t vok Enter");
        std::string pane;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pane = bbs_test::ShellOutput(tmux + "capture-pane -p -t vok");
            if (std::regex_search(pane, std::regex("(^|\n)rc=[0-9]+\n"))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        bbs_test::ShellOutput(tmux + "kill-server 2>/dev/null");
        Lines rows;
        std::istringstream in(pane);
        for (std::string line; std::getline(in, line) && rows.size() < c.rows.size();) {
            line.erase(line.find_last_not_of(' ') + 1);
            rows.push_back(line);
        }
        EXPECT_EQ(rows, c.rows) << pane;
    }
}

// Every exit code that a program's manual page lists stands in the install guide's table of
// exit codes, and the table lists no other.
TEST(ExitCodeTable, ListsEveryCodeOfTheManualPages) {
    struct Case {
        const char* program;
        const char* page;
    };
    const Case cases[] = {{"vok", "man/vok.1"}, {"bbshost", "man/bbshost.1"}};
    const std::string guide = bbs_test::ReadWholeFile(fs::path(SOURCE_DIR) / "docs/install.md");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // The page: ".TP" then ".B CODE" in its EXIT STATUS section.
        const std::string page = bbs_test::ReadWholeFile(fs::path(SOURCE_DIR) / c.page);
        const auto section = page.find(".SH EXIT STATUS");
        ASSERT_NE(section, std::string::npos);
        const std::string status = page.substr(section, page.find(".SH ", section + 1) - section);
        std::set<int> fromPage;
        const std::regex item("\\.TP\n\\.B ([0-9]+)\n");
        for (auto it = std::sregex_iterator(status.begin(), status.end(), item);
             it != std::sregex_iterator(); ++it) {
            fromPage.insert(std::stoi((*it)[1]));
        }
        ASSERT_FALSE(fromPage.empty());
        // The guide: "| `program` | CODE |" and the rows after it, "| | CODE |".
        std::set<int> fromGuide;
        std::istringstream rows(guide.substr(guide.find("## Exit codes")));
        bool inProgram = false;
        const std::regex tableRow("^\\|\\s*(`([a-z.]+)`)?[^|]*\\|\\s*([0-9]+)\\s*\\|");
        for (std::string row; std::getline(rows, row) && row.rfind("## Tests", 0) != 0;) {
            std::smatch match;
            if (std::regex_search(row, match, tableRow)) {
                if (match[1].matched) inProgram = match[2] == c.program;
                if (inProgram) fromGuide.insert(std::stoi(match[3]));
            }
        }
        EXPECT_EQ(fromGuide, fromPage);
    }
}

}  // namespace
