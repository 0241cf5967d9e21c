// Reading the host's configuration file before it is parsed.
#pragma once

#include <cstddef>
#include <string>

#include "platform/host/host_result.h"

namespace host {

// A configuration file larger than this is refused: the host reads it whole.
inline constexpr std::size_t kConfigFileLimit = 1024 * 1024;

// The text of file, read whole. The file must be a regular file of at most kConfigFileLimit
// bytes, or the null device (character device 1:3, by whatever name), which is an empty
// configuration and is not read. It is opened without waiting, so a FIFO or any other device
// is refused at once and never read. Otherwise the problem ("does not exist", "is a directory",
// ...).
Result<std::string> ReadConfigFile(const std::string& file);

}  // namespace host
