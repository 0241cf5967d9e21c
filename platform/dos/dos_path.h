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
    std::vector<std::string> directories;  // "." and ".." and empty ones kept
    std::string last;                      // the final component; may be empty
};

// Splits text into a DosPath. Never fails: components are judged when they are resolved. The
// blanks that pad the end of a component's name field or extension field are dropped, as DOS
// does.
DosPath SplitDosPath(std::string_view text);

}  // namespace dos
