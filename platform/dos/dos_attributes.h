// The DOS attribute byte of a host entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_host_files.h"

namespace dos {

// Directory for a directory, archive for a regular file, system for anything else (FIFO,
// socket, device); read-only when the owner's write bit is clear; hidden when the name begins
// with a dot.
std::uint8_t AttributesOf(const HostStatus& st, std::string_view hostName);

// True when DOS treats the entry as read-only.
bool IsReadOnly(const HostStatus& st);

// True when the look alone tells what the host allows this process (of identity) on the entry
// st shows: the effective user owns it, whose rights are the mode's owner bits whatever access
// control list the file has, or holds CAP_DAC_OVERRIDE. For anyone else an access control
// list may grant or withhold what the group and others' bits say: the kernel is asked then.
bool LookDecidesAccess(const HostStatus& st, const HostIdentity& identity);

// Where the look decides (LookDecidesAccess): true when the host lets the process open the
// entry for reading (reads) and writing (writes), by the owner's bits, or anything for a
// process that overrides permissions. Nobody writes an immutable or append-only file.
bool LookAllows(const HostStatus& st, const HostIdentity& identity, bool reads, bool writes);

}  // namespace dos
