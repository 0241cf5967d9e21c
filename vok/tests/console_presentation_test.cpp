#include "vok/console_presentation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console/console_installation.h"
#include "platform/console/text_console.h"
#include "tests/support/vok_result_lines.h"
#include "vok/vok_run_state.h"
#include "vok_test_fixture.h"

namespace {

const std::string kRule(78, '-');
constexpr const char* kUsage = "VOK <filename || filespec || @filename> <+/-minutes>      <";

class Presentation : public VokFixture {
protected:
    // The rows of the 255 help, from the window's first row on.
    static std::vector<std::string> HelpRows() {
        return {"Touches (and creates, if it does not exist) file(s), using the current date",
                "minus or plus the given minutes! To *create* a 0-byte file, <filename> must",
                "_not_ contain any wildcards (of course:-).",
                "",
                "If you are preceeding <filename> by a @, all filenames to touch or to create",
                "will be read from this file! (A so called \"listfile\")",
                "",
                "To touch files with the current date & time, use 0 (ZERO) as 3rd parameter!",
                ""};
    }

    void ExpectBanner() const {
        EXPECT_EQ(Row(1), std::string(kUsage) + "FREEWARE>");
        EXPECT_TRUE(RowSpan(1, 1, 59, 14));
        EXPECT_TRUE(RowSpan(1, 60, 67, 132));
        EXPECT_EQ(AttrAt(1, 68), 14);
        EXPECT_EQ(AttrAt(1, 69), 7);
        std::string credits = Row(2);
        EXPECT_FALSE(credits.empty());
        EXPECT_LE(credits.size(), 79u);
        EXPECT_TRUE(RowSpan(2, 1, static_cast<int>(credits.size()), 15));
        EXPECT_EQ(Row(3), kRule);
        EXPECT_TRUE(RowSpan(3, 1, 78, 12));
        EXPECT_EQ(Row(4), "");
        EXPECT_TRUE(RowSpan(4, 1, 80, 7));
    }
};

TEST_F(Presentation, BannerFillsTheTopRowsAndSetsTheWindowBelowThem) {
    for (int height : {25, 50}) {
        EXPECT_EQ(RunVok({"NEW.TXT", "5"}, 80, height), 0);
        ExpectBanner();
        EXPECT_EQ(screen->Window(), (console::ScreenRect{1, 5, 80, height - 2})) << height;
        EXPECT_EQ(Row(5), bbs_test::VokResultLine(bbs_test::kVokOk, "NEW.TXT"));
        EXPECT_EQ(Row(height - 1), "");
        EXPECT_EQ(Row(height), "");
    }
}

TEST_F(Presentation, HelpForAWrongCommandLineEndsWithTheRule) {
    EXPECT_EQ(RunVok({"ONLY"}), 255);
    ExpectBanner();
    auto rows = HelpRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        int row = 5 + static_cast<int>(i);
        EXPECT_EQ(Row(row), rows[i]) << row;
        EXPECT_TRUE(RowSpan(row, 1, static_cast<int>(rows[i].size()), 7)) << row;
    }
    EXPECT_EQ(Row(14), kRule);
    EXPECT_TRUE(RowSpan(14, 1, 78, 12));
    EXPECT_EQ(screen->Cursor(), (console::ScreenPosition{15, 1}));
    EXPECT_EQ(screen->Attribute(), 7);
}

TEST_F(Presentation, HelpForAnUnreadableListfileNamesItInYellowOnRed) {
    EXPECT_EQ(RunVok({"@gone.lst", "0"}), 100);
    auto rows = HelpRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Row(5 + static_cast<int>(i)), rows[i]);
    }
    const std::string error = " * problems reading file GONE.LST !! * ";
    EXPECT_EQ(Row(14), " * problems reading file GONE.LST !! *");
    EXPECT_TRUE(RowSpan(14, 1, static_cast<int>(error.size()), 78));
    EXPECT_EQ(Row(15), "");
    EXPECT_EQ(Row(16), kRule);
    EXPECT_TRUE(RowSpan(16, 1, 78, 12));
    EXPECT_EQ(screen->Cursor(), (console::ScreenPosition{17, 1}));
}

// ReportFile on a window whose row already holds text: only the outcome and the name are
// written over it.
class ResultLine : public ::testing::Test {
protected:
    void SetUp() override {
        ResetVokRun();
        screen.SetWindow(1, 5, 80, 23);
        screen.SetAttribute(3);
        screen.Write(std::string(80, '#'));  // wraps to the next row: back up one
        screen.MoveCursor(1, 1);
    }
    void SetName(const std::string& name) {
        ASSERT_LT(name.size(), sizeof vokRun.nameBuffer);
        std::memcpy(vokRun.nameBuffer, name.c_str(), name.size() + 1);
    }
    std::string Text(int row) const { return screen.RowText(row); }
    bool Span(int row, int first, int last, std::uint8_t attribute) const {
        for (int c = first; c <= last; ++c) {
            if (screen.At(row, c).attribute != attribute) return false;
        }
        return true;
    }

    console::TextConsole screen{80, 25, 7};
    console::ConsoleInstallation installed{screen};
};

TEST_F(ResultLine, PutsTheOutcomeAtColumnOneAndTheNameAtColumnTwenty) {
    SetName("SEMA.NOW");
    ReportFile(Outcome::ok);
    EXPECT_EQ(Text(5), bbs_test::kVokOk.text + std::string(12, '#') + "SEMA.NOW" + std::string(53, '#'));
    EXPECT_TRUE(Span(5, 1, 7, bbs_test::kVokOk.attribute));
    EXPECT_TRUE(Span(5, 8, 19, 3));  // columns 8 to 19 keep what was there
    EXPECT_TRUE(Span(5, 20, 27, 15));
    EXPECT_EQ(screen.Cursor(), (console::ScreenPosition{6, 1}));
    EXPECT_EQ(screen.Attribute(), 15);
}

TEST_F(ResultLine, GivesTheLongOutcomeARowOfItsOwn) {
    SetName("SEMA.NOW");
    ReportFile(Outcome::stampNotSet);
    EXPECT_EQ(Text(5).substr(0, 29), bbs_test::kVokStampNotSet.text);
    EXPECT_TRUE(Span(5, 1, 29, bbs_test::kVokStampNotSet.attribute));
    EXPECT_TRUE(Span(5, 30, 80, 3));
    EXPECT_EQ(Text(6), std::string(19, ' ') + "SEMA.NOW");
    EXPECT_TRUE(Span(6, 20, 27, 15));
    EXPECT_EQ(screen.Cursor(), (console::ScreenPosition{7, 1}));

    // On the window's last row both line breaks scroll; the rows they bring in are blank in
    // the name's attribute, as after every result line.
    screen.MoveCursor(1, 19);
    ReportFile(Outcome::stampNotSet);
    EXPECT_EQ(Text(21), bbs_test::ShownText(bbs_test::kVokStampNotSet));
    EXPECT_EQ(Text(22), std::string(19, ' ') + "SEMA.NOW");
    EXPECT_TRUE(Span(22, 1, 27, 15));
    EXPECT_TRUE(Span(23, 1, 80, 15));
}

TEST_F(ResultLine, KeepsAnOutcomeThatEndsBeforeColumnTwentyOnTheNamesRow) {
    SetName("SEMA.NOW");
    const std::string nineteen(19, '*');
    ReportFile(nineteen.c_str(), kColourFailure);
    EXPECT_EQ(Text(5).substr(0, 27), nineteen + "SEMA.NOW");
    EXPECT_EQ(screen.Cursor(), (console::ScreenPosition{6, 1}));
}

TEST_F(ResultLine, WrapsALongNameToTheNextRowOfTheWindow) {
    const std::string name = std::string(61, 'A') + "BCD";
    SetName(name);
    ReportFile(Outcome::failed);
    EXPECT_EQ(Text(5).substr(0, 12), bbs_test::kVokFailed.text);
    EXPECT_TRUE(Span(5, 1, 12, bbs_test::kVokFailed.attribute));
    EXPECT_EQ(Text(5).substr(19), std::string(61, 'A'));
    EXPECT_EQ(Text(6), "BCD");
    EXPECT_TRUE(Span(6, 1, 3, 15));
}

TEST_F(Presentation, ScrollsResultLinesBelowAStillBanner) {
    for (int height : {25, 50}) {
        int windowRows = height - 6;
        int files = windowRows + 6;
        auto fileName = [](int i) {
            std::string digits = std::to_string(i);
            return "F" + std::string(3 - digits.size(), '0') + digits + ".TXT";
        };
        for (int i = 1; i <= files; ++i) {
            WriteHostFile(fileName(i), "");
        }
        EXPECT_EQ(RunVok({"F*.TXT", "5"}, 80, height), 0);
        ExpectBanner();
        const std::string first = fileName(files - windowRows + 2);
        const std::string last = fileName(files);
        // The last result line ended with a line feed, so the bottom row is the fresh blank one.
        EXPECT_EQ(Row(5), bbs_test::VokResultLine(bbs_test::kVokOk, first)) << height;
        EXPECT_EQ(Row(height - 3), bbs_test::VokResultLine(bbs_test::kVokOk, last)) << height;
        EXPECT_EQ(Row(height - 2), "") << height;
        EXPECT_EQ(Row(height - 1), "") << height;
        EXPECT_EQ(Row(height), "") << height;
    }
}

// A screen too low for the window (fewer than 7 rows): the result line starts in column 1 of
// the row below the rule, not right after the rule as it used to (where the name, moved to
// column 20, overwrote the outcome).
TEST_F(Presentation, StartsOnTheRowBelowTheRuleWhenTheScreenIsTooLowForTheWindow) {
    for (const int width : {80, 100}) {
        EXPECT_EQ(RunVok({"NEW.TXT", "5"}, width, 6), 0);
        EXPECT_EQ(screen->Window(), (console::ScreenRect{1, 1, width, 6}));
        EXPECT_EQ(Row(3), kRule);
        EXPECT_EQ(Row(4), bbs_test::VokResultLine(bbs_test::kVokOk, "NEW.TXT")) << width;
        EXPECT_EQ(AttrAt(4, 2), bbs_test::kVokOk.attribute) << width;
        EXPECT_EQ(AttrAt(4, 20), 15) << width;
    }
}

// At every width from 40 to 132 each result line starts in column 1 of a row of its own, its
// outcome in colour and its name from column 20 in white; from 80 columns on the window is
// rows 5 to H - 2, columns 1 to 80, as always.
TEST_F(Presentation, ShowsEveryResultLineOnARowOfItsOwnAtEveryWidth) {
    WriteHostFile("LIST.TXT", "ONE.TXT\r\nNODIR\\TWO.TXT\r\n" + std::string(70, 'L') + "\r\nLAST.TXT\r\n");
    struct Expected {
        const char* outcome;
        std::uint8_t attribute;
        std::string name;
    };
    const bbs_test::VokOutcome& ok = bbs_test::kVokOk;
    const Expected expected[] = {{ok.text, ok.attribute, "ONE.TXT"},
                                 {bbs_test::kVokFailed.text, bbs_test::kVokFailed.attribute,
                                  "NODIR\\TWO.TXT"},
                                 {ok.text, ok.attribute, std::string(70, 'L')},
                                 {ok.text, ok.attribute, "LAST.TXT"}};
    for (int width = 40; width <= 132; ++width) {
        SCOPED_TRACE(width);
        ASSERT_EQ(RunVok({"@list.txt", "5"}, width, 25), 0);
        const console::ScreenRect window = screen->Window();
        const int windowWidth = width < 80 ? width : 80;
        EXPECT_EQ(window.right, windowWidth);
        EXPECT_EQ(window.bottom, 23);
        if (width >= 80) {
            ExpectBanner();
            EXPECT_EQ(window.top, 5);
        }
        // Above the window: the banner as it wrapped, then one blank row.
        EXPECT_EQ(Row(window.top - 1), "");
        EXPECT_EQ(Row(window.top - 2).back(), '-');
        int row = window.top;
        for (const Expected& e : expected) {
            const std::string text = Row(row);
            ASSERT_EQ(text.substr(0, std::strlen(e.outcome)), e.outcome) << "row " << row;
            EXPECT_EQ(AttrAt(row, 2), e.attribute) << "row " << row;
            // The name from column 20, continuing in column 1 of the rows below when it wraps.
            std::string name = text.size() > 19 ? text.substr(19) : "";
            EXPECT_EQ(AttrAt(row, 20), 15) << "row " << row;
            ++row;
            while (name.size() < e.name.size() && row <= window.bottom) name += Row(row++);
            EXPECT_EQ(name, e.name);
        }
        EXPECT_EQ(Row(row), "");
    }
}

}  // namespace
