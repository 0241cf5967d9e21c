/*
 * Splits text at each LF and drops one CR before it; a final line end adds no empty last line.
 */
#include "tests/support/text_lines.h"

#include <sstream>

namespace bbs_test {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace bbs_test
