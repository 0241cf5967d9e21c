// Text split into lines, as the tests compare program output line by line.
#pragma once

#include <string>
#include <vector>

namespace bbs_test {

// The lines of text without their line ends (LF or CR LF).
std::vector<std::string> Lines(const std::string& text);

}  // namespace bbs_test
