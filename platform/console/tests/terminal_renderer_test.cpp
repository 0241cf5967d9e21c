#include "platform/console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "platform/console/cp437_glyphs.h"
#include "terminal_screen.h"

namespace console {
namespace {

using testing::LookOf;
using testing::TerminalScreen;

// A model with a terminal renderer that writes into a string, and a terminal fed from it. The
// renderer's clock stands still until a test moves it.
struct Rig {
    Rig(int width, int height, bool colour = true)
        : screen(width, height, 7),
          renderer(
              screen, [this](std::string_view bytes) { Sent(bytes); }, colour,
              [this] { return now; }),
          terminal(width, height) {
        screen.SetObserver(&renderer);
    }
    void Sent(std::string_view bytes) {
        output += bytes;
        ++writes;
        terminal.Feed(bytes);
    }
    // Bytes sent from now on.
    std::string Since(std::size_t mark) const { return output.substr(mark); }

    std::chrono::steady_clock::time_point now{};
    TextConsole screen;
    TerminalRenderer renderer;
    TerminalScreen terminal;
    std::string output;
    int writes = 0;
};

// The terminal shows every cell as the model holds it, in the mapped colours.
void ExpectTerminalMatchesModel(const Rig& rig, bool colour = true) {
    const TextConsole& model = rig.screen;
    ASSERT_TRUE(rig.terminal.Unsupported().empty()) << rig.terminal.Unsupported().front();
    for (int row = 1; row <= model.Height(); ++row) {
        for (int column = 1; column <= model.Width(); ++column) {
            const Cell& cell = model.At(row, column);
            const auto& shown = rig.terminal.At(row, column);
            const auto expected = LookOf(cell.attribute, model.NormalAttribute(), colour);
            ASSERT_EQ(shown.glyph, std::string(1, static_cast<char>(cell.character)))
                << "row " << row << " column " << column;
            if (cell.character == ' ') {
                // A blank shows only its background.
                ASSERT_EQ(shown.look.background, expected.background)
                    << "row " << row << " column " << column;
            } else {
                ASSERT_EQ(shown.look, expected) << "row " << row << " column " << column;
            }
        }
    }
}

// Every SGR sequence in bytes.
std::vector<std::string> SgrSequences(const std::string& bytes) {
    std::vector<std::string> sequences;
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
         at = bytes.find("\x1b[", at + 1)) {
        const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && bytes[end] == 'm') {
            sequences.push_back(bytes.substr(at, end + 1 - at));
        }
    }
    return sequences;
}

// The result line of the touch tool: outcome at column 1, name at column 20.
void ResultLine(TextConsole& screen, const char* outcome, std::uint8_t colour, const char* name) {
    screen.SetAttribute(colour);
    screen.Write(outcome);
    screen.SetAttribute(15);
    screen.MoveCursor(20, screen.CursorRow());
    screen.WriteWith("%s\r\n", name);
}

TEST(TerminalRenderer, MapsEveryPcColourAndBlinkOntoTheTerminal) {
    Rig rig(16, 17);  // a spare row, so the last cell does not scroll the screen
    rig.screen.ClearWindow();
    for (int attribute = 0; attribute < 256; ++attribute) {
        rig.screen.SetAttribute(static_cast<std::uint8_t>(attribute));
        rig.screen.Write("X");
    }
    rig.renderer.Flush();
    ExpectTerminalMatchesModel(rig);
    // Spot checks against the colour names: PC red is ANSI red, PC brown is ANSI yellow.
    EXPECT_EQ(rig.terminal.At(1, 5).look, (testing::TerminalLook{1, -1, false}));
    EXPECT_EQ(rig.terminal.At(1, 15).look, (testing::TerminalLook{11, -1, false}));
    EXPECT_EQ(rig.terminal.At(9, 5).look, (testing::TerminalLook{1, -1, true}));
    EXPECT_EQ(rig.terminal.At(5, 15).look, (testing::TerminalLook{11, 1, false}));
}

TEST(TerminalRenderer, SendsSgrOnlyWhenTheLookChanges) {
    Rig rig(80, 25);
    rig.screen.SetAttribute(10);
    rig.screen.Write("aaa");
    rig.screen.SetAttribute(10);
    rig.screen.Write("bbb");
    rig.screen.SetAttribute(7);
    rig.screen.Write("ccc");
    rig.renderer.Flush();
    EXPECT_EQ(rig.output, "\x1b[H\x1b[0;92maaabbb\x1b[0mccc");
}

TEST(TerminalRenderer, NoColorKeepsTheLayoutAndBlinkButDropsColours) {
    Rig rig(20, 5, false);
    rig.screen.ClearWindow();
    rig.screen.SetAttribute(0x4E);
    rig.screen.Write("warn ");
    rig.screen.SetAttribute(132);
    rig.screen.Write("FREE");
    rig.screen.SetAttribute(10);
    rig.screen.Write("\r\nok");
    rig.renderer.Flush();
    ExpectTerminalMatchesModel(rig, false);
    EXPECT_EQ(rig.terminal.RowText(1), "warn FREE");
    EXPECT_TRUE(rig.terminal.At(1, 6).look.blink);
    for (const std::string& sgr : SgrSequences(rig.output)) {
        EXPECT_TRUE(sgr == "\x1b[0m" || sgr == "\x1b[0;5m") << sgr.substr(1);
    }
}

// The touch tool's window is columns 1-80: the whole width of a PC screen, and on a wider
// terminal a window with blank columns beside it.
TEST(TerminalRenderer, ScrollsTheToolsWindowThroughTheScrollRegionInFewBytes) {
    for (const int width : {80, 132}) {
        SCOPED_TRACE(width);
        Rig rig(width, 25);
        rig.screen.ClearWindow();
        rig.screen.SetAttribute(14);
        rig.screen.Write("banner\r\n");
        rig.screen.RestoreNormalAttribute();
        ASSERT_TRUE(rig.screen.SetWindow(1, 5, 80, 23));
        for (int line = 0; line < 19; ++line) ResultLine(rig.screen, " OK => ", 10, "FILENAME.EXT");
        ASSERT_EQ(rig.screen.RowText(5), " OK =>             FILENAME.EXT");
        rig.renderer.Flush();

        for (int line = 0; line < 50; ++line) {
            const std::size_t mark = rig.output.size();
            const int writesBefore = rig.writes;
            rig.now += kLiveInterval;  // lines a batch apart: each is written at its line end
            ResultLine(rig.screen, line % 2 ? " OK => " : " * failed * ", line % 2 ? 10 : 12,
                       "SEMAPHOR.NOW");
            const std::string sent = rig.Since(mark);
            EXPECT_LE(sent.size(), 64u) << line;
            EXPECT_NE(sent.find("\x1b[S"), std::string::npos) << line;
            EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos) << line;
            EXPECT_EQ(rig.writes - writesBefore, 1) << line;
        }
        ExpectTerminalMatchesModel(rig);
        EXPECT_EQ(rig.terminal.RowText(1), "banner");
        EXPECT_EQ(rig.terminal.CursorRow(), 23);
        EXPECT_EQ(rig.terminal.CursorColumn(), 1);
    }
}

// On a screen of 7 rows the touch tool's window is the single row 5. Terminals ignore a scroll
// region of one row, so the row is scrolled by drawing it again: the banner stays, and no
// earlier name is left on the row.
TEST(TerminalRenderer, ScrollsAOneRowWindowWithoutAScrollRegion) {
    for (const int width : {80, 132}) {
        SCOPED_TRACE(width);
        Rig rig(width, 7);
        rig.screen.ClearWindow();
        rig.screen.SetAttribute(14);
        rig.screen.Write("banner\r\nline 2\r\nrule\r\n");
        ASSERT_TRUE(rig.screen.SetWindow(1, 5, 80, 5));
        rig.screen.SetAttribute(7);
        rig.screen.Write("help text one\r\nhelp text two\r\n\n");
        ResultLine(rig.screen, " OK => ", 10, "A-RATHER-LONG-NAME.EXT");
        ResultLine(rig.screen, " * failed * ", 12, "SHORT");
        rig.screen.SetAttribute(0x1F);  // white on blue: a fill that is not the default
        rig.screen.Write("on blue\r\n");
        rig.screen.SetAttribute(10);
        rig.screen.Write(" OK => ");
        rig.renderer.Flush();
        ExpectTerminalMatchesModel(rig);
        EXPECT_EQ(rig.terminal.RowText(1), "banner");
        EXPECT_EQ(rig.terminal.RowText(3), "rule");
        EXPECT_EQ(rig.output.find("\x1b[5;5r"), std::string::npos);
        EXPECT_EQ(rig.terminal.CursorRow(), 5);
    }
}

// Lines that come quickly share a write; a line end a batch interval after the last write
// writes everything so far, with the terminal's cursor where the model's is; so do Flush and
// Finish. A single result line never waits for the buffer to fill.
TEST(TerminalRenderer, WritesQuickLinesInBatchesThatStayLive) {
    Rig rig(80, 25);
    rig.screen.ClearWindow();
    ASSERT_TRUE(rig.screen.SetWindow(1, 5, 80, 23));
    rig.now += kLiveInterval;
    ResultLine(rig.screen, " OK => ", 10, "FIRST.TXT");
    EXPECT_EQ(rig.writes, 1);  // the first line after a quiet spell goes out at once
    ExpectTerminalMatchesModel(rig);

    for (int line = 0; line < 50; ++line) {
        ResultLine(rig.screen, " OK => ", 10, "QUICK.TXT");
        rig.now += std::chrono::microseconds(50);
    }
    EXPECT_EQ(rig.writes, 1);  // 50 lines in 2.5 ms, still in the buffer
    rig.now += kLiveInterval;
    ResultLine(rig.screen, " * failed * ", 12, "LATE.TXT");
    EXPECT_EQ(rig.writes, 2);  // one write for all 51
    ExpectTerminalMatchesModel(rig);
    EXPECT_EQ(rig.terminal.CursorRow(), rig.screen.Cursor().row);
    EXPECT_EQ(rig.terminal.CursorColumn(), rig.screen.Cursor().column);

    // Far more than a buffer of quick lines: written as the buffer fills, not per line.
    for (int line = 0; line < 2000; ++line) ResultLine(rig.screen, " OK => ", 10, "MANY.TXT");
    EXPECT_GT(rig.writes, 2);
    EXPECT_LT(rig.writes, 2 + 2000 / 50);
    ResultLine(rig.screen, " OK => ", 10, "BEFORE.WAIT");
    const int beforeFlush = rig.writes;
    rig.renderer.Flush();  // what a program does before it waits
    EXPECT_EQ(rig.writes, beforeFlush + 1);
    ExpectTerminalMatchesModel(rig);

    ResultLine(rig.screen, " OK => ", 10, "LAST.TXT");
    rig.renderer.Finish();
    ExpectTerminalMatchesModel(rig);
    EXPECT_EQ(rig.terminal.RowText(22), " OK =>             LAST.TXT");
}

TEST(TerminalRenderer, ScrollsANarrowWindowWithoutTouchingWhatLiesBesideIt) {
    // Beside the window: blank (the row can scroll whole) or text (only the window is redrawn).
    for (const bool besideHasText : {false, true}) {
        SCOPED_TRACE(besideHasText ? "text beside" : "blank beside");
        Rig rig(30, 8);
        rig.screen.ClearWindow();
        if (besideHasText) {
            for (int row = 0; row < 8; ++row) rig.screen.Write(row < 7 ? "|\r\n" : "|");
        }
        ASSERT_TRUE(rig.screen.SetWindow(5, 2, 20, 6));
        for (int line = 0; line < 12; ++line) ResultLine(rig.screen, "ok", 10, "N");
        rig.renderer.Flush();
        ExpectTerminalMatchesModel(rig);
    }
}

// A narrow window beside text is redrawn row by row at each scroll: each row goes out as runs
// of cells in one attribute, with glyphs of one to three bytes, and a redraw is larger than the
// buffer, which is written within a run. After each line the terminal must show every cell as
// the model holds it.
TEST(TerminalRenderer, RedrawsRowsOfMixedGlyphsAndColoursAsTheModelHoldsThem) {
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "no colour");
        Rig rig(132, 40, colour);
        rig.screen.ClearWindow();
        for (int row = 0; row < 40; ++row) rig.screen.Write(row < 39 ? "|\r\n" : "|");
        ASSERT_TRUE(rig.screen.SetWindow(2, 2, 131, 39));
        const std::uint8_t attributes[] = {0x0A, 0x0A, 0x1E, 0x8F, 0x07, 0x4C};
        const std::string pieces[] = {" OK => ", "F\x01\x02.TXT", "\xb0\xb1\xdb", "\x87t\xe9",
                                      "   ", "\x7f\x10"};
        std::mt19937 random(7);
        for (int line = 0; line < 45; ++line) {
            SCOPED_TRACE("line " + std::to_string(line));
            const int writesBefore = rig.writes;
            for (int piece = 0; piece < 3; ++piece) {
                const std::size_t pick = random() % std::size(pieces);
                rig.screen.SetAttribute(attributes[(pick + static_cast<std::size_t>(line)) %
                                                   std::size(attributes)]);
                rig.screen.Write(pieces[pick]);
            }
            rig.screen.RestoreNormalAttribute();
            rig.screen.Write("\r\n");
            rig.renderer.Flush();
            ASSERT_TRUE(rig.terminal.Unsupported().empty()) << rig.terminal.Unsupported().front();
            if (line >= 38) {
                // A scroll of the window: a redraw larger than the buffer, written within it.
                EXPECT_GE(rig.writes, writesBefore + 2);
            }
            for (int row = 1; row <= 40; ++row) {
                for (int column = 1; column <= 132; ++column) {
                    const Cell& cell = rig.screen.At(row, column);
                    const auto& shown = rig.terminal.At(row, column);
                    ASSERT_EQ(shown.glyph, Cp437Glyph(cell.character))
                        << "row " << row << " column " << column;
                    const auto expected =
                        LookOf(cell.attribute, rig.screen.NormalAttribute(), colour);
                    if (cell.character == ' ') {
                        ASSERT_EQ(shown.look.background, expected.background)
                            << "row " << row << " column " << column;
                    } else {
                        ASSERT_EQ(shown.look, expected) << "row " << row << " column " << column;
                    }
                }
            }
        }
    }
}

TEST(TerminalRenderer, ScrollFillsTheNewRowWithItsBackgroundColour) {
    Rig rig(10, 4);
    rig.screen.ClearWindow();
    ASSERT_TRUE(rig.screen.SetWindow(1, 2, 10, 4));
    rig.screen.SetAttribute(0x4E);
    rig.screen.Write("a\r\nb\r\nc\r\nd");
    rig.renderer.Flush();
    ExpectTerminalMatchesModel(rig);
    EXPECT_EQ(rig.terminal.At(4, 5).look.background, 1);
}

TEST(TerminalRenderer, ClearsTheTerminalOnceAndWindowsRowByRow) {
    Rig rig(20, 6);
    rig.terminal.Feed("old shell text\r\nmore");
    rig.screen.ClearWindow();
    rig.renderer.Flush();
    EXPECT_EQ(rig.output, "\x1b[0m\x1b[2J\x1b[H");
    rig.screen.Write("xxxxxxxxxxxxxxxxxxxxyyyyyyyyyyyyyyyyyyyyzzzzzzzzzzzzzzzzzzzz");
    ASSERT_TRUE(rig.screen.SetWindow(3, 1, 20, 2));
    rig.screen.ClearWindow();
    ASSERT_TRUE(rig.screen.SetWindow(2, 3, 5, 3));
    rig.screen.SetAttribute(0x20);
    rig.screen.ClearWindow();
    rig.renderer.Flush();
    ExpectTerminalMatchesModel(rig);
    EXPECT_EQ(rig.terminal.RowText(1), "xx");
    EXPECT_EQ(rig.terminal.RowText(3), "z    zzzzzzzzzzzzzzz");
}

TEST(TerminalRenderer, RingsTheBell) {
    Rig rig(10, 2);
    rig.screen.Write("a\ab");
    rig.renderer.Flush();
    EXPECT_EQ(rig.terminal.Bells(), 1);
    EXPECT_EQ(rig.terminal.RowText(1), "ab");
}

TEST(TerminalRenderer, ShowsEveryByteAsItsPcGlyphWithoutControlCharacters) {
    Rig rig(16, 18);
    rig.screen.ClearWindow();
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == '\r' || byte == '\n' || byte == '\a' || byte == '\b') continue;
        rig.screen.Write(std::string(1, static_cast<char>(byte)));
    }
    rig.renderer.Flush();
    ASSERT_TRUE(rig.terminal.Unsupported().empty()) << rig.terminal.Unsupported().front();
    EXPECT_EQ(rig.terminal.At(1, 1).glyph, " ");
    EXPECT_EQ(rig.terminal.At(1, 2).glyph, "\u263A");  // 0x01
    EXPECT_EQ(rig.terminal.At(2, 8).glyph, "\u2190");  // 0x1B
}

TEST(TerminalRenderer, FinishResetsRegionAndColoursAndLeavesTheCursorBelowTheLastText) {
    struct Case {
        const char* name;
        const char* text;  // written into the window rows 2-4 of a 20x6 screen
        int promptRow;
    };
    const Case cases[] = {
        {"after a line end", "one\r\ntwo\r\n", 4},
        {"without a line end", "one\r\ntwo", 4},
        {"scrolled in a coloured blank row", "1\r\n2\r\n3\r\n4\r\n", 5},
        {"nothing in the window", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(20, 6);
        rig.screen.ClearWindow();
        rig.screen.SetAttribute(12);
        rig.screen.Write("banner");
        ASSERT_TRUE(rig.screen.SetWindow(1, 2, 20, 4));
        rig.screen.Write("\n");  // makes the window scroll once through the region
        rig.screen.Write("\r\n\r\n\r\n");
        ASSERT_TRUE(rig.screen.SetWindow(1, 2, 20, 4));
        rig.screen.ClearWindow();
        rig.screen.SetAttribute(0x1E);
        rig.screen.Write(c.text);
        rig.renderer.Finish();
        EXPECT_EQ(rig.terminal.CursorRow(), c.promptRow);
        EXPECT_EQ(rig.terminal.CursorColumn(), 1);
        // The shell's text comes in the terminal's own colours.
        rig.terminal.Feed("$");
        EXPECT_EQ(rig.terminal.At(c.promptRow, 1).look, testing::TerminalLook{});
        // The region is gone: a line feed at the bottom now scrolls the whole screen.
        rig.terminal.Feed("\x1b[6H\n");
        EXPECT_EQ(rig.terminal.RowText(5), "");
        EXPECT_NE(rig.terminal.RowText(1), "banner");
    }
}

TEST(TerminalRenderer, FinishBelowTheLastRowScrollsTheTerminalOnce) {
    Rig rig(10, 3);
    rig.screen.Write("a\r\nb\r\nc");
    rig.renderer.Finish();
    EXPECT_EQ(rig.terminal.RowText(1), "b");
    EXPECT_EQ(rig.terminal.RowText(2), "c");
    EXPECT_EQ(rig.terminal.CursorRow(), 3);
    EXPECT_EQ(rig.terminal.CursorColumn(), 1);
}

TEST(TerminalRenderer, FinishWritesNothingWhenNothingWasDrawn) {
    Rig rig(10, 3);
    rig.renderer.Finish();
    rig.screen.Write("a");
    rig.renderer.Finish();
    const std::size_t mark = rig.output.size();
    rig.renderer.Finish();
    EXPECT_NE(mark, 0u);
    EXPECT_EQ(rig.Since(mark), "");
}

// Whatever the program does, the terminal ends up showing the model.
TEST(TerminalRenderer, TerminalFollowsTheModelThroughRandomOperations) {
    for (const bool colour : {true, false}) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " colour " << colour);
            std::mt19937 random(seed);
            auto below = [&](int n) {
                return static_cast<int>(random() % static_cast<unsigned>(n));
            };
            Rig rig(12, 7, colour);
            rig.screen.ClearWindow();
            for (int step = 0; step < 300; ++step) {
                switch (below(10)) {
                    case 0:
                        rig.screen.SetAttribute(static_cast<std::uint8_t>(below(256)));
                        break;
                    case 1:
                        rig.screen.SetWindow(1 + below(12), 1 + below(7), 1 + below(12),
                                             1 + below(7));
                        break;
                    case 2:
                        if (below(4) == 0) rig.screen.ClearWindow();
                        break;
                    case 3:
                        rig.screen.MoveCursor(1 + below(12), 1 + below(7));
                        break;
                    case 4:
                        rig.screen.Write(std::string(1, "\r\n\b\a"[below(4)]));
                        break;
                    default:
                        rig.screen.Write(
                            std::string(1 + below(14), static_cast<char>('a' + below(26))));
                        break;
                }
            }
            rig.renderer.Flush();
            ExpectTerminalMatchesModel(rig, colour);
            EXPECT_EQ(rig.terminal.CursorRow(), rig.screen.Cursor().row);
            EXPECT_EQ(rig.terminal.CursorColumn(), rig.screen.Cursor().column);
        }
    }
}

}  // namespace
}  // namespace console
