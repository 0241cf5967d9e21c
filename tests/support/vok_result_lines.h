// vok's result lines as the tests expect them. The outcome texts and their colours are spelled
// here once, as literals, so that a text or a colour changed in the program fails the tests;
// every suite takes them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace bbs_test {

struct VokOutcome {
    const char* text;        // written from column 1, as it stands
    std::uint8_t attribute;  // its colour (bits 0-3 foreground, 4-6 background)
    const char* label;       // a short name for it in the tests' own tables
};

inline constexpr VokOutcome kVokOutcomes[] = {
    {" OK => ", 10, "OK"},
    {" * failed * ", 12, "failed"},
    {" * error setting timestamp * ", 12, "error setting timestamp"},
};
inline constexpr const VokOutcome& kVokOk = kVokOutcomes[0];
inline constexpr const VokOutcome& kVokFailed = kVokOutcomes[1];
inline constexpr const VokOutcome& kVokStampNotSet = kVokOutcomes[2];

// The column at which a result line shows the file's name.
inline constexpr std::size_t kVokNameColumn = 20;

// outcome's text as a row shows it: without its trailing blanks.
std::string ShownText(const VokOutcome& outcome);

// A result line as plain output or a screen row shows it, without trailing blanks: the
// outcome, then the name from column 20. An outcome that reaches column 20 stands on a row of
// its own, and the name follows on the next ("\n" between the two).
std::string VokResultLine(const VokOutcome& outcome, const std::string& name);

// The outcome whose shown text starts row, or nullptr.
const VokOutcome* OutcomeStarting(std::string_view row);

// One result line of plain output: the outcome's label and the name.
struct VokResult {
    std::string outcome;
    std::string name;
    bool operator==(const VokResult&) const = default;
};
std::ostream& operator<<(std::ostream& out, const VokResult& result);

// The result lines of vok's plain output (a file or a pipe), in order.
std::vector<VokResult> VokResults(const std::string& plainOutput);

}  // namespace bbs_test
