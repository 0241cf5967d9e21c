#include "platform/console/plain_text_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/cp437_glyphs.h"

namespace console {
namespace {

struct Rig {
    Rig(int width, int height)
        : screen(width, height, 7),
          renderer(screen, [this](std::string_view bytes) { output += bytes; }) {
        screen.SetObserver(&renderer);
    }
    std::string Finished() {
        renderer.Finish();
        return output;
    }
    TextConsole screen;
    PlainTextRenderer renderer;
    std::string output;
};

void ResultLine(TextConsole& screen, const char* outcome, const char* name) {
    screen.SetAttribute(10);
    screen.Write(outcome);
    screen.SetAttribute(15);
    screen.MoveCursor(20, screen.CursorRow());
    screen.WriteWith("%s\r\n", name);
}

TEST(PlainTextRenderer, WritesEachRowOnceInOrderAsTheToolDrawsIt) {
    Rig rig(80, 25);
    rig.screen.ClearWindow();
    rig.screen.SetAttribute(14);
    rig.screen.Write("USAGE <");
    rig.screen.SetAttribute(132);
    rig.screen.Write("FREEWARE");
    rig.screen.SetAttribute(14);
    rig.screen.Write(">\r\n");
    rig.screen.Write("credits\r\n");
    for (int i = 0; i < 5; ++i) rig.screen.Write("-");
    rig.screen.RestoreNormalAttribute();
    ASSERT_TRUE(rig.screen.SetWindow(1, 5, 80, 23));
    rig.screen.Write("first paragraph\r\n\n");
    rig.screen.Write("second\r\n\n");
    rig.screen.Write("-----");
    rig.screen.Write("\r\n");
    EXPECT_EQ(rig.Finished(),
              "USAGE <FREEWARE>\n"
              "credits\n"
              "-----\n"
              "first paragraph\n"
              "\n"
              "second\n"
              "\n"
              "-----\n");
}

TEST(PlainTextRenderer, ResultLinesKeepTheirColumnsAndEachAppearsOnceThroughScrolling) {
    Rig rig(80, 25);
    ASSERT_TRUE(rig.screen.SetWindow(1, 5, 80, 23));
    std::string expected;
    for (int line = 0; line < 60; ++line) {
        const std::string name = "FILE" + std::to_string(line) + ".TXT";
        ResultLine(rig.screen, line % 3 ? " OK => " : " * failed * ", name.c_str());
        std::string row = line % 3 ? " OK => " : " * failed * ";
        row.resize(19, ' ');  // the move to column 20 shows as blanks
        expected += row + name + "\n";
    }
    EXPECT_EQ(rig.Finished(), expected);
}

TEST(PlainTextRenderer, ATextPastTheLastColumnContinuesOnItsOwnLine) {
    Rig rig(10, 3);
    rig.screen.Write("0123456789ABC\r\n");
    rig.screen.Write("0123456789");
    rig.screen.Write("\r\n");
    EXPECT_EQ(rig.Finished(), "0123456789\nABC\n0123456789\n\n");
}

TEST(PlainTextRenderer, ARowLeftWithoutALineFeedShowsOnlyIfItHoldsText) {
    Rig rig(20, 6);
    rig.screen.Write("kept");
    rig.screen.MoveCursor(1, 3);  // "kept" is done
    rig.screen.Write("\r\n");     // row 3 was only moved onto, row 4 is reached by the feed
    rig.screen.MoveCursor(5, 6);  // row 4 stayed blank: nothing
    rig.screen.Write("x");
    rig.screen.ClearWindow();      // the row with x is done before it is cleared
    rig.screen.Write("\r\n\r\n");  // row 2, reached and left by feeds, is a blank line
    rig.screen.Write("last");
    EXPECT_EQ(rig.Finished(), "kept\n    x\n\nlast\n");
}

TEST(PlainTextRenderer, ACarriageReturnOverwritesTheRowBeforeItShows) {
    Rig rig(20, 3);
    rig.screen.Write("working...\rdone      \r\n");
    EXPECT_EQ(rig.Finished(), "done\n");
}

TEST(PlainTextRenderer, SendsNoControlBytesAndNoBell) {
    Rig rig(20, 3);
    rig.screen.Write("a\x1b[2Jb\a\x01\x7f\x9b\r\n");
    const std::string out = rig.Finished();
    EXPECT_EQ(out, "a\xe2\x86\x90[2Jb\xe2\x98\xba\xe2\x8c\x82\xc2\xa2\n");
}

// A byte that is not plain ASCII shows as its glyph at any column of a row of plain text of any
// length (rows are taken sixteen, eight or four cells at a time, the last group overlapping),
// the bytes next to the plain range (blank, tilde) as themselves; a row's end is trimmed of
// blanks however many there are, up to its last text wherever that stands.
TEST(PlainTextRenderer, EveryByteOfARowShowsAsItselfOrItsGlyphWhereverItStands) {
    for (const unsigned odd : {0x01u, 0x1Fu, 0x7Fu, 0x80u, 0xFFu}) {
        for (std::size_t length = 1; length <= 38; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                Rig rig(40, 3);
                std::string row = "~ " + std::string(length, 'x');
                row.resize(length - 1);
                row += '~';
                row[at] = static_cast<char>(odd);
                rig.screen.Write(row + "\r\n");
                const std::string expected =
                    row.substr(0, at) + std::string(Cp437Glyph(static_cast<std::uint8_t>(odd))) +
                    row.substr(at + 1) + "\n";
                EXPECT_EQ(rig.Finished(), expected)
                    << "byte " << odd << " at " << at << " of " << length;
            }
        }
    }
    // Up to the row's last column but one: text in the last column wraps the cursor.
    for (std::size_t blanks = 0; blanks < 38; ++blanks) {
        Rig rig(40, 3);
        const std::string row = "a" + std::string(blanks, ' ') + "b";
        rig.screen.Write(row + "\r\n");
        EXPECT_EQ(rig.Finished(), row + "\n") << blanks << " blanks";
    }
}

// A row shows as it stood when it was done, also when a scroll or a clear changes it right after:
// text beside a narrower window stays on each row the window scrolls in, a one-row window's row
// shows before it is blanked, and a clear shows the unfinished row first.
TEST(PlainTextRenderer, ARowShowsAsItStoodWhenAScrollOrAClearFollows) {
    {
        Rig rig(30, 5);
        rig.screen.MoveCursor(22, 4);
        rig.screen.Write("SIDE");
        ASSERT_TRUE(rig.screen.SetWindow(5, 2, 20, 4));
        rig.screen.Write("one\r\ntwo\r\nthree\r\nfour\r\n");
        const std::string side = std::string(21, ' ') + "SIDE";
        EXPECT_EQ(rig.Finished(), side + "\n    one\n    two\n    three" + std::string(12, ' ') +
                                      "SIDE\n    four" + std::string(13, ' ') + "SIDE\n" + side + "\n");
    }
    {
        Rig rig(30, 5);
        ASSERT_TRUE(rig.screen.SetWindow(1, 3, 30, 3));
        rig.screen.Write("a\r\nb\r\n\r\nc");
        EXPECT_EQ(rig.Finished(), "a\nb\n\nc\n");
    }
    {
        Rig rig(30, 5);
        rig.screen.Write("unfinished");
        rig.screen.ClearWindow();
        rig.screen.Write("after\r\n");
        EXPECT_EQ(rig.Finished(), "unfinished\nafter\n");
    }
}

TEST(PlainTextRenderer, FinishWithNothingPendingWritesNothingMore) {
    Rig rig(20, 3);
    rig.screen.Write("one\r\n");
    EXPECT_EQ(rig.Finished(), "one\n");
    EXPECT_EQ(rig.Finished(), "one\n");
}

}  // namespace
}  // namespace console
