// Where a DOS name led on the host: the directory that holds the entry, the entry's host name,
// and the base directory beneath which no link may lead (the drive's root for a name with a
// drive, else the directory that holds the name).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos_host_files.h"

namespace dos {

// Joins a host directory and a name with one slash.
std::string JoinHostPath(const std::string& directory, std::string_view name);

struct ResolvedName {
    std::string directory;  // the host directory that holds the entry
    std::string hostName;
    // false: not yet confirmed on the host (the exact spelling untried, or a variant from a
    // listing checked up to a second ago); the caller's own stat or open confirms it, and on
    // noEntry or notADirectory it resolves again with RetryAfterMiss.
    bool verified = true;
    bool fromListing = false;
    std::string base;      // no link may lead out of it; empty: directory
    bool viaLink = false;  // a directory on the way from base is a link (that stays beneath)
    // What the resolution's own look at the exact spelling showed a moment ago, when it found
    // the entry so: the service that asked for the resolution takes it instead of looking again.
    std::optional<HostStatus> seen;

    // directory joined with hostName (just directory for DirectoryItself).
    std::string HostPath() const;
    // The same written into buffer, whose room is reused from call to call; returns buffer.
    const std::string& HostPathIn(std::string& buffer) const;
    // The same path relative to base, components joined by '/' ("." for base itself).
    std::string RelativeToBase() const;
    const std::string& Base() const { return base.empty() ? directory : base; }
};

}  // namespace dos
