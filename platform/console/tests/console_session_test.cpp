/*
 * Checks how a session picks its screen size and renderer, and what it writes from its
 * installation to its end. The two choosing functions get the terminal and environment values as
 * arguments, so tables of cases cover them without a real terminal. The other tests collect the
 * session's bytes in a string through its sink and mostly drive it through the free console
 * functions, which act on the console the session installed.
 */
#include "platform/console/console_session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/dos_services.h"

namespace console {
namespace {

TEST(ConsoleSession, EachSideComesFromTheTerminalThenTheEnvironmentThenThePc) {
    struct Case {
        std::optional<ScreenSize> terminal;
        const char* columns;
        const char* lines;
        ScreenSize expected;
    };
    // A side the terminal gives as 0 counts as not reported and falls through on its own: {0, 50}
    // with columns "100" gives 100 x 50. Text that is not plain digits above zero, such as "100x",
    // "+40" or "-5", falls through to 80 or 25, while a number too large is cut to 255, even one
    // of twenty digits that fits no 64-bit integer.
    const Case cases[] = {
        {ScreenSize{132, 50}, "100", "40", {132, 50}}, {ScreenSize{0, 0}, "100", "40", {100, 40}},
        {std::nullopt, "100", "40", {100, 40}},        {std::nullopt, "100", nullptr, {100, 25}},
        {std::nullopt, nullptr, "40", {80, 40}},       {std::nullopt, "100x", "40", {80, 40}},
        {std::nullopt, "0", "40", {80, 40}},           {std::nullopt, "-5", nullptr, {80, 25}},
        {std::nullopt, nullptr, nullptr, {80, 25}},
        // A terminal that reports one side only: the other from the environment or the PC.
        {ScreenSize{132, 0}, nullptr, "40", {132, 40}}, {ScreenSize{0, 50}, "100", nullptr, {100, 50}},
        {ScreenSize{0, 50}, nullptr, nullptr, {80, 50}},
        // Each side at most 255, from the terminal and from the environment alike.
        {ScreenSize{300, 1000}, nullptr, nullptr, {255, 255}},
        {ScreenSize{255, 256}, nullptr, nullptr, {255, 255}},
        {std::nullopt, "100000", "100000", {255, 255}},
        {std::nullopt, "99999999999999999999", "30", {255, 30}},
        {std::nullopt, "255", "256", {255, 255}},
        {std::nullopt, "", "40", {80, 40}},            {std::nullopt, "+40", "40", {80, 40}},
    };
    for (const Case& c : cases) {
        const ScreenSize size = ChooseScreenSize(c.terminal, c.columns, c.lines);
        EXPECT_EQ(size, c.expected)
            << (c.columns ? c.columns : "-") << ' ' << (c.lines ? c.lines : "-");
    }
}

TEST(ConsoleSession, RendererFollowsTheOutputTermAndNoColor) {
    struct Case {
        bool isTerminal;
        const char* term;
        const char* noColor;
        RendererKind renderer;
        bool colour;
    };
    // An empty NO_COLOR counts as unset, so colour stays on. The plain-text rows expect colour
    // true because NO_COLOR is null in them: the renderer's kind does not change the flag.
    const Case cases[] = {
        {true, "xterm-256color", nullptr, RendererKind::kTerminal, true},
        {true, "screen", "", RendererKind::kTerminal, true},
        {true, "xterm", "1", RendererKind::kTerminal, false},
        {true, "dumb", nullptr, RendererKind::kPlainText, true},
        {true, nullptr, nullptr, RendererKind::kPlainText, true},
        {true, "", nullptr, RendererKind::kPlainText, true},
        {false, "xterm", nullptr, RendererKind::kPlainText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.isTerminal << ' ' << (c.term ? c.term : "-") << ' '
                                          << (c.noColor ? c.noColor : "-"));
        const SessionSettings settings =
            ChooseSessionSettings(c.isTerminal, c.term, c.noColor, {80, 25});
        EXPECT_EQ(settings.renderer, c.renderer);
        EXPECT_EQ(settings.colour, c.colour);
        EXPECT_EQ(settings.size, (ScreenSize{80, 25}));
    }
}

TEST(ConsoleSession, InstallsItselfAndDrawsThroughTheChosenRenderer) {
    for (const RendererKind kind : {RendererKind::kTerminal, RendererKind::kPlainText}) {
        std::string output;
        {
            // The inner block destroys the session before the checks below, since its end is what
            // uninstalls the console and completes the output; output is declared outside because
            // the sink still writes to it then.
            ConsoleSession session({kind, true, {40, 10}},
                                   [&](std::string_view bytes) { output += bytes; });
            ASSERT_EQ(CurrentConsole(), &session.Console());
            EXPECT_EQ(session.Console().NormalAttribute(), kTerminalNormalAttribute);
            EXPECT_EQ(WindowBottom(), 10);
            SetAttribute(12);
            Write("hello");
        }
        EXPECT_EQ(CurrentConsole(), nullptr);
        if (kind == RendererKind::kTerminal) {
            EXPECT_NE(output.find("\x1b[0;91mhello"), std::string::npos);
            // The text stands on row 1, so the last four bytes put the cursor on row 2.
            EXPECT_EQ(output.substr(output.size() - 4), "\x1b[2H");  // below the text
        } else {
            EXPECT_EQ(output, "hello\n");
        }
    }
}

TEST(ConsoleSession, OutputLostFromTheStartIsReportedAsAClosedDescriptor) {
    std::string output;
    ConsoleSession session({RendererKind::kPlainText, false, {80, 25}},
                           [&](std::string_view bytes) { output += bytes; });
    Write("drawn\r\n");
    session.Finish();
    EXPECT_TRUE(session.Delivery());
    // The sink took every byte, so Delivery succeeds up to here; the note alone must turn it into
    // a failure.
    session.NoteOutputLost();
    const auto delivered = session.Delivery();
    ASSERT_FALSE(delivered);
    EXPECT_EQ(delivered.Error().error, EBADF);
    EXPECT_EQ(output, "drawn\n") << "a session that is told so draws as before";
}

TEST(ConsoleSession, EndProgramLeavesTheTerminalUsableBeforeTheProgramEnds) {
    std::string output;
    ConsoleSession session({RendererKind::kTerminal, true, {80, 25}},
                           [&](std::string_view bytes) { output += bytes; });
    std::string outputWhenEnded;
    const int code = dos::RunProgram([&]() -> int {
        ClearWindow();
        SetWindow(1, 5, 80, 23);
        SetAttribute(10);
        for (int i = 0; i < 30; ++i) Write("line\r\n");
        EndProgram(100);
    });
    // Copied while the session still lives, so the resets found below come from EndProgram and not
    // from the session's destructor.
    outputWhenEnded = output;
    EXPECT_EQ(code, 100);
    const std::size_t reset = outputWhenEnded.rfind("\x1b[r");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_NE(outputWhenEnded.find("\x1b[0m", reset), std::string::npos);
    EXPECT_EQ(outputWhenEnded.substr(outputWhenEnded.size() - 5), "\x1b[23H");
}

}  // namespace
}  // namespace console
