// Files in a host path as the tests set them up: empty or with content, stamped at a local
// date and time, read-only.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace bbs_test {

struct LocalTime {
    int year, month, day, hour, minute, second;
};

// Writes content into path (creating or truncating it).
void WriteFile(const std::filesystem::path& path, const std::string& content = "");

// Sets the file's modification time to the local date and time (the tests run with TZ=UTC).
void StampFile(const std::filesystem::path& path, LocalTime when);
// Sets the modification time of the file (or directory) to seconds since 1970 UTC.
void StampFile(const std::filesystem::path& path, std::time_t seconds);
// The modification time of the file (or directory) in seconds since 1970 UTC; -1 when there is
// no such file.
std::time_t ModifiedAt(const std::filesystem::path& path);

// Clears every write bit of the file: the DOS layer then refuses to delete it.
void MakeReadOnly(const std::filesystem::path& path);

// The file's whole content.
std::string ReadWholeFile(const std::filesystem::path& path);

// The date and time read as UTC, in seconds since 1970.
std::time_t UtcSeconds(LocalTime when);

// The C library's own answers in the zone that TZ names (or /etc/localtime): the reference that
// the conversions between host times and local dates are held to.
// The seconds since 1970 of a local date and time as mktime resolves it, daylight saving time
// left to the zone (a time in a spring-forward gap is taken with the offset before it).
std::time_t LibraryLocalSeconds(LocalTime when);
// The local date and time of seconds since 1970, as localtime_r gives them.
LocalTime LibraryLocalTime(std::time_t seconds);

// The local time moved by a signed number of seconds.
LocalTime Shifted(LocalTime when, long seconds);

}  // namespace bbs_test
