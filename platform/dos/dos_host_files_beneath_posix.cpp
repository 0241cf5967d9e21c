// Reaching entries beneath a base directory without following any link out of it.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "dos_host_files_beneath_posix.h"
#include "dos_host_files_errno_posix.h"
#include "dos_host_files.h"
#include "dos_host_files_status_posix.h"

namespace dos {

namespace {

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
        const std::string component = relative.substr(start, slash - start);
        if (slash == std::string::npos) {
            int fd;
            do {
                fd = ::openat(directory, component.c_str(), flags | O_NOFOLLOW, mode);
            } while (fd < 0 && errno == EINTR);
            const int error = errno;
            if (fd < 0 && error == ELOOP) errno = EXDEV;
            if (fd >= 0 && (flags & O_PATH) != 0) {
                struct stat st{};
                if (::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
                    ::close(fd);
                    fd = -1;
                    errno = EXDEV;
                }
            }
            const int kept = errno;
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

// The components of path (split at '/', empty ones and "." left out).
std::vector<std::string> ComponentsOf(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view component = path.substr(start, slash - start);
        if (!component.empty() && component != ".") out.emplace_back(component);
        start = slash + 1;
    }
    return out;
}

std::string JoinComponents(const std::vector<std::string>& components) {
    std::string out;
    for (const auto& component : components) {
        if (!out.empty()) out += '/';
        out += component;
    }
    return out;
}

// The absolute paths by which a link's target text may name the base directory open at root:
// the base as given (when absolute) and the directory's real path.
std::vector<std::vector<std::string>> AbsoluteFormsOf(const std::string& base, int root) {
    std::vector<std::vector<std::string>> forms;
    if (!base.empty() && base.front() == '/') forms.push_back(ComponentsOf(base));
    char real[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(root);
    const ssize_t length = ::readlink(self.c_str(), real, sizeof real);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof real && real[0] == '/') {
        forms.push_back(ComponentsOf(std::string_view(real, static_cast<std::size_t>(length))));
    }
    return forms;
}

// An absolute link target beneath the base: its components after one of the base's absolute
// forms; false when it begins with none of them (it leads out).
bool BeneathBase(const std::vector<std::string>& target,
                 const std::vector<std::vector<std::string>>& forms,
                 std::vector<std::string>& rest) {
    for (const auto& form : forms) {
        if (target.size() < form.size() || !std::equal(form.begin(), form.end(), target.begin())) {
            continue;
        }
        rest.assign(target.begin() + static_cast<std::ptrdiff_t>(form.size()), target.end());
        return true;
    }
    return false;
}

// Resolves relative beneath the directory open at root, following every link by its target
// text, one component at a time: a relative target from the link's own directory, an absolute
// one when it begins with the base's own absolute path (it then goes on from root). out
// receives the path that was reached, relative to root and without any link in it ("." for
// root itself). A target that leads out of root, by ".." or by an absolute path elsewhere, is
// EXDEV. The final component is not followed when followFinal is false. False with errno set.
bool ResolveLinksBeneath(int root, const std::string& base, const std::string& relative,
                         bool followFinal, std::string& out) {
    constexpr int kMostLinks = 40;  // as the kernel allows on one path
    std::vector<std::string> reached;
    std::deque<std::string> ahead;
    for (auto& component : ComponentsOf(relative)) ahead.push_back(std::move(component));
    std::vector<std::vector<std::string>> forms;
    bool formsKnown = false;
    int links = 0;
    while (!ahead.empty()) {
        std::string component = std::move(ahead.front());
        ahead.pop_front();
        if (component == "..") {
            if (reached.empty()) {
                errno = EXDEV;
                return false;
            }
            reached.pop_back();
            continue;
        }
        const bool final = ahead.empty();
        reached.push_back(std::move(component));
        if (final && !followFinal) break;
        const std::string path = JoinComponents(reached);
        const int fd = CallOpenat2(root, path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0,
                                   RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
        if (fd < 0) {
            if (final && errno == ENOENT) break;  // the open says so, or a create makes it
            return false;
        }
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) {
            ::close(fd);
            continue;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(fd, "", target, sizeof target);
        const int error = errno;
        ::close(fd);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
            errno = length < 0 ? error : length == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        if (++links > kMostLinks) {
            errno = ELOOP;
            return false;
        }
        reached.pop_back();  // the link is replaced by its target
        const std::string_view text(target, static_cast<std::size_t>(length));
        std::vector<std::string> parts = ComponentsOf(text);
        if (text.front() == '/') {
            if (!formsKnown) {
                forms = AbsoluteFormsOf(base, root);
                formsKnown = true;
            }
            std::vector<std::string> rest;
            if (!BeneathBase(parts, forms, rest)) {
                errno = EXDEV;
                return false;
            }
            reached.clear();
            parts = std::move(rest);
        }
        ahead.insert(ahead.begin(), parts.begin(), parts.end());
    }
    out = reached.empty() ? std::string(".") : JoinComponents(reached);
    return true;
}

// What openat2 refused beneath root with EXDEV: a link whose target is absolute (openat2 follows
// none beneath a directory) or leads out. The links are resolved here by their target text,
// beneath the same directory, and the path so found is opened without following any link: a
// link put in its way since makes that open fail (ELOOP), and the path is resolved again. So
// the entry opened is the entry checked, beneath root.
int OpenThroughLinks(int root, const std::string& base, const std::string& relative, int flags,
                     mode_t mode) {
    const bool followFinal =
        (flags & O_NOFOLLOW) == 0 && (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL);
    for (int attempt = 0;; ++attempt) {
        std::string path;
        if (!ResolveLinksBeneath(root, base, relative, followFinal, path)) return -1;
        const int fd = CallOpenat2(root, path.c_str(), flags, mode,
                                   RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
        if (fd >= 0 || errno != ELOOP || attempt == 2) return fd;
    }
}

}  // namespace

int OpenBeneathHeld(int directory, const std::string& directoryPath, const std::string& relative,
                    int flags, mode_t mode) {
    int fd = CallOpenat2(directory, relative.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0 && errno == ENOSYS) {
        fd = OpenComponentByComponent(directory, relative, flags | O_CLOEXEC, mode);
    } else if (fd < 0 && errno == EXDEV) {
        fd = OpenThroughLinks(directory, directoryPath, relative, flags | O_CLOEXEC, mode);
    }
    return fd;
}

int OpenBeneath(const std::string& base, const std::string& relative, int flags, mode_t mode) {
    const int directory = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return -1;
    const int fd = OpenBeneathHeld(directory, base, relative, flags, mode);
    const int error = errno;
    ::close(directory);
    errno = error;
    return fd;
}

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

int LookBeneathErrno(const std::string& base, const std::string& relative, HostStatus& out) {
    const int fd = OpenBeneath(base, relative, O_PATH, 0);
    if (fd < 0) return errno;
    struct stat st{};
    const int result = ::fstat(fd, &st) == 0 ? 0 : errno;
    ::close(fd);
    if (result == 0) out = HostStatusOf(st);
    return result;
}


HostError LookBeneath(const std::string& base, const std::string& relative, HostStatus& out) {
    return HostErrorOf(LookBeneathErrno(base, relative, out));
}

}  // namespace dos
