// A DOS path taken apart: drive letter, whether it starts at the root, the directory
// components and the final component. Backslash and slash both separate.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct DosPath {
    std::optional<char> drive;             // upper case, when the path starts with "X:"
    bool rooted = false;                   // starts with a separator (after the drive)
    std::vector<std::string> directories;  // as written, "." and ".." and empty ones kept
    std::string last;                      // the final component as written; may be empty
};

// Splits text into a DosPath. Never fails: components are judged when they are resolved.
DosPath SplitDosPath(std::string_view text);

}  // namespace dos
