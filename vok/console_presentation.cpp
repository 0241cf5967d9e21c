#include "vok/console_presentation.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/console/console.h"
#include "vok/exit_codes.h"
#include "vok/vok_run_state.h"

namespace {

constexpr const char* kUsageText = "VOK <filename || filespec || @filename> <+/-minutes>      <";
constexpr const char* kCreditsLine =
    "Touches files with DOS date-and-time stamps, shifted by minutes.\r\n";

constexpr const char* kHelpTexts[] = {
    "Touches (and creates, if it does not exist) file(s), using the current date\r\n",
    "minus or plus the given minutes! To *create* a 0-byte file, <filename> must\r\n",
    "_not_ contain any wildcards (of course:-).\r\n\n",
    "If you are preceeding <filename> by a @, all filenames to touch or to create\r\n",
    "will be read from this file! (A so called \"listfile\")\r\n\n",
    "To touch files with the current date & time, use 0 (ZERO) as 3rd parameter!\r\n\n",
};

constexpr const char* kListfileErrorLine = " * problems reading file %s !! * \r\n\n";

// The banner's rows and the two rows kept blank below the window: the rule stands on row 3 and
// the window starts on row 5 when nothing wraps.
constexpr int kRuleRow = 3;
constexpr int kWindowTop = 5;
constexpr int kRowsBelowWindow = 2;
constexpr int kWindowWidth = 80;

void ShowListfileErrorLine() {
    console::SetAttribute(kColourListfileError);
    console::WriteWith(kListfileErrorLine, vokRun.listfileName);
}

// The rule that closes the help or an error, then the end of the program with code.
[[noreturn]] void EndWithRule(std::uint16_t code) {
    console::SetAttribute(kColourFailure);
    DrawRule(kRuleLength);
    console::RestoreNormalAttribute();
    console::Write("\r\n");
    console::EndProgram(code);
}

}  // namespace

void ShowBanner() {
    // The window is still the whole screen, so its bottom row is the screen's height.
    int height = console::WindowBottom();
    console::ClearWindow();
    console::SetAttribute(kColourUsage);
    console::Write(kUsageText);
    console::SetAttribute(kColourFreeware);
    console::Write("FREEWARE");
    console::SetAttribute(kColourUsage);
    console::Write(">\r\n");
    console::SetAttribute(kColourName);
    console::Write(kCreditsLine);
    console::SetAttribute(kColourFailure);
    DrawRule(kRuleLength);
    console::RestoreNormalAttribute();
    // The window starts one blank row below the rule: row 5 on a screen of 80 columns or more.
    // A narrower screen has wrapped the banner, so the window starts lower and is as wide as
    // the screen; each result line then still starts in column 1 of a row of its own.
    const int ruleRow = console::CursorRow() - (console::CursorColumn() == 1 ? 1 : 0);
    const int width = console::WindowRight();
    const int right = width < kWindowWidth ? width : kWindowWidth;
    if (!console::SetWindow(1, ruleRow + kWindowTop - kRuleRow, right, height - kRowsBelowWindow)) {
        // Too low a screen for a window: the output goes on over the whole screen, from the
        // start of the row below the rule.
        if (console::CursorColumn() != 1) {
            console::Write("\r\n");
        }
    }
}

void DrawRule(std::uint8_t count) {
    for (std::uint8_t i = 0; i < count; ++i) {
        console::Write("-");
    }
}

void ShowHelpAndExit(std::uint16_t code) {
    console::SetAttribute(kColourHelp);
    for (const char* text : kHelpTexts) {
        console::Write(text);
    }
    if (code == kExitListfileUnusable) {
        ShowListfileErrorLine();
    }
    EndWithRule(code);
}

void ShowListfileErrorAndExit() {
    ShowListfileErrorLine();
    EndWithRule(kExitListfileUnusable);
}

namespace {

constexpr const char* kLineEnd = "\r\n";

// The result line, with the length of text known: a line is written for every file.
void DrawResultLine(const char* text, std::size_t textLength, std::uint8_t colour, const char* name,
                    const char* tail) {
    console::SetAttribute(colour);
    console::Write(text, textLength);
    console::SetAttribute(kColourName);
    if (textLength >= kNameColumn) {
        // The text reaches the name's column: the name goes on the next row, and a row that a
        // scroll brings in for it is blank in the name's attribute, as after any result line.
        console::Write(kLineEnd, 2);
    }
    console::MoveCursor(kNameColumn, console::CursorRow());
    console::Write(name);
    if (*tail != '\0') console::Write(tail);
    console::Write(kLineEnd, 2);
}

// The length of each outcome's text, by Outcome.
constexpr auto kOutcomeTextLengths = [] {
    std::array<std::size_t, std::size(kOutcomeLines)> lengths{};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        lengths[i] = std::char_traits<char>::length(kOutcomeLines[i].text);
    }
    return lengths;
}();

void DrawOutcomeLine(Outcome outcome, const char* name, const char* tail) {
    const auto row = static_cast<std::uint8_t>(outcome);
    DrawResultLine(kOutcomeLines[row].text, kOutcomeTextLengths[row], kOutcomeLines[row].colour, name,
                   tail);
}

}  // namespace

void ReportNamedFile(const char* text, std::uint8_t colour, const char* name, const char* tail) {
    DrawResultLine(text, std::strlen(text), colour, name, tail);
}

void ReportNamedFile(Outcome outcome, const char* name, const char* tail) {
    DrawOutcomeLine(outcome, name, tail);
}

void ReportFile(const char* text, std::uint8_t colour) {
    DrawResultLine(text, std::strlen(text), colour, vokRun.nameBuffer, "");
}

void ReportFile(Outcome outcome) { DrawOutcomeLine(outcome, vokRun.nameBuffer, ""); }

void ShowStampProblemAndExit(const char* problem) {
    console::SetAttribute(kColourFailure);
    console::Write(problem);
    console::Write("\r\n");
    console::RestoreNormalAttribute();
    console::EndProgram(kExitTimeUnusable);
}
