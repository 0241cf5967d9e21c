// Resolution of DOS names to host paths, one component at a time and whatever their case,
// through the directory cache. Drive letters map through the machine's drive map; a name
// without a drive is on the host's own file system (a rooted one from /, others from the
// current directory).
//
// A directory part, once resolved, is remembered with the device and inode of the directory
// it led to. It is trusted while lookups through it reach an entry, or check the directory and
// find it the same; otherwise it is resolved component by component again. So a name costs
// one look at its exact spelling however deep it lies. Directory parts that climb with ".."
// are always resolved anew.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "dos_directory_cache.h"
#include "dos_error.h"
#include "dos_path.h"
#include "platform/dos/dos_resolved_name.h"

namespace dos {

using DriveMap = std::map<char, std::string>;

enum class Resolution {
    Found,            // the entry exists; hostName is its name on the host
    Absent,           // the directory exists but holds no such entry; hostName is the name given
    BadDirectory,     // the drive, or a directory on the way, is missing or not a directory
    BadName,          // the final component is empty or not a name DOS can hold
    DirectoryItself,  // the name ends in "." or "..": directory is the directory it names
    LeadsOut,         // a directory on the way is a link that leads out of the drive
};

// How much of a resolution the resolver checks on the host itself.
enum class Verification {
    // The name is looked up by the directory cache's rule: its exact spelling on the host,
    // else the listing for another case.
    byLookup,
    // A name in a directory part that resolved in exact case comes back in its exact spelling
    // without a look at the host (verified false): the caller's own stat or open of it is the
    // first try of the rule, since the exact case always wins.
    byCaller,
    // After the caller found nothing where an unverified resolution pointed: see RetryAfterMiss.
    afterExactMiss,    // the exact spelling is gone: only the listing is consulted
    afterListingMiss,  // a variant from the listing is gone: the listing is checked now
    // Before a create: the listing is checked now, so that no second variant of a name that
    // exists in another case is made.
    forCreate,
};

// Looks at the entry resolved names, following a link only while it stays beneath the name's
// base (the drive's root, or the directory that holds a name without a drive): none, or what
// failed (IsLeadingOut when a link leads out, which DOS answers with 5).
HostError LookAtResolved(const ResolvedName& resolved, HostStatus& status);
// The same, building the host path in pathBuffer (whose room is reused from call to call).
HostError LookAtResolved(const ResolvedName& resolved, HostStatus& status, std::string& pathBuffer);

// Opens a handle to the entry resolved names by the same rule (no link on the way from the base,
// a final link followed only while it stays beneath it) and looks at it through the handle:
// the fresh look whose handle is then the file judged. none, or what failed, as above.
HostError OpenHandleAtResolved(const ResolvedName& resolved, UniqueFd& handle,
                               HostStatus& status, std::string& pathBuffer);

// How to resolve again after the caller's stat or open found nothing where missed pointed.
Verification RetryAfterMiss(const ResolvedName& missed);

// Where a directory part led: the host directory, the base beneath which no link may lead,
// and whether a directory on the way from that base is a link.
struct HostDirectory {
    std::string path;
    std::string base;
    bool viaLink = false;
};

// Resolves the directory part of path (everything but its last component) to a host
// directory. Returns 0, or 3 (path not found) for an unmapped drive, a component that is
// empty, not a valid name or not found, or a ".." above the root, or 5 for a component that is
// a link leading out of the drive; out is untouched then. The directory itself is not checked
// here: the next lookup in it does that.
ErrorCode ResolveDirectoryPart(const DosPath& path, const DriveMap& drives, DirectoryCache& cache,
                               HostDirectory& out);

// Looks name (a valid final component, without a trailing dot) up in the directory part of
// path. Returns Found, Absent, BadDirectory or LeadsOut; out is filled for Found and Absent.
Resolution LookUpName(const DosPath& path, std::string_view name, const DriveMap& drives,
                      DirectoryCache& cache, ResolvedName& out,
                      Verification verification = Verification::byLookup);

// Resolves a whole name. out is filled for Found, Absent and DirectoryItself.
Resolution ResolveName(std::string_view dosName, const DriveMap& drives, DirectoryCache& cache,
                       ResolvedName& out, Verification verification = Verification::byLookup);
// The same for a name already split (SplitDosPath, SplitDosPathUnder).
Resolution ResolvePath(DosPath path, const DriveMap& drives, DirectoryCache& cache,
                       ResolvedName& out, Verification verification = Verification::byLookup);

}  // namespace dos
