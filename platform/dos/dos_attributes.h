// The DOS attribute byte of a host entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos_host_files.h"

namespace dos {

// Directory for a directory, archive for a regular file, system for anything else (FIFO,
// socket, device); read-only when the owner's write bit is clear; hidden when the name begins
// with a dot.
std::uint8_t AttributesOf(const HostStatus& st, std::string_view hostName);

// True when DOS treats the entry as read-only.
bool IsReadOnly(const HostStatus& st);

// True when the host lets a process of identity open the entry st shows for reading (reads)
// and writing (writes), judged from the look alone: the owner's, the group's or the others'
// permission bits, whichever apply to identity (the effective user 0 reads and writes
// anything); nobody writes an immutable or append-only file. Access control lists are not
// consulted: the mode's bits stand for them.
bool HostAllows(const HostStatus& st, const HostIdentity& identity, bool reads, bool writes);

}  // namespace dos
