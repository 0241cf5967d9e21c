#include "platform/host/host_log.h"

#include <fcntl.h>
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
    // open fails (ENXIO) at once.
    dos::UniqueFd fd(::open(file.c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                            0666));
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
    // Writes may wait (a FIFO whose reader is slow): a line is never dropped for that.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags == -1 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) == -1) {
        return Problem{0, std::strerror(errno)};
    }
    fd_ = std::move(fd);
    file_ = file;
    lineCut_ = false;
    return Done();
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
    ssize_t wrote = 0;
    do {
        wrote = ::write(fd_.Get(), line.data(), line.size());
    } while (wrote < 0 && errno == EINTR);
    if (wrote == static_cast<ssize_t>(line.size())) {
        lineCut_ = false;
        return;
    }
    if (wrote <= 0) {  // nothing of the line went out
        std::fprintf(stderr, "bbshost: log file %s: a line could not be written (%s)\n",
                     file_.c_str(), wrote < 0 ? std::strerror(errno) : "nothing written");
        return;
    }
    lineCut_ = true;
    std::fprintf(stderr,
                 "bbshost: log file %s: a line could not be written whole (%zd of %zu bytes)\n",
                 file_.c_str(), wrote, line.size());
}

}  // namespace host
