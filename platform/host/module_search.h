// Where bbshost looks for a module file named on its command line.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// The file to load for --module `given`. A value with a directory part is used as it stands. A
// bare name is the file of that name in the current directory when there is one; otherwise the
// file in the installed module directory (`moduleDir`, beside the program's own installation),
// with ".so" added when the name has no extension. Returns `given` unchanged when none exists, so
// the loader's message names what the user typed.
std::string FindModuleFile(const std::string& given, const std::filesystem::path& moduleDir);

// The installed module directory of the running program: the directory of /proc/self/exe
// followed by the relative path that the build records (../lib/semaphore-tools when installed
// under a prefix). Empty when the program's own path cannot be read.
std::filesystem::path InstalledModuleDirectory();

}  // namespace host
