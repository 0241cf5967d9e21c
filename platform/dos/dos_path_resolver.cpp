#include "dos_path_resolver.h"

#include <vector>

#include "dos_short_name.h"

namespace dos {

namespace {

// "NAME." is the same name as "NAME" to DOS.
std::string WithoutTrailingDot(std::string name) {
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

bool IsDirectoryReference(std::string_view component) {
    return component == "." || component == "..";
}

}  // namespace

std::string JoinHostPath(const std::string& directory, std::string_view name) {
    std::string out = directory;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string ResolvedName::HostPath() const {
    return hostName.empty() ? directory : JoinHostPath(directory, hostName);
}

ErrorCode ResolveDirectoryPart(const DosPath& path, const DriveMap& drives, DirectoryCache& cache,
                               std::string& hostDirectory) {
    std::string base;
    // Only a relative name on the host's own file system may climb above where it starts.
    bool mayClimb = false;
    if (path.drive) {
        const auto mapped = drives.find(*path.drive);
        if (mapped == drives.end()) return kPathNotFound;
        base = mapped->second;
    } else if (path.rooted) {
        base = "/";
    } else {
        base = ".";
        mayClimb = true;
    }

    std::vector<std::string> stack;
    auto current = [&] {
        std::string dir = base;
        for (const auto& part : stack) dir = JoinHostPath(dir, part);
        return dir;
    };
    for (const auto& component : path.directories) {
        if (component == ".") continue;
        if (component == "..") {
            if (!stack.empty() && stack.back() != "..") {
                stack.pop_back();
            } else if (mayClimb) {
                stack.emplace_back("..");
            } else {
                return kPathNotFound;  // DOS has nothing above the root
            }
            continue;
        }
        if (!IsValidFileName(component)) return kPathNotFound;
        const std::string name = WithoutTrailingDot(component);
        const auto lookup = cache.Find(current(), name);
        if (lookup.error != 0 || !lookup.hostName) return kPathNotFound;
        stack.push_back(*lookup.hostName);
    }
    hostDirectory = current();
    return kSuccess;
}

Resolution ResolveName(std::string_view dosName, const DriveMap& drives, DirectoryCache& cache,
                       ResolvedName& out) {
    DosPath path = SplitDosPath(dosName);
    if (IsDirectoryReference(path.last)) {
        path.directories.push_back(std::move(path.last));
        path.last.clear();
        std::string directory;
        if (ResolveDirectoryPart(path, drives, cache, directory) != kSuccess) {
            return Resolution::BadDirectory;
        }
        out = ResolvedName{directory, {}};
        return Resolution::DirectoryItself;
    }
    std::string directory;
    if (ResolveDirectoryPart(path, drives, cache, directory) != kSuccess) {
        return Resolution::BadDirectory;
    }
    if (!IsValidFileName(path.last)) return Resolution::BadName;
    const std::string name = WithoutTrailingDot(path.last);
    const auto lookup = cache.Find(directory, name);
    if (lookup.error != 0) return Resolution::BadDirectory;
    if (lookup.hostName) {
        out = ResolvedName{directory, *lookup.hostName};
        return Resolution::Found;
    }
    out = ResolvedName{directory, name};
    return Resolution::Absent;
}

}  // namespace dos
