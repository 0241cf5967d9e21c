/*
 * Opens the configuration file, decides from the open descriptor whether it may be read, and then
 * reads it whole under the size limit. Each failure comes back as a Problem with exit code 0,
 * leaving the code to the caller.
 */
#include "platform/host/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/dos/dos_unique_fd.h"

namespace host {

namespace {

constexpr const char* kTooLarge = "is larger than 1 MiB";

// The null device, character device 1:3 whatever its name: the usual way to say "no
// configuration".
bool IsNullDevice(const struct stat& status) {
    return S_ISCHR(status.st_mode) && major(status.st_rdev) == 1 && minor(status.st_rdev) == 3;
}

}  // namespace

Result<std::string> ReadConfigFile(const std::string& file) {
    dos::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR) return Problem{0, "does not exist"};
        return Problem{0, "cannot be read: " + std::string(std::strerror(errno))};
    }
    struct stat status {};
    // Asks about the descriptor, not the path, so the checks hold for the very file that is read
    // below even if the name is moved meanwhile.
    if (::fstat(fd.Get(), &status) != 0) {
        return Problem{0, "cannot be read: " + std::string(std::strerror(errno))};
    }
    if (IsNullDevice(status)) return std::string();  // empty, and never read
    if (S_ISDIR(status.st_mode)) {
        return Problem{0, "is a directory"};
    }
    if (!S_ISREG(status.st_mode)) {
        return Problem{0, "is not a regular file"};
    }
    // Exactly 1048576 bytes still pass; one more is refused before anything is read.
    if (static_cast<std::uint64_t>(status.st_size) > kConfigFileLimit) {
        return Problem{0, kTooLarge};
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            return Problem{0, "cannot be read: " + std::string(std::strerror(errno))};
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
        // Tested after each block, so the text exceeds the limit by at most one buffer before the
        // read is given up.
        if (content.size() > kConfigFileLimit) {  // it grew while it was read
            return Problem{0, kTooLarge};
        }
    }
    return content;
}

}  // namespace host
