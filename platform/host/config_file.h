// Reading the host's configuration file before it is parsed.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// A configuration file larger than this is refused: the host reads it whole.
inline constexpr std::size_t kConfigFileLimit = 1024 * 1024;

// Reads file whole into text. The file must be a regular file of at most kConfigFileLimit
// bytes; it is opened without waiting, so a FIFO or a device is refused at once and never read.
// Returns false with the problem ("does not exist", "is a directory", ...) otherwise.
bool ReadConfigFile(const std::string& file, std::string& text, std::string& problem);

}  // namespace host
