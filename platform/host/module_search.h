// Where bbshost looks for a module file named on its command line.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// The file to load for --module `given`. A value with a '/' is a path and is used as it stands.
// A bare name is looked for only in the installed module directory (`moduleDir`, beside the
// program's own installation), never in the current directory: the file of that name there, or
// with ".so" added when the name has no extension. When neither exists the result is the first
// of them, so the loader's message names the place looked in; with no module directory (the
// program's own path unreadable) `given` comes back as it stands, and a bare name is refused
// by the load.
std::string FindModuleFile(const std::string& given, const std::filesystem::path& moduleDir);

// The installed module directory of the running program: the directory of /proc/self/exe
// followed by the relative path that the build records (../lib/semaphore-tools when installed
// under a prefix). Empty when the program's own path cannot be read.
std::filesystem::path InstalledModuleDirectory();

}  // namespace host
