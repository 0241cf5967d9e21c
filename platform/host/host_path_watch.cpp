#include "platform/host/host_path_watch.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

long FileSystemType(const std::string& path) {
    struct statfs fs{};
    return ::statfs(path.c_str(), &fs) == 0 ? static_cast<long>(fs.f_type) : 0;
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

}  // namespace

void HostPathWatch::Start(const std::string& path) {
    path_ = path;
    start_ = Look(path);
    start_.fileSystemType = FileSystemType(path);
    last_ = start_;
    away_ = false;
    started_ = start_.kind == Identity::Kind::directory;
}

std::optional<std::string> HostPathWatch::Check() {
    if (!started_) return std::nullopt;
    Identity now = Look(path_);
    if (SameEntry(now, last_)) return std::nullopt;
    // Something else stands there now: its file system's type tells a mount come back (a new
    // mount of the same file system gets a new device number, its root the same inode).
    now.fileSystemType = now.kind == Identity::Kind::none ? 0 : FileSystemType(path_);
    last_ = now;
    const std::string head = "host path " + path_ + ": ";
    // A network file system mounted anew gets a new device number, its root the same inode.
    const bool back = now.kind == Identity::Kind::directory && now.inode == start_.inode &&
                      now.fileSystemType == start_.fileSystemType &&
                      (now.device == start_.device || IsNetworkType(now.fileSystemType));
    if (back) {
        if (!away_) return std::nullopt;  // the same directory all along, remounted meanwhile
        away_ = false;
        return head + "back: the directory the session started with (file system " +
               TypeText(now.fileSystemType) + ")";
    }
    away_ = true;
    if (now.kind == Identity::Kind::none) {
        return head + "gone (" + std::strerror(now.error) +
               "): the directory the session started with cannot be reached";
    }
    if (now.kind == Identity::Kind::other) {
        return head + "replaced: it is no directory now";
    }
    if (now.device != start_.device) {
        return head + "another device (file system " + TypeText(now.fileSystemType) +
               ", started on " + TypeText(start_.fileSystemType) +
               "): a mount that went away leaves its bare mount point";
    }
    return head + "replaced by another directory (the one the session started with was " +
           "renamed away or removed)";
}

}  // namespace host
