#include "platform/host/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/dos/dos_unique_fd.h"

namespace host {

namespace {

const std::string kTooLarge = "is larger than 1 MiB";

}  // namespace

bool ReadConfigFile(const std::string& file, std::string& text, std::string& problem) {
    dos::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        problem = errno == ENOENT || errno == ENOTDIR
                      ? std::string("does not exist")
                      : "cannot be read: " + std::string(std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        problem = "cannot be read: " + std::string(std::strerror(errno));
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        problem = "is a directory";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = "is not a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(status.st_size) > kConfigFileLimit) {
        problem = kTooLarge;
        return false;
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            problem = "cannot be read: " + std::string(std::strerror(errno));
            return false;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > kConfigFileLimit) {  // it grew while it was read
            problem = kTooLarge;
            return false;
        }
    }
    text = std::move(content);
    return true;
}

}  // namespace host
