#include "platform/host/host_path_watch.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dos/dos_lost_answers.h"

namespace host {

namespace {

using Identity = HostPathWatch::Identity;

Identity Look(const std::string& path) {
    Identity id;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        id.error = errno;
        return id;
    }
    id.kind = S_ISDIR(st.st_mode) ? Identity::Kind::directory : Identity::Kind::other;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    return id;
}

// The type of the file system that holds path; 0 when the question failed, error then what it
// answered.
long FileSystemType(const std::string& path, int* error = nullptr) {
    struct statfs fs{};
    if (::statfs(path.c_str(), &fs) == 0) return static_cast<long>(fs.f_type);
    if (error != nullptr) *error = errno;
    return 0;
}

bool SameEntry(const Identity& a, const Identity& b) {
    return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.error == b.error;
}

bool IsNetworkType(long type) {
    switch (static_cast<unsigned long>(type)) {
        case 0x65735546UL:  // FUSE
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x01021997UL:  // 9P
            return true;
        default:
            return false;
    }
}

std::string TypeText(long type) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(type));
    return text;
}

// The path without the separators at its end ("/" stays).
std::string Trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Whether the directory path is the root of a mount: its parent lies on another device (or is
// itself, at "/").
bool IsMountRoot(const std::string& path) {
    struct stat self{}, parent{};
    if (::stat(path.c_str(), &self) != 0 || ::stat((Trimmed(path) + "/..").c_str(), &parent) != 0) {
        return false;
    }
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// Whether prefix is the path itself or one of its directories.
bool Beneath(const std::string& path, const std::string& prefix) {
    if (prefix == "/") return false;  // the root is always mounted
    return path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                              path[prefix.size()] == '/');
}

// A mount table's fields unescape "\040" and the like.
std::string Unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7') {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The mount point that fstab lists for path (the longest of those that hold it) and that
// mountinfo does not list as mounted, with its type; empty when there is none.
std::pair<std::string, std::string> UnmountedFstabEntry(const std::string& path,
                                                        const std::string& fstab,
                                                        const std::string& mountinfo) {
    std::ifstream table(fstab);
    std::string line, best, bestType;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string source, point, type;
        if (!(fields >> source >> point >> type) || source.front() == '#') continue;
        point = Trimmed(Unescaped(point));
        if (Beneath(path, point) && point.size() > best.size()) {
            best = point;
            bestType = type;
        }
    }
    if (best.empty()) return {};
    std::ifstream mounts(mountinfo);
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (fields >> id >> parent >> device >> root >> point && Trimmed(Unescaped(point)) == best) {
            return {};
        }
    }
    return {best, bestType};
}

// Whether the server answers for the directory: a look-up of a name that nobody makes goes to
// it (a network client answers from its cache only for names it has seen);
// 0 for any answer (the name is not there, or is), else the error.
int AskServer(const std::string& path) {
    // A name of its own each time: no cache on the way (the kernel's, the client's) has seen it.
    static unsigned long asked = 0;
    const std::string name = "/.bbshost-reachable-" + std::to_string(::getpid()) + "-" +
                             std::to_string(++asked);
    struct stat st{};
    if (::lstat((Trimmed(path) + name).c_str(), &st) == 0) return 0;
    return dos::IsAnswerLostError(errno) ? errno : 0;
}

// On a network file system, the server is asked every so many checks.
constexpr int kServerQuestionChecks = 10;

constexpr const char* kRunsOn = "; the session runs on and says when it is back";

}  // namespace

void HostPathWatch::Start(const std::string& path, const std::string& fstab,
                          const std::string& mountinfo) {
    path_ = path;
    start_ = Look(path);
    int typeError = 0;
    start_.fileSystemType =
        start_.kind == Identity::Kind::none ? 0 : FileSystemType(path, &typeError);
    last_ = start_;
    away_ = false;
    outage_ = false;
    startLine_.reset();
    reached_ = start_.kind == Identity::Kind::directory;
    started_ = reached_ || dos::IsAnswerLostError(start_.error);
    if (!reached_) {
        if (started_) {
            startLine_ = Head() + "gone at the start (" + std::strerror(start_.error) +
                         "): the file server does not answer" + kRunsOn;
        }
        return;
    }
    mountRoot_ = IsMountRoot(path);
    // A network client may answer the stat from its cache: the server itself is asked (a
    // question of the file system's type that failed so has asked it already).
    if (dos::IsAnswerLostError(typeError) || IsNetworkType(start_.fileSystemType)) {
        if (const int error = dos::IsAnswerLostError(typeError) ? typeError : AskServer(path); error != 0) {
            outage_ = true;
            startLine_ = Head() + "gone at the start (" + std::strerror(error) +
                         "): the file server does not answer" + kRunsOn;
            return;
        }
    }
    const auto [point, type] = UnmountedFstabEntry(Trimmed(path), fstab, mountinfo);
    if (!point.empty()) {
        startLine_ = Head() + "a bare mount point at the start: " + point + " (" + type +
                     " in " + fstab + ") is not mounted, so the path is a directory of this " +
                     "machine's own (file system " + TypeText(start_.fileSystemType) + ")" + kRunsOn;
    }
}

// The start of every line the watch gives, built only for a line given.
std::string HostPathWatch::Head() const { return "host path " + path_ + ": "; }

std::optional<std::string> HostPathWatch::CheckServer(bool answersLost) {
    if (outage_) {
        if (AskServer(path_) != 0) return std::nullopt;
        outage_ = false;
        // Not known when the outage began at the start.
        if (start_.fileSystemType == 0) start_.fileSystemType = last_.fileSystemType = FileSystemType(path_);
        return Head() + "back: the file server answers again";
    }
    // Asked at lost answers, and every so many checks (an outage the calls do not meet).
    const bool due = ++checks_ % kServerQuestionChecks == 0;
    if (!(answersLost || due) || !IsNetworkType(last_.fileSystemType)) return std::nullopt;
    const int error = AskServer(path_);
    if (error == 0) {
        if (!answersLost) return std::nullopt;
        return Head() + "answers lost at this node's calls (the connection to the file server " +
               "dropped); the file server answers again";
    }
    if (!dos::IsAnswerLostError(error)) return std::nullopt;
    outage_ = true;
    return Head() + "gone (" + std::strerror(error) + "): the file server does not answer" + kRunsOn;
}

std::optional<std::string> HostPathWatch::Check(bool answersLost) {
    if (!started_) return std::nullopt;
    Identity now = Look(path_);
    if (!reached_) {
        // Started on a mount whose server did not answer: back once it is a directory.
        if (now.kind != Identity::Kind::directory) return std::nullopt;
        now.fileSystemType = FileSystemType(path_);
        start_ = last_ = now;
        reached_ = true;
        mountRoot_ = IsMountRoot(path_);
        if (!mountRoot_) {
            // The dead mount went away and left its bare mount point: back once it is mounted.
            return Head() + "a bare mount point now (file system " + TypeText(now.fileSystemType) +
                   "): the mount that did not answer is gone" + kRunsOn;
        }
        return Head() + "back: reachable now (file system " + TypeText(now.fileSystemType) + ")";
    }
    if (SameEntry(now, last_)) return CheckServer(answersLost);
    // Something else stands there now: its file system's type tells a mount come back (a new
    // mount of the same file system gets a new device number, its root the same inode).
    now.fileSystemType = now.kind == Identity::Kind::none ? 0 : FileSystemType(path_);
    last_ = now;
    outage_ = false;
    // A network file system mounted anew gets a new device number, its root the same inode.
    const bool back = now.kind == Identity::Kind::directory && now.inode == start_.inode &&
                      now.fileSystemType == start_.fileSystemType &&
                      (now.device == start_.device || IsNetworkType(now.fileSystemType));
    if (back) {
        if (!away_) return std::nullopt;  // the same directory all along, remounted meanwhile
        away_ = false;
        return Head() + "back: the directory the session started with (file system " +
               TypeText(now.fileSystemType) + ")";
    }
    // Started on a bare mount point (or a directory that was no mount's root), and now a file
    // system is mounted there: the one meant, from now on the one the session works with.
    if (now.kind == Identity::Kind::directory && now.device != start_.device && !mountRoot_ &&
        IsMountRoot(path_)) {
        const long before = start_.fileSystemType;
        start_ = now;
        mountRoot_ = true;
        away_ = false;
        return Head() + "back: mounted now (file system " + TypeText(now.fileSystemType) +
               "); the session started on its bare mount point (file system " + TypeText(before) +
               ")";
    }
    away_ = true;
    if (now.kind == Identity::Kind::none) {
        return Head() + "gone (" + std::strerror(now.error) +
               "): the directory the session started with cannot be reached";
    }
    if (now.kind == Identity::Kind::other) {
        return Head() + "replaced: it is no directory now";
    }
    if (now.device != start_.device) {
        return Head() + "another device (file system " + TypeText(now.fileSystemType) +
               ", started on " + TypeText(start_.fileSystemType) +
               "): a mount that went away leaves its bare mount point";
    }
    return Head() + "replaced by another directory (the one the session started with was " +
           "renamed away or removed)";
}

}  // namespace host
