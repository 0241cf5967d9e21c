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

// The local time moved by a signed number of seconds.
LocalTime Shifted(LocalTime when, long seconds);

}  // namespace bbs_test
