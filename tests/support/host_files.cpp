/*
 * Writes, stamps and reads host files for tests, and converts between calendar dates and seconds
 * since 1970. Conversions that start from a LocalTime go through ToTm, after which the caller
 * picks the zone rule: timegm for UTC, mktime for the process's zone. The LocalTime form of
 * StampFile hands its seconds to the other form, which sets the times. A failed write or stamp
 * throws.
 */
#include "tests/support/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace bbs_test {

namespace {

// struct tm counts years from 1900 and months from 0, so 2026-12-22 becomes tm_year 126, tm_mon
// 11, tm_mday 22. tm_isdst 0 declares standard time; LibraryLocalSeconds overrides it with -1 so
// that the zone decides.
std::tm ToTm(LocalTime when) {
    std::tm fields{};
    fields.tm_year = when.year - 1900;
    fields.tm_mon = when.month - 1;
    fields.tm_mday = when.day;
    fields.tm_hour = when.hour;
    fields.tm_min = when.minute;
    fields.tm_sec = when.second;
    fields.tm_isdst = 0;
    return fields;
}

}  // namespace

void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void StampFile(const std::filesystem::path& path, LocalTime when) {
    std::tm fields = ToTm(when);
    StampFile(path, mktime(&fields));
}

std::time_t UtcSeconds(LocalTime when) {
    std::tm fields = ToTm(when);
    return timegm(&fields);
}

void StampFile(const std::filesystem::path& path, std::time_t seconds) {
    // Access and modification time are both given, so neither is left as it was.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot stamp " + path.string());
    }
}

std::time_t ModifiedAt(const std::filesystem::path& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

void MakeReadOnly(const std::filesystem::path& path) {
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::time_t LibraryLocalSeconds(LocalTime when) {
    std::tm fields = ToTm(when);
    fields.tm_isdst = -1;
    return mktime(&fields);
}

LocalTime LibraryLocalTime(std::time_t seconds) {
    std::tm fields{};
    if (localtime_r(&seconds, &fields) == nullptr) {
        throw std::runtime_error("localtime_r cannot take " + std::to_string(seconds) + " apart");
    }
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
            fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

LocalTime Shifted(LocalTime when, long seconds) {
    std::tm fields = ToTm(when);
    // mktime carries a seconds field outside 0 to 59 into the other fields: 23:59:50 moved by 20
    // gives tm_sec 70 and comes back as 00:00:10 on the next day.
    fields.tm_sec += static_cast<int>(seconds);
    mktime(&fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
            fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

}  // namespace bbs_test
