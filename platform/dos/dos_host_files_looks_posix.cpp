/*
 * Looks at host entries by path, by held handle or by name within a held directory, and lists
 * directories. Handles are opened with O_PATH, so nothing is read from the entry, and are looked
 * at through statx before they are handed out, so that handle and status describe the same file.
 * The other looks go through stat and HostStatusOf. The work is done in the calls that answer 0 or
 * errno; the calls at the end only translate that into a HostError.
 */
#include "dos_host_files_errno_posix.h"
#include "dos_host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "dos_host_files_beneath_posix.h"
#include "dos_host_files_status_posix.h"
#include "dos_unique_fd.h"

namespace dos {

namespace {

// closedir also closes the descriptor beneath the stream, including one handed over with
// fdopendir.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

HostTime HostTimeOf(const timespec& time) {
    return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int32_t>(time.tv_nsec)};
}

// Fills all that stat can tell; whether the file is immutable or append-only is not in it, so
// unchangeable is not set here as LookThroughHandle sets it.
HostStatus HostStatusOf(const struct stat& st) {
    HostStatus out;
    out.kind = S_ISREG(st.st_mode)   ? HostEntryKind::regular
               : S_ISDIR(st.st_mode) ? HostEntryKind::directory
               : S_ISLNK(st.st_mode) ? HostEntryKind::link
                                     : HostEntryKind::other;
    out.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    // Keeps the set-id and sticky bits with the nine permission bits and drops the file type:
    // 0100644 becomes 0644.
    out.permissions = static_cast<std::uint16_t>(st.st_mode & 07777);
    out.owner = static_cast<std::uint32_t>(st.st_uid);
    out.group = static_cast<std::uint32_t>(st.st_gid);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    // A negative size would wrap to a huge number when made unsigned: -1 would become 2^64 - 1.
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

// "./a" gives "a". "./" stays, as nothing would be left of it, and ".//a" stays, as it would turn
// into the absolute "/a". The result points into path and is good only while path lives unchanged.
const char* KernelPath(const std::string& path) {
    return path.size() > 2 && path[0] == '.' && path[1] == '/' && path[2] != '/'
               ? path.c_str() + 2
               : path.c_str();
}

// Follows a final link, so a link whose target is gone gives ENOENT; LookAtHostEntryErrno reports
// the link itself.
int StatHostPathErrno(const std::string& path, HostStatus& out) {
    struct stat st{};
    if (::stat(KernelPath(path), &st) != 0) return errno;
    out = HostStatusOf(st);
    return 0;
}

int LookAtHostEntryErrno(const std::string& path, HostStatus& out) {
    struct stat st{};
    if (::lstat(KernelPath(path), &st) != 0) return errno;
    out = HostStatusOf(st);
    return 0;
}

namespace {

HostTime HostTimeOf(const struct statx_timestamp& time) {
    return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int32_t>(time.tv_nsec)};
}

// The look through handle: statx, which gives in the same call whether the file is immutable
// or append-only (an open for writing fails for those, even for root).
int LookThroughHandle(int handle, HostStatus& out) {
    struct statx stx{};
    if (::statx(handle, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &stx) !=
        0) {
        return errno;
    }
    const mode_t mode = stx.stx_mode;
    out.kind = S_ISREG(mode)   ? HostEntryKind::regular
               : S_ISDIR(mode) ? HostEntryKind::directory
               : S_ISLNK(mode) ? HostEntryKind::link
                               : HostEntryKind::other;
    out.ownerWritable = (mode & S_IWUSR) != 0;
    // An attribute bit means something only where the file system sets the same bit in the mask.
    // Where it reports neither attribute, the file counts as changeable.
    out.unchangeable =
        (stx.stx_attributes & stx.stx_attributes_mask &
         (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
    out.permissions = static_cast<std::uint16_t>(mode & 07777);
    out.owner = stx.stx_uid;
    out.group = stx.stx_gid;
    // Joined as in st_dev, so that a device from here compares equal to one from HostStatusOf.
    out.device = (static_cast<std::uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor)));
    out.inode = stx.stx_ino;
    out.size = stx.stx_size;
    out.accessed = HostTimeOf(stx.stx_atime);
    out.modified = HostTimeOf(stx.stx_mtime);
    out.changed = HostTimeOf(stx.stx_ctime);
    return 0;
}

// Takes the result of an open directly, while errno is still that of the open. handle is replaced
// only after the look succeeded, so a failure leaves both handle and out as they were.
int HandleAndLook(int fd, UniqueFd& handle, HostStatus& out) {
    if (fd < 0) return errno;
    UniqueFd held(fd);
    if (const int error = LookThroughHandle(held.Get(), out); error != 0) return error;
    handle = std::move(held);
    return 0;
}

}  // namespace

int OpenHandleErrno(const std::string& path, UniqueFd& handle, HostStatus& out) {
    // O_PATH with O_NOFOLLOW opens a final link as itself, so out.kind can be link; a link earlier
    // in the path gives ELOOP.
    return HandleAndLook(OpenWithoutLinks(path, O_PATH | O_NOFOLLOW, 0), handle, out);
}

int OpenHandleBeneathErrno(const std::string& base, const std::string& relative, UniqueFd& handle,
                           HostStatus& out) {
    // Without O_NOFOLLOW a final link is followed too, as long as it stays beneath base.
    return HandleAndLook(OpenBeneath(base, relative, O_PATH, 0), handle, out);
}

int OpenHandleInErrno(const UniqueFd& directory, const std::string& directoryPath,
                      const std::string& name, UniqueFd& handle, HostStatus& out) {
    const int error = HandleAndLook(
        OpenBeneathHeld(directory.Get(), directoryPath, name, O_PATH | O_NOFOLLOW, 0), handle, out);
    // Most names are done after this one open; only a link needs the second, which follows it. If
    // that fails, as with EXDEV for a link to "../x", handle stays empty and out still describes
    // the link.
    if (error != 0 || out.kind != HostEntryKind::link) return error;
    handle.Reset();  // a link: followed while it stays beneath the directory
    return HandleAndLook(OpenBeneathHeld(directory.Get(), directoryPath, name, O_PATH, 0), handle,
                         out);
}


int MountOfErrno(const UniqueFd& handle, HostMount& out) {
    struct statfs st{};
    if (::fstatfs(handle.Get(), &st) != 0) return errno;
    out.readOnly = (st.f_flags & ST_RDONLY) != 0;
    // The file systems whose server decides: NFS, SMB and CIFS, FUSE, 9P, Ceph, AFS.
    constexpr unsigned long kRemote[] = {0x6969, 0xFE534D42, 0xFF534D42, 0x517B, 0x65735546,
                                         0x01021997, 0x00C36400, 0x5346414F};
    const auto type = static_cast<unsigned long>(st.f_type);
    out.remote = false;
    // Any match is enough; the earlier result is kept through the rest of the list.
    for (const unsigned long remote : kRemote) out.remote = out.remote || type == remote;
    return 0;
}

namespace {

// Every name of the open directory but "." and ".." to each; 0, or the error number.
int ReadEntries(DIR* dir, HostNameSink each, void* context) {
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared before every call because each may have changed it.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The name lies in the stream's own buffer and may be overwritten by the next readdir, so
        // each must copy what it wants to keep. Names given before a failure are not taken back.
        each(context, name);
    }
    return errno;
}

}  // namespace

int ReadHostDirectoryErrno(const std::string& path, HostNameSink each, void* context) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    // A failed open must not answer 0, which would pass for an empty directory.
    if (!dir) return errno != 0 ? errno : EIO;
    return ReadEntries(dir.get(), each, context);
}

int LookAtEntryInErrno(const UniqueFd& directory, const std::string& name, HostStatus& out) {
    struct stat st{};
    if (::fstatat(directory.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    out = HostStatusOf(st);
    return 0;
}

int ReadHeldDirectoryErrno(const UniqueFd& directory, HostStatus& look, HostNameSink each,
                           void* context) {
    int fd;
    do {
        // Opening "." gives a descriptor that can be read even when directory is an O_PATH handle,
        // and one with its own position, so every listing starts at the first entry.
        fd = ::openat(directory.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(fd);
        return error;
    }
    // Taken before the first name is read, so a change made during the listing can show against a
    // later look. It stays set even if the listing then fails.
    look = HostStatusOf(st);
    // From here the stream owns fd and closes it; only when fdopendir fails is it still to be
    // closed by hand.
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    return ReadEntries(dir.get(), each, context);
}

// Answers as close does, 0 or -1 with errno set, unlike the calls that return the error number.
int CloseHostDescriptor(int fd) { return ::close(fd); }


HostError StatHostPath(const std::string& path, HostStatus& out) {
    return HostErrorOf(StatHostPathErrno(path, out));
}

HostError LookAtHostEntry(const std::string& path, HostStatus& out) {
    return HostErrorOf(LookAtHostEntryErrno(path, out));
}

HostError OpenHandle(const std::string& path, UniqueFd& handle, HostStatus& out) {
    return HostErrorOf(OpenHandleErrno(path, handle, out));
}

HostError OpenHandleBeneath(const std::string& base, const std::string& relative, UniqueFd& handle,
                            HostStatus& out) {
    return HostErrorOf(OpenHandleBeneathErrno(base, relative, handle, out));
}

HostError OpenHandleIn(const UniqueFd& directory, const std::string& directoryPath,
                       const std::string& name, UniqueFd& handle, HostStatus& out) {
    return HostErrorOf(OpenHandleInErrno(directory, directoryPath, name, handle, out));
}

HostError MountOf(const UniqueFd& handle, HostMount& out) {
    return HostErrorOf(MountOfErrno(handle, out));
}

HostError ReadHostDirectory(const std::string& path, HostNameSink each, void* context) {
    return HostErrorOf(ReadHostDirectoryErrno(path, each, context));
}

HostError LookAtEntryIn(const UniqueFd& directory, const std::string& name, HostStatus& out) {
    return HostErrorOf(LookAtEntryInErrno(directory, name, out));
}

HostError ReadHeldDirectory(const UniqueFd& directory, HostStatus& look, HostNameSink each,
                            void* context) {
    return HostErrorOf(ReadHeldDirectoryErrno(directory, look, each, context));
}

}  // namespace dos
