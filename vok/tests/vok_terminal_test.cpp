// The built vok program end to end: in a real terminal under tmux, read back with its colours,
// and with its output going to a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/shell_command.h"
#include "tests/support/vok_result_lines.h"
#include "vok_process.h"

namespace {

namespace fs = std::filesystem;

const std::string kEnvironment = "TZ=UTC DOS_CLOCK='2024-06-15 12:00:00' ";

using bbs_test::ShellOutput;

// A colour as tmux reports it: -1 the default, 0-15 the 16 colours.
struct Look {
    int foreground = -1;
    int background = -1;
    bool blink = false;
};

struct Cell {
    char character = ' ';
    Look look;
};

// The pane as capture-pane -p -e gives it: rows of characters, each with the colours that the
// SGR sequences before it set.
std::vector<std::vector<Cell>> ReadPane(const std::string& captured) {
    std::vector<std::vector<Cell>> rows(1);
    Look look;
    for (std::size_t i = 0; i < captured.size(); ++i) {
        char c = captured[i];
        if (c == '\n') {
            rows.emplace_back();
            continue;
        }
        if (c != '\x1b') {
            rows.back().push_back({c, look});
            continue;
        }
        if (i + 1 >= captured.size() || captured[i + 1] != '[') {
            continue;
        }
        std::size_t end = captured.find_first_of("ABCDEFGHJKSTfmhlr", i + 2);
        if (end == std::string::npos) {
            break;
        }
        if (captured[end] == 'm') {
            std::vector<int> values;
            std::stringstream parameters(captured.substr(i + 2, end - i - 2));
            std::string value;
            while (std::getline(parameters, value, ';')) {
                values.push_back(value.empty() ? 0 : std::stoi(value));
            }
            if (values.empty()) {
                values.push_back(0);
            }
            for (std::size_t k = 0; k < values.size(); ++k) {
                int v = values[k];
                if (v == 0) look = Look{};
                else if (v == 5) look.blink = true;
                else if (v == 25) look.blink = false;
                else if (v >= 30 && v <= 37) look.foreground = v - 30;
                else if (v >= 90 && v <= 97) look.foreground = v - 90 + 8;
                else if (v == 39) look.foreground = -1;
                else if (v >= 40 && v <= 47) look.background = v - 40;
                else if (v == 49) look.background = -1;
                else if ((v == 38 || v == 48) && k + 2 < values.size() && values[k + 1] == 5) {
                    (v == 38 ? look.foreground : look.background) = values[k + 2];
                    k += 2;
                }
            }
        }
        i = end;
    }
    return rows;
}

std::string TextOf(const std::vector<Cell>& row) {
    std::string text;
    for (const auto& cell : row) text += cell.character;
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class VokProgram : public ::testing::Test {
protected:
    void SetUp() override {
        socket_ = "vok-e2e-" + std::to_string(getpid());
    }
    void TearDown() override {
        for (int terminal = 1; terminal <= terminals_; ++terminal) {
            ShellOutput("tmux -L " + socket_ + "-" + std::to_string(terminal) + " kill-server 2>/dev/null");
        }
    }

    // Starts a shell in a tmux pane of width x height, types command into it and waits
    // (bounded) for the line that the command's "rc=" echo leaves. Returns the pane with its
    // colours.
    std::string RunInTerminal(const std::string& command, int width = 80, int height = 25) {
        // A server of its own for each terminal: one that was just killed may still be going
        // away under its socket.
        ++terminals_;
        const std::string tmux =
            "tmux -L " + socket_ + "-" + std::to_string(terminals_) + " -f /dev/null ";
        ShellOutput(tmux + "new-session -d -x " + std::to_string(width) + " -y " +
                std::to_string(height) + " -s vok 'env PS1=\"$ \" sh'");
        ShellOutput(tmux + "send-keys -t vok -l " + Quoted(command + "; echo \"rc=$?\""));
        ShellOutput(tmux + "send-keys -t vok Enter");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            std::string plain = ShellOutput(tmux + "capture-pane -p -t vok");
            // The typed command holds "rc=$?"; only the echo's output has digits after it.
            if (std::regex_search(plain, std::regex("(^|\n)rc=[0-9]+\n"))) {
                return ShellOutput(tmux + "capture-pane -p -e -t vok");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "no rc= line within 20 s:\n" << ShellOutput(tmux + "capture-pane -p -t vok");
        return {};
    }

    static std::string Quoted(const std::string& text) {
        std::string quoted = "'";
        for (char c : text) {
            if (c == '\'') quoted += "'\\''";
            else quoted += c;
        }
        return quoted + "'";
    }

    std::string Vok(const std::string& args) const {
        return "cd " + directory_ + " && " + kEnvironment + VOK_BINARY + " " + args;
    }

    bbs_test::ScratchDir scratch_;
    std::string directory_ = scratch_.path().string();
    std::string socket_;
    int terminals_ = 0;  // tmux servers started, each on socket_ + "-" + its number
};

TEST_F(VokProgram, DrawsBannerAndResultLineInColourOnATerminal) {
    if (!bbs_test::HaveProgram("tmux")) {
        GTEST_SKIP() << "tmux is not installed";
    }
    auto pane = ReadPane(RunInTerminal(Vok("sema.now 5")));
    ASSERT_GE(pane.size(), 7u);
    EXPECT_EQ(TextOf(pane[0]),
              "VOK <filename || filespec || @filename> <+/-minutes>      <FREEWARE>");
    EXPECT_EQ(pane[0][0].look.foreground, 11);       // yellow
    EXPECT_EQ(pane[0][59].look.foreground, 1);       // FREEWARE red...
    EXPECT_TRUE(pane[0][59].look.blink);             // ...and blinking
    EXPECT_FALSE(pane[0][67].look.blink);
    EXPECT_EQ(pane[0][67].look.foreground, 11);      // ">"
    EXPECT_EQ(pane[1][0].look.foreground, 15);       // credits in white
    EXPECT_EQ(TextOf(pane[2]), std::string(78, '-'));
    EXPECT_EQ(pane[2][0].look.foreground, 9);        // light red rule
    EXPECT_EQ(TextOf(pane[3]), "");
    EXPECT_EQ(TextOf(pane[4]), bbs_test::VokResultLine(bbs_test::kVokOk, "SEMA.NOW"));
    EXPECT_EQ(pane[4][1].look.foreground, 10);       // light green
    EXPECT_EQ(pane[4][19].look.foreground, 15);      // the name in white
    // The shell goes on below the last line written.
    EXPECT_EQ(TextOf(pane[5]), "rc=0");
    EXPECT_TRUE(fs::exists(directory_ + "/SEMA.NOW"));
    EXPECT_EQ(fs::file_size(directory_ + "/SEMA.NOW"), 0u);
}

TEST_F(VokProgram, ShowsTheListfileErrorAndEndsWith100OnATerminal) {
    if (!bbs_test::HaveProgram("tmux")) {
        GTEST_SKIP() << "tmux is not installed";
    }
    auto pane = ReadPane(RunInTerminal(Vok("@none.lst 0")));
    ASSERT_GE(pane.size(), 17u);
    EXPECT_EQ(TextOf(pane[13]), " * problems reading file NONE.LST !! *");
    EXPECT_EQ(pane[13][1].look.foreground, 11);  // yellow...
    EXPECT_EQ(pane[13][1].look.background, 1);   // ...on red
    EXPECT_EQ(TextOf(pane[15]), std::string(78, '-'));
    EXPECT_EQ(TextOf(pane[16]), "rc=100");
}

// A terminal of 7 rows: the window is row 5 alone, and the line feed that ends each result
// line (or help line) scrolls it, so the console holds a blank row 5 at the end. The terminal
// shows the same: the banner stays on rows 1 to 3, and no earlier name is left on row 5.
TEST_F(VokProgram, ShowsWhatTheConsoleHoldsOnASevenRowTerminal) {
    if (!bbs_test::HaveProgram("tmux")) {
        GTEST_SKIP() << "tmux is not installed";
    }
    std::ofstream(directory_ + "/LIST.TXT") << "A-LONGER-NAME.TXT\nB.TXT\n";
    struct Case {
        const char* args;
        const char* rc;
    };
    for (const Case c : {Case{"@list.txt 0", "rc=0"}, Case{"only-one-argument", "rc=255"}}) {
        SCOPED_TRACE(c.args);
        auto pane = ReadPane(RunInTerminal(Vok(c.args), 80, 7));
        ASSERT_GE(pane.size(), 5u);
        EXPECT_EQ(TextOf(pane[0]),
                  "VOK <filename || filespec || @filename> <+/-minutes>      <FREEWARE>");
        EXPECT_EQ(TextOf(pane[1]), "Touches files with DOS date-and-time stamps, shifted by minutes.");
        EXPECT_EQ(TextOf(pane[2]), std::string(78, '-'));
        // The shell goes on below the banner: row 5 held nothing when vok ended.
        EXPECT_EQ(TextOf(pane[3]), c.rc);
        // Row 5 then holds the shell's prompt, once the shell has drawn it.
        const std::string row5 = TextOf(pane[4]);
        EXPECT_TRUE(row5.empty() || row5 == "$") << row5;
    }
    EXPECT_TRUE(fs::exists(directory_ + "/B.TXT"));
}

// On 60 columns the banner wraps, and the window starts one blank row below the rule: each
// result line starts in column 1 of a row of its own, in a terminal and in piped output.
TEST_F(VokProgram, ShowsEachResultOnARowOfItsOwnOnSixtyColumns) {
    std::ofstream(directory_ + "/LIST.TXT") << "ONE.TXT\nNODIR\\TWO.TXT\n";
    const std::vector<std::string> expected = {
        "VOK <filename || filespec || @filename> <+/-minutes>      <F",
        "REEWARE>",
        "Touches files with DOS date-and-time stamps, shifted by minu",
        "tes.",
        std::string(60, '-'),
        std::string(18, '-'),
        "",
        bbs_test::VokResultLine(bbs_test::kVokOk, "ONE.TXT"),
        bbs_test::VokResultLine(bbs_test::kVokFailed, "NODIR\\TWO.TXT"),
    };
    std::vector<std::string> expectedPiped = expected;
    expectedPiped.erase(expectedPiped.begin() + 6);  // a blank row no line reached is not written
    std::string joined;
    for (const auto& line : expectedPiped) joined += line + "\n";
    EXPECT_EQ(ShellOutput("cd " + directory_ + " && COLUMNS=60 LINES=25 " + kEnvironment + VOK_BINARY +
                      " @list.txt 0 | cat"),
              joined);

    if (!bbs_test::HaveProgram("tmux")) {
        GTEST_SKIP() << "tmux is not installed";
    }
    auto pane = ReadPane(RunInTerminal(Vok("@list.txt 0"), 60, 25));
    ASSERT_GE(pane.size(), expected.size() + 1);
    for (std::size_t row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(TextOf(pane[row]), expected[row]) << "row " << row + 1;
    }
    EXPECT_EQ(pane[7][1].look.foreground, 10);   // OK in light green
    EXPECT_EQ(pane[8][1].look.foreground, 9);    // failed in light red
    EXPECT_EQ(pane[8][19].look.foreground, 15);  // the name in white
    EXPECT_EQ(TextOf(pane[9]), "rc=0");
}

// A screen size from the environment is taken as at most 255 x 255: a huge one costs neither
// memory nor time, and the layout is that of any wide screen.
TEST_F(VokProgram, BoundsTheScreenSizeFromTheEnvironment) {
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;  // the sanitizer reserves more address space than any limit
#else
    const std::string limit = "prlimit --as=536870912 ";
#endif
    const std::string out = ShellOutput("cd " + directory_ + " && COLUMNS=100000 LINES=100000 " +
                                    kEnvironment + limit + VOK_BINARY + " new.txt 0; echo \"rc=$?\"");
    EXPECT_EQ(out,
              "VOK <filename || filespec || @filename> <+/-minutes>      <FREEWARE>\n"
              "Touches files with DOS date-and-time stamps, shifted by minutes.\n" +
                  std::string(78, '-') + "\n" +
                  bbs_test::VokResultLine(bbs_test::kVokOk, "NEW.TXT") + "\n"
                  "rc=0\n");
}

TEST_F(VokProgram, WritesPlainTextWhenOutputIsAFile) {
    std::ofstream(directory_ + "/OLD.TXT") << "content";
    const std::string out = directory_ + "/out.log";
    std::string rc = ShellOutput(Vok("old.txt -5 > " + out + "; echo $?"));
    EXPECT_EQ(rc, "0\n");
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    EXPECT_EQ(log,
              "VOK <filename || filespec || @filename> <+/-minutes>      <FREEWARE>\n"
              "Touches files with DOS date-and-time stamps, shifted by minutes.\n" +
                  std::string(78, '-') + "\n" +
                  bbs_test::VokResultLine(bbs_test::kVokOk, "OLD.TXT") + "\n");
    // 12:00:00 minus five minutes, read back by the host.
    EXPECT_NE(ShellOutput("TZ=UTC date -r " + directory_ + "/OLD.TXT '+%F %T'").find("2024-06-15 11:55:00"),
              std::string::npos);
    std::ifstream old(directory_ + "/OLD.TXT");
    std::string content;
    old >> content;
    EXPECT_EQ(content, "content");
}

TEST_F(VokProgram, StampsEveryFileWhenNoOneReadsItsOutput) {
    // More result lines than one output block, into a pipe whose reader has already gone (as
    // when vok's output goes to a pager or head that quits early).
    for (int i = 0; i < 400; ++i) {
        const std::string name = directory_ + "/F" + std::to_string(i) + ".TXT";
        std::ofstream(name) << "x";
        fs::last_write_time(name, fs::file_time_type{});
    }
    VokProcessOptions options;
    options.output = VokOutput::kPipeWithoutReader;
    const VokProcessRun run = RunVokProcess(directory_, {"*.TXT", "5"}, options);
    // The run reached its end, but its output was lost: exit code 97 (-1: ended by a signal).
    EXPECT_EQ(run.exitCode, 97) << run.err;
    int unstamped = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string name = directory_ + "/F" + std::to_string(i) + ".TXT";
        if (fs::last_write_time(name) == fs::file_time_type{}) ++unstamped;
    }
    EXPECT_EQ(unstamped, 0);
}

TEST_F(VokProgram, ReportsAnUnreadableMachineSettingOnStandardError) {
    std::string output = ShellOutput("cd " + directory_ + " && DOS_CLOCK=never " + VOK_BINARY +
                                 " X.TXT 0 2>&1 >/dev/null; echo \"rc=$?\"");
    EXPECT_NE(output.find("rc=98"), std::string::npos) << output;
    EXPECT_NE(output.find("vok: "), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(directory_ + "/X.TXT"));
}

}  // namespace
