// The host calls behind the file services (dos_host_files.h): opens by the rule of the
// resolution, reads, writes, stamps, removals and placements, and the error numbers the
// services tell apart.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "dos_host_files_beneath_posix.h"
#include "dos_host_files_errno_posix.h"
#include "dos_host_files.h"
#include "dos_host_files_status_posix.h"
#include "dos_resolved_name.h"
#include "dos_host_files_open_posix.h"

namespace dos {

namespace {

// Access turned into open flags. O_NONBLOCK keeps the open of a named pipe from waiting for its
// other end: for writing with no reader it fails with ENXIO, which becomes HostError::noReader.
// O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor
// out of programs started by exec.
int AccessFlags(HostAccess access) {
    const int flags = access == HostAccess::read    ? O_RDONLY
                      : access == HostAccess::write ? O_WRONLY
                                                    : O_RDWR;
    return flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
}

// fd (or -1 with errno set) taken into out: 0, or the error number.
int Took(int fd, UniqueFd& out) {
    // errno still belongs to the open made in the caller's argument, so no other call may come
    // between the two.
    if (fd < 0) return errno;
    out = UniqueFd(fd);
    return 0;
}

}  // namespace

int OpenResolved(const ResolvedName& resolved, int flags, mode_t permissions,
                 std::string* pathBuffer) {
    // A name known to pass through a link skips the strict open, which refuses links.
    if (!resolved.viaLink) {
        std::string path;
        const int fd = OpenWithoutLinks(resolved.HostPathIn(pathBuffer ? *pathBuffer : path),
                                        flags, permissions);
        // Only ELOOP leads on to the walk beneath the base, as when a link has appeared since the
        // name was resolved; ENOENT, EACCES and the rest are final.
        if (fd >= 0 || errno != ELOOP) return fd;
    }
    return OpenBeneath(resolved.Base(), resolved.RelativeToBase(), flags, permissions);
}

int OpenResolvedFileErrno(const ResolvedName& resolved, HostAccess access, UniqueFd& out) {
    return Took(OpenResolved(resolved, AccessFlags(access)), out);
}

// O_EXCL makes the check for the name and the creation one step: a name already there gives EEXIST
// and its file is not touched. Mode 0444 binds later opens only, so the descriptor made here can
// still write to a new read-only file.
int CreateNewFileErrno(const ResolvedName& resolved, bool readOnly, UniqueFd& out) {
    return Took(OpenResolved(resolved, AccessFlags(HostAccess::readWrite) | O_CREAT | O_EXCL,
                             readOnly ? 0444 : 0666),
                out);
}

int OpenHoldingDirectoryErrno(const ResolvedName& resolved, UniqueFd& out) {
    // A copy without its last name stands for the directory; it keeps viaLink, so the directory is
    // opened by the same link rule as the entry. O_PATH needs no read permission on it and serves
    // the calls that take a directory and a name.
    ResolvedName directory = resolved;
    directory.hostName.clear();
    directory.seen.reset();
    return Took(OpenResolved(directory, O_PATH | O_DIRECTORY), out);
}

int ReopenHandleErrno(const UniqueFd& handle, HostAccess access, UniqueFd& out) {
    char procPath[40];
    // Opening through /proc/self/fd reaches the very file the handle holds, even if it was renamed
    // since, and checks permissions anew for access. The prefix is 14 characters and an int at
    // most 11, so 26 bytes with the closing zero fit in the 40.
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", handle.Get());
    int fd;
    do {
        fd = ::open(procPath, AccessFlags(access));
    } while (fd < 0 && errno == EINTR);
    return Took(fd, out);
}

int OpenPathWithoutLinksErrno(const std::string& path, HostAccess access, UniqueFd& out) {
    return Took(OpenWithoutLinks(path, AccessFlags(access), 0), out);
}

// On a directory X_OK asks for the right to search it; the answer is false where /proc is not
// mounted.
bool CanReopenHandles() { return ::access("/proc/self/fd", X_OK) == 0; }

int LookThroughErrno(const UniqueFd& descriptor, HostStatus& out) {
    struct stat st{};
    if (::fstat(descriptor.Get(), &st) != 0) return errno;
    out = HostStatusOf(st);
    return 0;
}

// One read, repeated only when a signal came before any byte did. On success done may be less than
// count, and is 0 at the end of the file; on failure it is left alone.
int ReadHostErrno(int fd, void* buffer, std::size_t count, std::size_t& done) {
    ssize_t n;
    do {
        n = ::read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    done = static_cast<std::size_t>(n);
    return 0;
}

// A short write counts as success: with count 4096 and done 1000, the caller still has 3096 bytes
// to write.
int WriteHostErrno(int fd, const void* buffer, std::size_t count, std::size_t& done) {
    ssize_t n;
    do {
        n = ::write(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    done = static_cast<std::size_t>(n);
    return 0;
}

int StampThroughHandleErrno(const UniqueFd& handle, const HostTime& accessed,
                            std::int64_t modified) {
    // The access time comes first, then the modification time in whole seconds. The empty path
    // with AT_EMPTY_PATH stamps what the handle holds, which works for an O_PATH handle too;
    // futimens refuses one with EBADF.
    const timespec times[2] = {TimespecOf(accessed), {static_cast<time_t>(modified), 0}};
    return ::utimensat(handle.Get(), "", times, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int StampOpenFileErrno(const UniqueFd& file, const HostTime& accessed, std::int64_t modified) {
    const timespec times[2] = {TimespecOf(accessed), {static_cast<time_t>(modified), 0}};
    return ::futimens(file.Get(), times) == 0 ? 0 : errno;
}

// With flags 0 this removes files and links (the link itself, not its target), but no directory.
int RemoveEntryInErrno(const UniqueFd& directory, const std::string& name) {
    return ::unlinkat(directory.Get(), name.c_str(), 0) == 0 ? 0 : errno;
}

int RemoveHostFileErrno(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int RenameWithoutReplacingErrno(const UniqueFd& fromDirectory, const std::string& source,
                                const UniqueFd& toDirectory, const std::string& target) {
    // The kernel checks the target and renames in one step, so a target that exists gives EEXIST
    // and survives.
    return ::renameat2(fromDirectory.Get(), source.c_str(), toDirectory.Get(), target.c_str(),
                       RENAME_NOREPLACE) == 0
               ? 0
               : errno;
}

int LinkWithoutReplacingErrno(const UniqueFd& fromDirectory, const std::string& source,
                              const UniqueFd& toDirectory, const std::string& target) {
    // The source keeps its name, so on success the file has both. Flags 0 link a symbolic link
    // itself instead of following it.
    return ::linkat(fromDirectory.Get(), source.c_str(), toDirectory.Get(), target.c_str(), 0) == 0
               ? 0
               : errno;
}

std::uint64_t ProcessAndTimeBits() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Process 3 at 2 s and 5 ns gives 3 * 2^40 + 2 * 2^20 + 5. The nanoseconds take up to 30 bits
    // and overlap the seconds from bit 20 on, so the parts cannot be read back out.
    return (static_cast<std::uint64_t>(getpid()) << 40) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
           (static_cast<std::uint64_t>(now.tv_sec) << 20);
}

// To be asked right after the failed call, before another one changes errno.
HostError LastHostError() { return HostErrorOf(errno); }

HostError OpenResolvedFile(const ResolvedName& resolved, HostAccess access, UniqueFd& out) {
    return HostErrorOf(OpenResolvedFileErrno(resolved, access, out));
}

HostError CreateNewFile(const ResolvedName& resolved, bool readOnly, UniqueFd& out) {
    return HostErrorOf(CreateNewFileErrno(resolved, readOnly, out));
}

HostError OpenHoldingDirectory(const ResolvedName& resolved, UniqueFd& out) {
    return HostErrorOf(OpenHoldingDirectoryErrno(resolved, out));
}

HostError ReopenHandle(const UniqueFd& handle, HostAccess access, UniqueFd& out) {
    return HostErrorOf(ReopenHandleErrno(handle, access, out));
}

HostError OpenPathWithoutLinks(const std::string& path, HostAccess access, UniqueFd& out) {
    return HostErrorOf(OpenPathWithoutLinksErrno(path, access, out));
}

HostError LookThrough(const UniqueFd& descriptor, HostStatus& out) {
    return HostErrorOf(LookThroughErrno(descriptor, out));
}

HostError ReadHost(int fd, void* buffer, std::size_t count, std::size_t& done) {
    return HostErrorOf(ReadHostErrno(fd, buffer, count, done));
}

HostError WriteHost(int fd, const void* buffer, std::size_t count, std::size_t& done) {
    return HostErrorOf(WriteHostErrno(fd, buffer, count, done));
}

HostError StampThroughHandle(const UniqueFd& handle, const HostTime& accessed,
                             std::int64_t modified) {
    return HostErrorOf(StampThroughHandleErrno(handle, accessed, modified));
}

HostError StampOpenFile(const UniqueFd& file, const HostTime& accessed, std::int64_t modified) {
    return HostErrorOf(StampOpenFileErrno(file, accessed, modified));
}

HostError RemoveEntryIn(const UniqueFd& directory, const std::string& name) {
    return HostErrorOf(RemoveEntryInErrno(directory, name));
}

HostError RemoveHostFile(const std::string& path) {
    return HostErrorOf(RemoveHostFileErrno(path));
}

HostError RenameWithoutReplacing(const UniqueFd& fromDirectory, const std::string& source,
                                 const UniqueFd& toDirectory, const std::string& target) {
    return PlacementErrorOf(RenameWithoutReplacingErrno(
        fromDirectory, source, toDirectory, target));
}

HostError LinkWithoutReplacing(const UniqueFd& fromDirectory, const std::string& source,
                               const UniqueFd& toDirectory, const std::string& target) {
    return PlacementErrorOf(LinkWithoutReplacingErrno(fromDirectory, source, toDirectory, target));
}

}  // namespace dos
