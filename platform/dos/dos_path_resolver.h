// Resolution of DOS names to host paths, one component at a time and whatever their case,
// through the directory cache. Drive letters map through the machine's drive map; a name
// without a drive is on the host's own file system (a rooted one from /, others from the
// current directory).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "dos_directory_cache.h"
#include "dos_error.h"
#include "dos_path.h"

namespace dos {

using DriveMap = std::map<char, std::string>;

enum class Resolution {
    Found,            // the entry exists; hostName is its name on the host
    Absent,           // the directory exists but holds no such entry; hostName is the name given
    BadDirectory,     // the drive, or a directory on the way, is missing or not a directory
    BadName,          // the final component is empty or not a name DOS can hold
    DirectoryItself,  // the name ends in "." or "..": directory is the directory it names
};

struct ResolvedName {
    std::string directory;  // the host directory that holds the entry
    std::string hostName;
    // directory joined with hostName (just directory for DirectoryItself).
    std::string HostPath() const;
};

// Joins a host directory and a name with one slash.
std::string JoinHostPath(const std::string& directory, std::string_view name);

// Resolves the directory part of path (everything but its last component) to a host
// directory. Returns 0, or 3 (path not found) for an unmapped drive, a component that is
// empty, not a valid name or not found, or a ".." above the root; hostDirectory is untouched
// then. The directory itself is not checked here: the next lookup in it does that.
ErrorCode ResolveDirectoryPart(const DosPath& path, const DriveMap& drives, DirectoryCache& cache,
                               std::string& hostDirectory);

// Resolves a whole name. out is filled for Found, Absent and DirectoryItself.
Resolution ResolveName(std::string_view dosName, const DriveMap& drives, DirectoryCache& cache,
                       ResolvedName& out);

}  // namespace dos
