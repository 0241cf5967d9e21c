// Opening what a resolution found with any flags, by the rule that keeps links from leading out
// (the same as OpenResolvedFile of dos_host_files.h): for the `_posix` files, the file calls
// and the checks made at the file server.
#pragma once

#include <sys/types.h>

#include <string>

#include "dos_resolved_name.h"
#include "dos_unique_fd.h"

namespace dos {

// Opens the entry resolved names with flags: the whole path at once when no component of it is
// a link (so a directory swapped for a link since the name was resolved leads nowhere), else
// beneath the base, following only links that stay there; the descriptor, or -1 with errno set. pathBuffer,
// when given, is room for the host path that is reused from call to call.
int OpenResolved(const ResolvedName& resolved, int flags, mode_t permissions = 0,
                 std::string* pathBuffer = nullptr);

}  // namespace dos
