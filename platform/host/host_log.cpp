#include "platform/host/host_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_services.h"
#include "platform/host/log_format.h"

namespace host {

Result<void> HostLog::Open(const std::string& file) {
    // O_NONBLOCK: opening a FIFO for writing waits for a reader otherwise; without one the
    // open fails (ENXIO) at once. A missing file is made with O_EXCL, so that this log knows
    // it made it (a start that fails removes it again while it is empty).
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool created = false;
    dos::UniqueFd fd(::open(file.c_str(), kFlags));
    if (!fd && errno == ENOENT) {
        fd.Reset(::open(file.c_str(), kFlags | O_CREAT | O_EXCL, 0666));
        created = static_cast<bool>(fd);
        // Made by another meanwhile, or a link to a missing file: opened as it stands.
        if (!fd && errno == EEXIST) fd.Reset(::open(file.c_str(), kFlags | O_CREAT, 0666));
    }
    if (!fd) {
        return Problem{0, errno == ENXIO ? "a FIFO without a reader (or a socket)"
                                         : std::strerror(errno)};
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        return Problem{0, std::strerror(errno)};
    }
    if (!S_ISREG(status.st_mode) && !S_ISCHR(status.st_mode) && !S_ISFIFO(status.st_mode)) {
        return Problem{0, "neither a regular file, a character device nor a FIFO"};
    }
    // A regular file is written as it comes (it cannot be polled); a FIFO or a device stays
    // non-blocking, and a line waits for it in poll, at most the wait limit.
    regular_ = S_ISREG(status.st_mode);
    if (regular_) {
        const int flags = ::fcntl(fd.Get(), F_GETFL);
        if (flags == -1 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) == -1) {
            return Problem{0, std::strerror(errno)};
        }
    }
    fd_ = std::move(fd);
    file_ = file;
    created_ = created;
    stalled_ = false;
    lineCut_ = false;
    return Done();
}

bool HostLog::RemoveIfCreatedEmpty() {
    if (!fd_ || !created_) return false;
    struct stat held {}, named {};
    if (::fstat(fd_.Get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_size != 0) return false;
    // Only the file this log made, still under its name.
    if (::stat(file_.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
        return false;
    }
    if (::unlink(file_.c_str()) != 0) return false;
    fd_.Reset();
    created_ = false;
    return true;
}

namespace {

bool Earlier(const dos::SystemTime& a, const dos::SystemTime& b) {
    const auto key = [](const dos::SystemTime& t) {
        return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    };
    return key(a) < key(b);
}

// Readings of the time and the date that disagree (midnight between them) are taken again
// this many times at most; a clock that keeps going back cannot hold a log line up.
constexpr int kStampReadings = 4;

}  // namespace

std::string LogStamp() {
    // The date is read between two readings of the time. When the second is earlier than the
    // first, midnight came in between and the date may belong to either day: all three are
    // read again. Otherwise the date is the day of both times.
    dos::SystemDate date{};
    dos::SystemTime before{}, after{};
    for (int reading = 0; reading < kStampReadings; ++reading) {
        if (dos::GetSystemTime(before) != dos::kSuccess ||
            dos::GetSystemDate(date) != dos::kSuccess ||
            dos::GetSystemTime(after) != dos::kSuccess) {
            return "0000-00-00 00:00:00";
        }
        if (!Earlier(after, before)) break;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{date.year},
                  unsigned{date.month}, unsigned{date.day}, unsigned{after.hour},
                  unsigned{after.minute}, unsigned{after.second});
    return stamp;
}

std::size_t HostLog::WriteWaiting(std::string_view line, int& error) {
    using Clock = std::chrono::steady_clock;
    // A log that took nothing of the last line gets one try, without waiting.
    const Clock::time_point deadline =
        Clock::now() + (stalled_ ? std::chrono::milliseconds(0) : waitLimit_);
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t wrote = ::write(fd_.Get(), line.data() + done, line.size() - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !regular_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                error = EAGAIN;
                break;
            }
            pollfd room{fd_.Get(), POLLOUT, 0};
            if (::poll(&room, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
                error = errno;
                break;
            }
            continue;
        }
        error = wrote < 0 ? errno : 0;
        break;
    }
    return done;
}

void HostLog::Write(std::string_view source, std::string_view text) {
    if (!fd_) return;
    std::string line;
    if (lineCut_) line += '\n';
    line += LogStamp();
    line += " [";
    AppendEscaped(line, source);
    line += "] ";
    AppendEscaped(line, text);
    line += '\n';
    int error = 0;
    const std::size_t wrote = WriteWaiting(line, error);
    if (wrote == line.size()) {
        lineCut_ = false;
        stalled_ = false;
        return;
    }
    if (error == EAGAIN) {
        // The log took no more within the wait limit: the line is dropped, and counted.
        ++dropped_;
        stalled_ = true;
        if (wrote > 0) lineCut_ = true;
        return;
    }
    if (wrote == 0) {  // nothing of the line went out
        std::fprintf(stderr, "bbshost: log file %s: a line could not be written (%s)\n",
                     file_.c_str(), error != 0 ? std::strerror(error) : "nothing written");
        return;
    }
    lineCut_ = true;
    std::fprintf(stderr,
                 "bbshost: log file %s: a line could not be written whole (%zu of %zu bytes)\n",
                 file_.c_str(), wrote, line.size());
}

}  // namespace host
