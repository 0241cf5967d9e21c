// Opening what a resolution found, by the rule that keeps links from leading out (see
// dos_files_posix.cpp): shared by the file services and the checks made at the file server.
#pragma once

#include <sys/types.h>

#include <string>

#include "dos_resolved_name.h"
#include "dos_unique_fd.h"

namespace dos {

// Opens the entry resolved names with flags; the descriptor, or -1 with errno set. pathBuffer,
// when given, is room for the host path that is reused from call to call.
int OpenResolved(const ResolvedName& resolved, int flags, mode_t permissions = 0,
                 std::string* pathBuffer = nullptr);

// The directory that holds the entry resolved names, opened O_PATH by the same rule.
UniqueFd OpenHoldingDirectory(const ResolvedName& resolved);

}  // namespace dos
