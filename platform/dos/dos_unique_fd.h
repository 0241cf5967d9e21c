// A host file descriptor that closes itself.
#pragma once

#include <utility>

namespace dos {

// Closes a host descriptor; the result of the host's close.
int CloseHostDescriptor(int fd);

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes the descriptor held; returns the result of close (0 when none was held).
    int Reset(int fd = -1) {
        const int result = fd_ >= 0 ? CloseHostDescriptor(fd_) : 0;
        fd_ = fd;
        return result;
    }

private:
    int fd_ = -1;
};

}  // namespace dos
