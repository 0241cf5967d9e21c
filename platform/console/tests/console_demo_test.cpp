// Runs console_demo in a real terminal (a tmux pane of 80 x 25) and reads the pane back with
// its colours.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "terminal_screen.h"
#include "tests/support/shell_command.h"

namespace console {
namespace {

using testing::TerminalLook;
using testing::TerminalScreen;

// One tmux server of its own, with one 80 x 25 pane running a command; killed at the end.
class TmuxPane {
public:
    explicit TmuxPane(const std::string& command) {
        static int serial = 0;
        socket_ = "console-tests-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        Tmux("-f /dev/null new-session -d -x 80 -y 25 -s demo " + Quoted(command));
    }
    ~TmuxPane() { Tmux("kill-server"); }

    // The pane with its colours, once it shows text; empty when it never does within 10 s.
    std::string CaptureWhenShown(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::string pane = Tmux("capture-pane -p -e -t demo");
            if (pane.find(text) != std::string::npos) return pane;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

private:
    static std::string Quoted(const std::string& text) {
        std::string quoted = "'";
        for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    std::string Tmux(const std::string& arguments) {
        return bbs_test::ShellOutput("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
    }
    std::string socket_;
};

// The captured pane fed into a terminal of the same size: one line per row. tmux carries the
// colours over from one line to the next.
TerminalScreen ScreenOf(const std::string& pane) {
    TerminalScreen screen(80, 25);
    std::size_t start = 0;
    for (int row = 1; row <= 25 && start < pane.size(); ++row) {
        std::size_t end = pane.find('\n', start);
        if (end == std::string::npos) end = pane.size();
        screen.Feed("\x1b[" + std::to_string(row) + "H");
        screen.Feed(std::string_view(pane).substr(start, end - start));
        start = end + 1;
    }
    return screen;
}

// console_demo with 30 lines ends with code 7; the shell then prints its mark where the
// cursor was left.
std::string DemoCommand(const std::string& environment) {
    return "env -u NO_COLOR " + environment +
           " " CONSOLE_DEMO_PATH " 30 7; printf '[exit %d]' $?; sleep 600";
}

constexpr TerminalLook kDefault{};
constexpr TerminalLook kBrightGreen{10, -1, false};
constexpr TerminalLook kBrightRed{9, -1, false};
constexpr TerminalLook kWhite{15, -1, false};

TEST(ConsoleDemo, DrawsInColourOnARealTerminalAndLeavesThePromptBelow) {
    if (!bbs_test::HaveProgram("tmux")) GTEST_SKIP() << "tmux is not installed";
    TmuxPane pane(DemoCommand("TERM=screen"));
    const std::string captured = pane.CaptureWhenShown("[exit ");
    ASSERT_FALSE(captured.empty()) << "the demo never finished";
    const TerminalScreen screen = ScreenOf(captured);

    EXPECT_EQ(screen.RowText(1), "CONSOLE DEMO <BLINK>");
    EXPECT_EQ(screen.At(1, 1).look, (TerminalLook{11, -1, false}));
    EXPECT_EQ(screen.At(1, 15).look, (TerminalLook{1, -1, true}));
    EXPECT_EQ(screen.At(1, 20).look, (TerminalLook{11, -1, false}));
    EXPECT_EQ(screen.RowText(2), "yellow on red");
    EXPECT_EQ(screen.At(2, 1).look, (TerminalLook{11, 1, false}));
    EXPECT_EQ(screen.RowText(3), std::string(78, '-'));
    EXPECT_EQ(screen.At(3, 78).look, kBrightRed);
    EXPECT_EQ(screen.RowText(4), "");

    // The window, rows 5 to 23, scrolled: it holds lines 13 to 30 and a fresh row.
    for (int line = 13; line <= 30; ++line) {
        const int row = line - 8;
        SCOPED_TRACE(row);
        const bool failed = line % 5 == 0;
        std::string expected = failed ? " * failed * " : " OK => ";
        expected.resize(19, ' ');
        expected += "FILE00" + std::to_string(line) + ".TXT";
        EXPECT_EQ(screen.RowText(row), expected);
        EXPECT_EQ(screen.At(row, 2).look, failed ? kBrightRed : kBrightGreen);
        EXPECT_EQ(screen.At(row, 20).look, kWhite);
    }
    EXPECT_EQ(screen.RowText(23), "[exit 7]");
    EXPECT_EQ(screen.At(23, 2).look, kDefault);
    EXPECT_EQ(screen.RowText(24), "");
    EXPECT_EQ(screen.RowText(25), "");
}

TEST(ConsoleDemo, NoColorAndDumbTerminalsKeepTheTextWithoutColours) {
    if (!bbs_test::HaveProgram("tmux")) GTEST_SKIP() << "tmux is not installed";
    // NO_COLOR: the same screen without colours. TERM=dumb: plain lines one after another,
    // so the pane has scrolled and shows the last lines.
    struct Case {
        const char* environment;
        int exitRow;  // where the shell's mark lands
        bool blink;   // the banner's blink survives NO_COLOR; plain text has none
    };
    for (const Case& c : {Case{"TERM=screen NO_COLOR=1", 23, true}, Case{"TERM=dumb", 25, false}}) {
        SCOPED_TRACE(c.environment);
        TmuxPane pane(DemoCommand(c.environment));
        const std::string captured = pane.CaptureWhenShown("[exit 7]");
        ASSERT_FALSE(captured.empty()) << "the demo never finished";
        const TerminalScreen screen = ScreenOf(captured);
        int exitRow = 0;
        for (int row = 1; row <= 25; ++row) {
            if (screen.RowText(row) == "[exit 7]") exitRow = row;
            for (int column = 1; column <= 80; ++column) {
                EXPECT_EQ(screen.At(row, column).look.foreground, -1) << row << ',' << column;
                EXPECT_EQ(screen.At(row, column).look.background, -1) << row << ',' << column;
            }
        }
        ASSERT_EQ(exitRow, c.exitRow);
        EXPECT_EQ(screen.RowText(exitRow - 1), " * failed *        FILE0030.TXT");
        EXPECT_EQ(screen.RowText(exitRow - 2), " OK =>             FILE0029.TXT");
        bool anyBlink = false;
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                anyBlink = anyBlink || screen.At(row, column).look.blink;
            }
        }
        EXPECT_EQ(anyBlink, c.blink);
    }
}

}  // namespace
}  // namespace console
