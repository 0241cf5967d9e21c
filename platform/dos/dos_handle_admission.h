// What every service that opens a file shares: taking the file into the handle table under
// the sharing rule, and making the handle an open kept into a descriptor open for use.
#pragma once

#include "dos_error_from_host.h"
#include "dos_handle_table.h"
#include "platform/dos/dos_host_files.h"
#include "dos_services.h"
#include "dos_sharing.h"

namespace dos {

struct Machine;

// The standard devices' handles, served by the host's standard streams.
inline constexpr Handle kStandardInput = 0;
inline constexpr Handle kStandardOutput = 1;
inline constexpr Handle kStandardError = 2;
inline bool IsStandardHandle(Handle handle) { return handle < HandleTable::kFirstFileHandle; }

// The host access of a DOS access code.
inline HostAccess AccessOf(const OpenMode& mode) {
    return mode.access == 0 ? HostAccess::read
           : mode.access == 1 ? HostAccess::write
                              : HostAccess::readWrite;
}

// The entry of a file that a create has just made, open for reading and writing as fd (which
// it takes), judged by st, the look through fd.
OpenFileEntry MadeFileEntry(UniqueFd&& fd, const HostStatus& st);

// Takes file into the handle table if no handle of this process forbids its mode: 4 when
// every handle is taken, 32 when sharing forbids it.
ErrorCode Admit(Machine& machine, OpenFileEntry&& file, Handle& handle);

// Makes the handle that an open kept (pathHandle) a descriptor open for the file's mode: the
// handle reopened through /proc/self/fd (or, without /proc, the host path opened without
// links), and the look after it shows that it is the very file judged. site says what a host
// error means.
ErrorCode OpenForUse(OpenFileEntry& file, ErrorSite site);

}  // namespace dos
