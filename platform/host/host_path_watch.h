// Watches the host path for the directory a session started with: one stat per event tells
// whether the path still leads to it (a mount that went away leaves its bare mount point, a
// directory renamed away leaves another one or none). A change is told once, and again when the
// directory is back; in between the session runs on with what it finds there. What the path is
// at the start is told at once when it is no reachable directory of the file system meant: a
// mount whose server does not answer, or a bare mount point (one that /etc/fstab lists and
// that is not mounted); "back" follows when it is reachable, or mounted. An outage that the
// stat does not see (a network client answers it from its cache) shows as answers lost at the
// session's calls: the watch then asks the server itself (the look-up of a name that nobody
// makes), at the start and every tenth check too, and tells the outage, and again when the
// server answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

class HostPathWatch {
public:
    // Remembers what path is now (a stat, and the file system's type); fstab is the table of
    // file systems that the system mounts, mountinfo the list of this process's mounts.
    void Start(const std::string& path, const std::string& fstab = "/etc/fstab",
               const std::string& mountinfo = "/proc/self/mountinfo");
    // The line to tell at once when the path is not what it was meant to be at the start (a
    // dead mount, a bare mount point), else nothing.
    const std::optional<std::string>& StartLine() const { return startLine_; }
    // One stat of the path: a line to tell when what it leads to has changed since the last
    // check (what changed, or that the directory started with is back), else nothing.
    // answersLost: calls of the session have answered that the server's answer was lost since
    // the last check.
    std::optional<std::string> Check(bool answersLost = false);

    // What a stat and the file system's type show of the path; kind none when the stat failed.
    struct Identity {
        enum class Kind : std::uint8_t { none, directory, other } kind = Kind::none;
        std::uint64_t device = 0, inode = 0;
        long fileSystemType = 0;
        int error = 0;
    };

private:
    std::string Head() const;
    std::optional<std::string> CheckServer(bool answersLost);

    std::string path_;
    bool started_ = false;
    bool reached_ = false;    // the path has been a directory (start_ holds it)
    bool mountRoot_ = false;  // at the start, the path was the root of a mount
    bool outage_ = false;     // the server does not answer (told by lost answers)
    int checks_ = 0;
    Identity start_, last_;
    bool away_ = false;  // last_ is not the directory started with
    std::optional<std::string> startLine_;
};

}  // namespace host
