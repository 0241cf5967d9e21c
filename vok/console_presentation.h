// What the touch tool draws on the colour text console: the banner, the rule, the help text
// and one result line per file.
#pragma once

#include <cstdint>

// Colours: the attribute byte each text is written in (bits 0-3 foreground, 4-6 background,
// 7 blink). The file attributes of a directory entry are another matter (dos::kAttr…).
inline constexpr std::uint8_t kColourHelp = 7;            // light grey on black
inline constexpr std::uint8_t kColourSuccess = 10;        // light green on black
inline constexpr std::uint8_t kColourFailure = 12;        // light red on black; also the rules
inline constexpr std::uint8_t kColourUsage = 14;          // yellow on black
inline constexpr std::uint8_t kColourName = 15;           // white on black: credits, file names
inline constexpr std::uint8_t kColourListfileError = 78;  // yellow on red
inline constexpr std::uint8_t kColourFreeware = 132;      // red on black, blinking

// What became of one file, as its result line says.
enum class Outcome : std::uint8_t { ok, failed, stampNotSet };

// The result line of each outcome: its text at column 1 and the text's colour, a row per
// Outcome in its order. A new outcome is a value of Outcome and its row here.
struct OutcomeLine {
    Outcome outcome;
    const char* text;
    std::uint8_t colour;
};
inline constexpr OutcomeLine kOutcomeLines[] = {
    {Outcome::ok, " OK => ", kColourSuccess},
    {Outcome::failed, " * failed * ", kColourFailure},
    {Outcome::stampNotSet, " * error setting timestamp * ", kColourFailure},
};

constexpr bool OutcomeLinesInOrder() {
    for (std::uint8_t i = 0; i < sizeof kOutcomeLines / sizeof kOutcomeLines[0]; ++i) {
        if (static_cast<std::uint8_t>(kOutcomeLines[i].outcome) != i) return false;
    }
    return true;
}
static_assert(OutcomeLinesInOrder(), "kOutcomeLines has a row per Outcome, in its order");

// The row of outcome.
constexpr const OutcomeLine& LineOf(Outcome outcome) {
    return kOutcomeLines[static_cast<std::uint8_t>(outcome)];
}

// The column at which every result line shows its file name.
inline constexpr int kNameColumn = 20;
// The number of rule characters every caller draws.
inline constexpr std::uint8_t kRuleLength = 78;

// Clears the screen, draws the banner on rows 1 to 3 and sets the output window to rows 5 to
// H - 2, columns 1 to 80. On a screen narrower than 80 columns the banner wraps: the window
// then starts one blank row below the rule and spans the screen's width. When the screen is too
// low for the window, output goes on over the whole screen from column 1 of the row below the
// rule.
void ShowBanner();

// Writes count rule characters in the current attribute, one write each, with no line end.
void DrawRule(std::uint8_t count);

// Shows the help text (with the listfile error line for code 100) and the rule, then ends the
// program with code as its exit code. Never returns.
[[noreturn]] void ShowHelpAndExit(std::uint16_t code);

// Shows the listfile error line (as the help for code 100 shows it) and the rule below the
// result lines already shown, then ends the program with code 100: the listfile could not be
// read to its end. Never returns.
[[noreturn]] void ShowListfileErrorAndExit();

// Writes one result line: text in colour at column 1, then the name buffer in white at column
// 20. An outcome text that reaches column 20 gets a row of its own and the name follows on the
// next row, so that neither covers the other.
void ReportFile(const char* text, std::uint8_t colour);
// The same with the text and colour of outcome's row of kOutcomeLines.
void ReportFile(Outcome outcome);

// As ReportFile, naming name followed by tail instead of the name buffer (for a name that the
// name buffer cannot hold).
void ReportNamedFile(const char* text, std::uint8_t colour, const char* name, const char* tail);
void ReportNamedFile(Outcome outcome, const char* name, const char* tail);

// Shows problem in the failure colour on a row of its own, then ends the program with exit
// code 99. Never returns.
[[noreturn]] void ShowStampProblemAndExit(const char* problem);
