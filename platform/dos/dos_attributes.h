// The DOS attribute byte of a host entry.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

namespace dos {

// Directory for a directory, archive for a regular file, system for anything else (FIFO,
// socket, device); read-only when the owner's write bit is clear; hidden when the name begins
// with a dot.
std::uint8_t AttributesOf(const struct stat& st, std::string_view hostName);

// True when DOS treats the entry as read-only.
bool IsReadOnly(const struct stat& st);

}  // namespace dos
