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
    // A host directory that the components start from, taken as the host names it (its own
    // components are never DOS names); like a drive's root, no link leads out of it.
    std::optional<std::string> hostBase;
};

// Splits text into a DosPath. Never fails: components are judged when they are resolved. The
// blanks that pad the end of a component's name field or extension field are dropped, as DOS
// does.
DosPath SplitDosPath(std::string_view text);

// The directory part of name as written: up to and including its last separator, else its drive
// ("C:"), else nothing. Joined with a name that holds no separator and no colon, it splits into
// the same drive, root and directories as name, with that name as its last component.
std::string DosDirectoryText(std::string_view name);

// When name begins with the text of the host directory base (with or without its final '/'),
// the rest of name as a DOS path beneath base; nothing when it does not (or base is empty, or
// nothing follows it).
std::optional<DosPath> SplitDosPathUnder(std::string_view base, std::string_view name);

}  // namespace dos
