// Reaching entries beneath a base directory without following any link out of it.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos_host_beneath_posix.h"
#include "dos_host_files.h"
#include "dos_host_status_posix.h"

namespace dos {

namespace {

// Opens or examines an entry named relative to a base directory and refuses a path that leaves it.
// OpenBeneath holds the base as an O_PATH descriptor, tries openat2 on it, and walks the
// components one by one only when the kernel answers ENOSYS. LookBeneath runs fstat on the
// descriptor obtained that way. The opening functions report failure as -1 with errno, so errno
// has to survive each close on the way out; LookBeneath returns the error number itself.
int CallOpenat2(int directory, const char* path, int flags, mode_t mode,
                std::uint64_t resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = resolve;
    long fd;
    do {
        fd = syscall(SYS_openat2, directory, path, &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

// Without openat2: every component opened on its own, none of them followed if it is a link.
// A link is then never followed at all, inside or out (it reads as leading out).
int OpenComponentByComponent(int base, const std::string& relative, int flags, mode_t mode) {
    int directory = base;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        // For "a/b" the first pass takes "a" (slash at 1) and the second starts at 2, where find
        // gives npos and substr clips the huge count to the end, leaving "b".
        const std::string component = relative.substr(start, slash - start);
        if (slash == std::string::npos) {
            int fd;
            do {
                fd = ::openat(directory, component.c_str(), flags | O_NOFOLLOW, mode);
            } while (fd < 0 && errno == EINTR);
            const int error = errno;
            // O_NOFOLLOW reports a final link as ELOOP; EXDEV makes it read like openat2's
            // refusal, which IsLeadingOut tests for.
            if (fd < 0 && error == ELOOP) errno = EXDEV;
            // With O_PATH, O_NOFOLLOW succeeds and yields the link itself, so only a look at the
            // descriptor reveals it.
            if (fd >= 0 && (flags & O_PATH) != 0) {
                struct stat st{};
                if (::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
                    ::close(fd);
                    fd = -1;
                    errno = EXDEV;
                }
            }
            const int kept = errno;
            // base belongs to the caller; only descriptors opened during the walk are closed here.
            if (directory != base) ::close(directory);
            errno = kept;
            return fd;
        }
        if (component == "..") {  // textually resolved before; never climbs here
            if (directory != base) ::close(directory);
            errno = EXDEV;
            return -1;
        }
        const int next = ::openat(directory, component.c_str(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (directory != base) ::close(directory);
        if (next < 0) {
            errno = error == ELOOP ? EXDEV : error;
            return -1;
        }
        directory = next;
        start = slash + 1;
    }
}

}  // namespace

int OpenBeneath(const std::string& base, const std::string& relative, int flags, mode_t mode) {
    const int directory = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return -1;
    int fd = CallOpenat2(directory, relative.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0 && errno == ENOSYS) {
        fd = OpenComponentByComponent(directory, relative, flags | O_CLOEXEC, mode);
    }
    const int error = errno;
    ::close(directory);
    errno = error;
    return fd;
}

// A refused link stays ELOOP here, so IsLeadingOut does not match it.
int OpenWithoutLinks(const std::string& path, int flags, mode_t mode) {
    int fd = CallOpenat2(AT_FDCWD, KernelPath(path), flags | O_CLOEXEC, mode, RESOLVE_NO_SYMLINKS);
    if (fd < 0 && errno == ENOSYS) {
        // No openat2: the final component at least is never followed.
        do {
            fd = ::open(KernelPath(path), flags | O_CLOEXEC | O_NOFOLLOW, mode);
        } while (fd < 0 && errno == EINTR);
    }
    return fd;
}

// Returns 0 or an error number, and out is written only on success.
int LookBeneath(const std::string& base, const std::string& relative, HostStatus& out) {
    const int fd = OpenBeneath(base, relative, O_PATH, 0);
    if (fd < 0) return errno;
    struct stat st{};
    const int result = ::fstat(fd, &st) == 0 ? 0 : errno;
    ::close(fd);
    if (result == 0) out = HostStatusOf(st);
    return result;
}

bool IsLeadingOut(int error) { return error == EXDEV; }

}  // namespace dos
