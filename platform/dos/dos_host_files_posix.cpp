/*
 * Looks at host entries by path and lists directories, answering 0 or the host's error number.
 * stat or lstat fills a struct stat, which HostStatusOf turns into a HostStatus; out is written
 * only on success. The small calls at the end let callers recognise or produce two of these errors
 * without naming errno values themselves.
 */
#include "dos_host_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "dos_host_beneath_posix.h"
#include "dos_host_status_posix.h"
#include "dos_unique_fd.h"

namespace dos {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

HostTime HostTimeOf(const timespec& time) {
    return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int32_t>(time.tv_nsec)};
}

HostStatus HostStatusOf(const struct stat& st) {
    HostStatus out;
    out.kind = S_ISREG(st.st_mode)   ? HostEntryKind::regular
               : S_ISDIR(st.st_mode) ? HostEntryKind::directory
               : S_ISLNK(st.st_mode) ? HostEntryKind::link
                                     : HostEntryKind::other;
    out.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    // A negative size becomes 0 instead of wrapping to a huge unsigned number.
    out.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
    out.accessed = HostTimeOf(st.st_atim);
    out.modified = HostTimeOf(st.st_mtim);
    out.changed = HostTimeOf(st.st_ctim);
    return out;
}

timespec TimespecOf(const HostTime& time) {
    timespec out{};
    out.tv_sec = static_cast<time_t>(time.seconds);
    out.tv_nsec = time.nanoseconds;
    return out;
}

// "./a" becomes "a", while "./" and ".//a" stay as they are: cut, they would be empty or absolute.
// The result points into path.
const char* KernelPath(const std::string& path) {
    return path.size() > 2 && path[0] == '.' && path[1] == '/' && path[2] != '/'
               ? path.c_str() + 2
               : path.c_str();
}

int StatHostPath(const std::string& path, HostStatus& out) {
    struct stat st{};
    if (::stat(KernelPath(path), &st) != 0) return errno;
    out = HostStatusOf(st);
    return 0;
}

// A final link is described itself, where StatHostPath describes its target.
int LookAtHostEntry(const std::string& path, HostStatus& out) {
    struct stat st{};
    if (::lstat(KernelPath(path), &st) != 0) return errno;
    out = HostStatusOf(st);
    return 0;
}

int ReadHostDirectory(const std::string& path, HostNameSink each, void* context) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) return errno != 0 ? errno : EIO;
    for (;;) {
        // Cleared each time round, since a null from readdir means the end if errno is still 0 and
        // a failure otherwise.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The name is valid only until the next readdir.
        each(context, name);
    }
    return errno;
}

int CloseHostDescriptor(int fd) { return ::close(fd); }

bool IsNoEntry(int error) { return error == ENOENT; }
bool IsNotADirectory(int error) { return error == ENOTDIR; }
int NoEntryError() { return ENOENT; }
int NotADirectoryError() { return ENOTDIR; }

}  // namespace dos
