#include "platform/host/host_log.h"

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_services.h"
#include "platform/host/log_format.h"

namespace host {

bool HostLog::Open(const std::string& file, std::string& error) {
    std::FILE* opened = std::fopen(file.c_str(), "a");
    if (opened == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    file_.reset(opened);
    return true;
}

std::string LogStamp() {
    dos::SystemDate date{};
    dos::SystemTime time{};
    if (dos::GetSystemDate(date) != dos::kSuccess || dos::GetSystemTime(time) != dos::kSuccess) {
        return "0000-00-00 00:00:00";
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{date.year},
                  unsigned{date.month}, unsigned{date.day}, unsigned{time.hour},
                  unsigned{time.minute}, unsigned{time.second});
    return stamp;
}

void HostLog::Write(std::string_view source, std::string_view text) {
    if (!file_) return;
    std::string line = LogStamp();
    line += " [";
    AppendEscaped(line, source);
    line += "] ";
    AppendEscaped(line, text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file_.get());
    std::fflush(file_.get());
}

}  // namespace host
