// Watches the host path for the directory a session started with: one stat per event tells
// whether the path still leads to it (a mount that went away leaves its bare mount point, a
// directory renamed away leaves another one or none). A change is told once, and again when the
// directory is back; in between the session runs on with what it finds there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

class HostPathWatch {
public:
    // Remembers what path is now (a stat, and the file system's type).
    void Start(const std::string& path);
    // One stat of the path: a line to tell when what it leads to has changed since the last
    // check (what changed, or that the directory started with is back), else nothing.
    std::optional<std::string> Check();

    // What a stat and the file system's type show of the path; kind none when the stat failed.
    struct Identity {
        enum class Kind : std::uint8_t { none, directory, other } kind = Kind::none;
        std::uint64_t device = 0, inode = 0;
        long fileSystemType = 0;
        int error = 0;
    };

private:
    std::string path_;
    bool started_ = false;
    Identity start_, last_;
    bool away_ = false;  // last_ is not the directory started with
};

}  // namespace host
