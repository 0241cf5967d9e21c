#include "vok/console_presentation.h"

#include <cstring>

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

// The banner's rows and the two rows kept blank below the window.
constexpr int kWindowTop = 5;
constexpr int kRowsBelowWindow = 2;
constexpr int kWindowWidth = 80;

}  // namespace

void ShowBanner() {
    // The window is still the whole screen, so its bottom row is the screen's height.
    int height = console::WindowBottom();
    console::ClearWindow();
    console::SetAttribute(kAttrUsage);
    console::Write(kUsageText);
    console::SetAttribute(kAttrFreeware);
    console::Write("FREEWARE");
    console::SetAttribute(kAttrUsage);
    console::Write(">\r\n");
    console::SetAttribute(kAttrName);
    console::Write(kCreditsLine);
    console::SetAttribute(kAttrFailure);
    DrawRule(kRuleLength);
    console::RestoreNormalAttribute();
    console::SetWindow(1, kWindowTop, kWindowWidth, height - kRowsBelowWindow);
}

void DrawRule(std::uint8_t count) {
    for (std::uint8_t i = 0; i < count; ++i) {
        console::Write("-");
    }
}

void ShowHelpAndExit(std::uint16_t code) {
    console::SetAttribute(kAttrHelp);
    for (const char* text : kHelpTexts) {
        console::Write(text);
    }
    if (code == kExitListfileUnusable) {
        console::SetAttribute(kAttrListfileError);
        console::WriteWith(kListfileErrorLine, vokRun.listfileName);
    }
    console::SetAttribute(kAttrFailure);
    DrawRule(kRuleLength);
    console::RestoreNormalAttribute();
    console::Write("\r\n");
    console::EndProgram(code);
}

void ShowListfileErrorAndExit() {
    console::SetAttribute(kAttrListfileError);
    console::WriteWith(kListfileErrorLine, vokRun.listfileName);
    console::SetAttribute(kAttrFailure);
    DrawRule(kRuleLength);
    console::RestoreNormalAttribute();
    console::Write("\r\n");
    console::EndProgram(kExitListfileUnusable);
}

void ReportNamedFile(const char* text, std::uint8_t colour, const char* name, const char* tail) {
    console::SetAttribute(colour);
    console::Write(text);
    console::SetAttribute(kAttrName);
    if (std::strlen(text) >= kNameColumn) {
        // The text reaches the name's column: the name goes on the next row, and a row that a
        // scroll brings in for it is blank in the name's attribute, as after any result line.
        console::Write("\r\n");
    }
    console::MoveCursor(kNameColumn, console::CursorRow());
    console::Write(name);
    console::Write(tail);
    console::Write("\r\n");
}

void ReportFile(const char* text, std::uint8_t colour) {
    ReportNamedFile(text, colour, vokRun.nameBuffer, "");
}

void ShowStampProblemAndExit(const char* problem) {
    console::SetAttribute(kAttrFailure);
    console::Write(problem);
    console::Write("\r\n");
    console::RestoreNormalAttribute();
    console::EndProgram(kExitTimeUnusable);
}
