#include "platform/console/text_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace console {
namespace {

// The characters of rows first..last, trimmed, for comparing whole screens at a glance.
std::vector<std::string> Rows(const TextConsole& screen, int first, int last) {
    std::vector<std::string> rows;
    for (int row = first; row <= last; ++row) rows.push_back(screen.RowText(row));
    return rows;
}

// 0x9F is 0x1F with the blink bit 0x80 set; the constructor drops that bit, for the blank cells as
// well.
TEST(TextConsole, StartsBlankInTheNormalAttributeWithBlinkCleared) {
    TextConsole screen(80, 25, 0x9F);
    EXPECT_EQ(screen.NormalAttribute(), 0x1F);
    EXPECT_EQ(screen.Attribute(), 0x1F);
    EXPECT_EQ(screen.At(25, 80), (Cell{' ', 0x1F}));
    EXPECT_EQ(screen.Window(), (ScreenRect{1, 1, 80, 25}));
    EXPECT_EQ(screen.Cursor(), (ScreenPosition{1, 1}));
}

TEST(TextConsole, RejectsAnEmptyScreen) {
    EXPECT_THROW(TextConsole(0, 25, 7), std::invalid_argument);
    EXPECT_THROW(TextConsole(80, 0, 7), std::invalid_argument);
}

// Each case: a 10x5 screen with the window at columns 3-8, rows 2-3; text written from the
// window's top left; the rows and cursor that result.
struct WriteCase {
    const char* name;
    const char* text;
    std::vector<std::string> rows;  // screen rows 1-4
    ScreenPosition cursor;
};

// GoogleTest finds this overload by its name and prints the case's name in messages instead of the
// raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class TextConsoleWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TextConsoleWrite, MovesAndShowsAsATeletypeInsideTheWindow) {
    const WriteCase& c = GetParam();
    TextConsole screen(10, 5, 7);
    // Unlike a terminal that delays its wrap, the model moves on as soon as the last column is
    // filled.
    screen.Write(std::string(40, '#'));  // rows 1-4; the wrap leaves the cursor on row 5
    ASSERT_TRUE(screen.SetWindow(3, 2, 8, 3));
    screen.Write(c.text);
    EXPECT_EQ(Rows(screen, 1, 4), c.rows);
    EXPECT_EQ(screen.Cursor(), c.cursor);
}

// The window is six columns wide, so "abcdefgh" puts "gh" on row 3 and leaves the cursor at column
// 5. When a line feed on row 3 scrolls, "two" moves up to row 2 and all six window cells of row 3
// are blanked, hence "##six   ##" with the outer marks intact. Backspace moves without erasing:
// the third one in "ab\b\b\bX" stays at column 3, and X replaces only the a. The case names become
// test names, so they may hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextConsoleWrite,
    ::testing::Values(
        WriteCase{"Plain", "abc", {"##########", "##abc#####", "##########", "##########"}, {2, 6}},
        WriteCase{"CarriageReturnGoesToWindowsFirstColumn",
                  "abc\rX",
                  {"##########", "##Xbc#####", "##########", "##########"},
                  {2, 4}},
        WriteCase{"LineFeedKeepsTheColumn",
                  "ab\nc",
                  {"##########", "##ab######", "####c#####", "##########"},
                  {3, 6}},
        WriteCase{"BackspaceStopsAtWindowsFirstColumn",
                  "ab\b\b\bX",
                  {"##########", "##Xb######", "##########", "##########"},
                  {2, 4}},
        WriteCase{"WrapsPastTheLastColumn",
                  "abcdefgh",
                  {"##########", "##abcdef##", "##gh######", "##########"},
                  {3, 5}},
        WriteCase{"LineFeedOnTheLastRowScrollsOnlyTheWindow",
                  "one\r\ntwo\r\nsix",
                  {"##########", "##two#####", "##six   ##", "##########"},
                  {3, 6}},
        WriteCase{"WrapOnTheLastRowScrolls",
                  "\nabcdefgh",
                  {"##########", "##abcdef##", "##gh    ##", "##########"},
                  {3, 5}},
        WriteCase{"ControlBytesOtherThanTheFourShowAsCharacters",
                  "\x1b\t\x01",
                  {"##########", "##\x1b\t\x01#####", "##########", "##########"},
                  {2, 6}}),
    [](const ::testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

TEST(TextConsole, WritesInTheCurrentAttributeAndScrollsInABlankRowOfIt) {
    TextConsole screen(4, 2, 7);
    screen.SetAttribute(0x8C);
    screen.Write("ab");
    // SetAttribute keeps the blink bit, which the constructor clears from the normal attribute.
    EXPECT_EQ(screen.At(1, 2), (Cell{'b', 0x8C}));
    screen.SetAttribute(0x4E);
    // The first line feed goes from row 1 to row 2, the second scrolls. Row 1 then shows the old
    // row 2, still blank in attribute 7, and only the new row 2 has 0x4E.
    screen.Write("\n\n");
    EXPECT_EQ(screen.At(1, 2), (Cell{' ', 7}));
    EXPECT_EQ(screen.At(2, 1), (Cell{' ', 0x4E}));
    screen.RestoreNormalAttribute();
    EXPECT_EQ(screen.Attribute(), 7);
}

// A window as wide as the screen, below and above rows of its own, scrolls many times over (more
// than it has rows); the rows outside stay, and a narrower window set afterwards over the same
// rows scrolls, reads and clears them as they show.
TEST(TextConsole, AFullWidthWindowScrollsManyTimesAndLeavesTheRowsOutsideIt) {
    TextConsole screen(4, 6, 7);
    screen.Write("top.");
    ASSERT_TRUE(screen.SetWindow(1, 2, 4, 4));
    // Three rows take r1 to r3, and each line end from r3 to r7 scrolls, five times in all. That
    // leaves r6, r7 and a blank row for "end".
    for (int line = 1; line <= 7; ++line) screen.Write("r" + std::to_string(line) + "\r\n");
    screen.Write("end");
    EXPECT_EQ(Rows(screen, 1, 6), (std::vector<std::string>{"top.", "r6", "r7", "end", "", ""}));
    EXPECT_EQ(screen.At(4, 4), (Cell{' ', 7}));
    ASSERT_TRUE(screen.SetWindow(2, 2, 3, 4));
    // Two line feeds reach row 4 and the third scrolls columns 2-3 only. Column 1 keeps its r, r,
    // e, while "7 " and "nd" move up beside it, giving "r7" and "rnd"; x then lands in the blanked
    // part of row 4.
    screen.Write("\n\n\nx");
    EXPECT_EQ(Rows(screen, 1, 6), (std::vector<std::string>{"top.", "r7", "rnd", "ex", "", ""}));
    ASSERT_TRUE(screen.SetWindow(1, 3, 4, 3));
    screen.ClearWindow();
    EXPECT_EQ(Rows(screen, 1, 6), (std::vector<std::string>{"top.", "r7", "", "ex", "", ""}));
}

TEST(TextConsole, BellIsCountedAndTakesNoCell) {
    TextConsole screen(10, 2, 7);
    screen.Write("a\a\ab");
    EXPECT_EQ(screen.BellCount(), 2);
    EXPECT_EQ(screen.RowText(1), "ab");
}

TEST(TextConsole, WriteWithPutsTheStringInPlaceOfEachPercentS) {
    TextConsole screen(40, 2, 7);
    // The inserted text holds a %s of its own, to show that it is not expanded again. Both places
    // get the same string, and %d and the lone % at the end stay as they are.
    screen.WriteWith("[%s] %d [%s]%", "X%sY");
    EXPECT_EQ(screen.RowText(1), "[X%sY] %d [X%sY]%");
}

TEST(TextConsole, ClearWindowBlanksOnlyTheWindowInTheCurrentAttribute) {
    TextConsole screen(6, 4, 7);
    screen.Write("aaaaaabbbbbbccccccdddd");
    ASSERT_TRUE(screen.SetWindow(2, 2, 5, 3));
    // Moves the cursor off the window's corner, so the last check proves that ClearWindow brings
    // it back.
    screen.Write("zz");
    screen.SetAttribute(0x1F);
    screen.ClearWindow();
    EXPECT_EQ(Rows(screen, 1, 4), (std::vector<std::string>{"aaaaaa", "b    b", "c    c", "dddd"}));
    EXPECT_EQ(screen.At(2, 3), (Cell{' ', 0x1F}));
    EXPECT_EQ(screen.At(2, 1), (Cell{'b', 7}));
    EXPECT_EQ(screen.Cursor(), (ScreenPosition{2, 2}));
}

TEST(TextConsole, SetWindowIgnoresARectangleTheScreenCannotHold) {
    struct Request {
        int left, top, right, bottom;
        bool accepted;
    };
    // Edges are inclusive, so a window of the single cell 80,25 is accepted. The refused ones have
    // an edge at 0, an edge one past the screen, or left and right or top and bottom in the wrong
    // order.
    const Request requests[] = {
        {1, 5, 80, 23, true},  {1, 1, 80, 25, true},  {80, 25, 80, 25, true},
        {0, 5, 80, 23, false}, {1, 0, 80, 23, false}, {1, 5, 81, 23, false},
        {1, 5, 80, 26, false}, {10, 5, 9, 23, false}, {1, 10, 80, 9, false},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(::testing::Message()
                     << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom);
        TextConsole screen(80, 25, 7);
        ASSERT_TRUE(screen.SetWindow(2, 3, 40, 20));
        // Leaves the cursor at row 3, column 4, away from the corner, so a refused request that
        // still reset it would be noticed.
        screen.Write("xy");
        EXPECT_EQ(screen.SetWindow(r.left, r.top, r.right, r.bottom), r.accepted);
        if (r.accepted) {
            EXPECT_EQ(screen.Window(), (ScreenRect{r.left, r.top, r.right, r.bottom}));
            EXPECT_EQ(screen.Cursor(), (ScreenPosition{r.top, r.left}));
        } else {
            EXPECT_EQ(screen.Window(), (ScreenRect{2, 3, 40, 20}));
            EXPECT_EQ(screen.Cursor(), (ScreenPosition{3, 4}));
        }
    }
}

TEST(TextConsole, CursorRowAndMoveAreWithinTheWindow) {
    TextConsole screen(80, 25, 7);
    ASSERT_TRUE(screen.SetWindow(1, 5, 80, 23));
    EXPECT_EQ(screen.CursorRow(), 1);
    screen.Write("\n\n");
    EXPECT_EQ(screen.CursorRow(), 3);
    // Window row 3 is screen row 5 + 3 - 1 = 7. The window has 23 - 5 + 1 = 19 rows, which makes
    // row 19 the last valid one and row 20 a refusal below, even though the screen has a row 24.
    EXPECT_TRUE(screen.MoveCursor(20, 3));
    EXPECT_EQ(screen.Cursor(), (ScreenPosition{7, 20}));
    EXPECT_TRUE(screen.MoveCursor(80, 19));
    EXPECT_EQ(screen.Cursor(), (ScreenPosition{23, 80}));
    // A refused move must leave the cursor where it was, not clamp it to the nearest edge.
    for (const auto& [column, row] : {std::pair{0, 1}, {1, 0}, {81, 1}, {1, 20}}) {
        EXPECT_FALSE(screen.MoveCursor(column, row)) << column << ',' << row;
        EXPECT_EQ(screen.Cursor(), (ScreenPosition{23, 80}));
    }
}

TEST(TextConsole, NeverWritesOutsideTheWindow) {
    TextConsole screen(8, 6, 7);
    ASSERT_TRUE(screen.SetWindow(3, 2, 5, 4));
    std::string text;
    // Twenty rounds of a ten byte pattern. In a window three columns wide, "cde" fills a row and
    // wraps, the backspace comes right after a line start, and the line feeds and wraps scroll the
    // three rows again and again.
    for (int i = 0; i < 200; ++i) text += static_cast<char>("ab\r\n\b\acdef"[i % 10]);
    screen.Write(text);
    for (int row = 1; row <= 6; ++row) {
        for (int column = 1; column <= 8; ++column) {
            // Cells inside the window may hold anything; the others must still be blank in the
            // normal attribute.
            if (row >= 2 && row <= 4 && column >= 3 && column <= 5) continue;
            EXPECT_EQ(screen.At(row, column), (Cell{' ', 7})) << row << ',' << column;
        }
    }
}

// A text written at once lands as the same bytes written one at a time: every kind of byte (the
// four that act, NUL and the other low ones that show, the ends of the plain range, the high
// ones) at every place of texts of every length up to and past the window's width (short runs
// are taken as overlapping groups of four or eight), in a window narrower and lower than the
// screen, so that runs wrap and scroll.
TEST(TextConsole, ATextWrittenAtOnceLandsAsItsBytesOneAtATime) {
    const std::string kinds("\x00\x01\a\b\n\r\x1f\x20\x7e\x7f\x80\xff", 12);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (const char odd : kinds) {
        for (std::size_t length = 1; length <= letters.size(); ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text = letters.substr(0, length);
                text[at] = odd;
                text += text;  // past the window's width and height: a wrap and a scroll
                TextConsole whole(20, 6, 7);
                TextConsole single(20, 6, 7);
                for (TextConsole* screen : {&whole, &single}) {
                    ASSERT_TRUE(screen->SetWindow(3, 2, 15, 4));
                    screen->SetAttribute(0x1E);
                }
                whole.Write(text);
                for (const char byte : text) single.Write(std::string_view(&byte, 1));
                const std::string where =
                    "byte " + std::to_string(static_cast<unsigned char>(odd)) + " at " +
                    std::to_string(at) + " of " + std::to_string(length);
                for (int row = 1; row <= 6; ++row) {
                    EXPECT_TRUE(std::ranges::equal(whole.RowCells(row), single.RowCells(row)))
                        << where << ", row " << row;
                }
                EXPECT_EQ(whole.Cursor(), single.Cursor()) << where;
                EXPECT_EQ(whole.BellCount(), single.BellCount()) << where;
            }
        }
    }
}

}  // namespace
}  // namespace console
