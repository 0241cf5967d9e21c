// Resolving the DOS name of a file for the file services: the DOS error that each outcome of
// the resolution means to a service, and the look or the handle that confirms a resolution,
// made again when the entry shows gone.
#pragma once

#include <string_view>

#include "dos_error.h"
#include "platform/dos/dos_host_files.h"
#include "dos_path.h"
#include "dos_path_resolver.h"
#include "platform/dos/dos_resolved_name.h"

namespace dos {

struct Machine;

// The open, look or stamp found the entry gone (or a directory on its way): what a
// resolution that was not verified on the host may cure by resolving again.
bool MayHaveMoved(HostError error);

// Resolves the name of an entry that must exist and is not a directory reference: 3 for a
// missing directory, 2 for a missing or impossible name, 5 for "." or ".." and for a directory
// link that leads out of the drive. resolved is to be used only on success.
ErrorCode ResolveExistingFile(Machine& machine, const DosPath& path, ResolvedName& resolved,
                              Verification verification = Verification::byLookup);

// Resolves the name that a file is to be made under (a create, a rename's new name), checking
// the listing so that no second variant of a name in another case is made: 3 for a bad
// directory or name, 5 for "." or ".." and for a link that leads out of the drive. An existing
// entry is no error here: the create opens it, and the rename's placement refuses it itself.
// verification: byCaller where the caller takes no look at the entry of its own (5Ah judging
// the name its temporary file is for).
ErrorCode ResolveNameToMake(Machine& machine, std::string_view name, ResolvedName& resolved,
                            Verification verification = Verification::forCreate);

// Looks at what resolved names. A resolution that the look shows gone is made again, checked
// on the host, and looked at once more; resolved is that second one then.
ErrorCode StatResolved(Machine& machine, const DosPath& path, ResolvedName& resolved,
                       HostStatus& st);

// Opens a handle to what resolved names and looks at it through the handle, resolving again
// as StatResolved does when the entry shows gone.
ErrorCode OpenHandleResolved(Machine& machine, const DosPath& path, ResolvedName& resolved,
                             UniqueFd& handle, HostStatus& st);

struct FoundEntry;  // dos_directory_cache.h

// The entry a find has just handed over for name (FoundEntry), or null. One whose host name is
// another case of the name found stays handed over only while the directory its search listed
// still has no entry of the found name's exact spelling, which would win (looked at now);
// else the hand-over ends and name goes the usual way.
const FoundEntry* HandedOver(Machine& machine, std::string_view name);
// The same for the open, which takes it: it is held no longer.
FoundEntry* TakeHandedOver(Machine& machine, std::string_view name);

}  // namespace dos
