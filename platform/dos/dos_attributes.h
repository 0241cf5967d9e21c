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

}  // namespace dos
