/*
 * Builds the result lines a test expects and reads real ones back into label and name, both from
 * the one outcome table. VokResults splits the output, has OutcomeStarting recognise each row, and
 * takes the name from the column where VokResultLine puts it. Rows that start with no known
 * outcome are skipped.
 */
#include "tests/support/vok_result_lines.h"

#include "tests/support/text_lines.h"

namespace bbs_test {

std::string ShownText(const VokOutcome& outcome) {
    std::string text = outcome.text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string VokResultLine(const VokOutcome& outcome, const std::string& name) {
    const std::string text = outcome.text;
    // Column 20 is index 19: the 7 characters of " OK => " get 12 blanks, while the 29 of the
    // timestamp error need their own row.
    if (text.size() >= kVokNameColumn - 1) {
        return ShownText(outcome) + "\n" + std::string(kVokNameColumn - 1, ' ') + name;
    }
    return text + std::string(kVokNameColumn - 1 - text.size(), ' ') + name;
}

const VokOutcome* OutcomeStarting(std::string_view row) {
    for (const VokOutcome& outcome : kVokOutcomes) {
        if (row.starts_with(ShownText(outcome))) return &outcome;
    }
    return nullptr;
}

std::ostream& operator<<(std::ostream& out, const VokResult& result) {
    return out << result.outcome << " " << result.name;
}

std::vector<VokResult> VokResults(const std::string& plainOutput) {
    std::vector<VokResult> results;
    const std::vector<std::string> lines = Lines(plainOutput);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const VokOutcome* outcome = OutcomeStarting(lines[i]);
        if (outcome == nullptr) continue;
        // A long outcome has its row to itself; the name is on the next.
        const bool ownRow = std::string_view(outcome->text).size() >= kVokNameColumn - 1;
        if (ownRow && i + 1 >= lines.size()) continue;
        // Stepping i past the name row keeps a name that itself looks like an outcome from being
        // read as another result.
        const std::string& nameRow = ownRow ? lines[++i] : lines[i];
        results.push_back({outcome->label, nameRow.size() >= kVokNameColumn
                                               ? nameRow.substr(kVokNameColumn - 1)
                                               : ""});
    }
    return results;
}

}  // namespace bbs_test
