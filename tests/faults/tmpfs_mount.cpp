/*
 * Makes a fresh directory under /tmp and mounts on it; path_ and mounted_ record how far that got,
 * so the destructor undoes only those steps.
 */
#include "tests/faults/tmpfs_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace faults {

TmpfsMount::TmpfsMount(const std::string& options) : options_(options) {
    char pattern[] = "/tmp/fault-tmpfs-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        problem_ = std::strerror(errno);
        return;
    }
    path_ = pattern;
    if (mount("tmpfs", pattern, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        problem_ = std::string("mount of a tmpfs not permitted: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
    // A lazy detach succeeds even with files still open there, where a plain unmount fails with
    // EBUSY.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) rmdir(path_.c_str());
}

bool TmpfsMount::RemountReadOnly() {
    // A remount replaces the mount's flags, so nosuid and nodev are given again to keep them.
    return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                 options_.c_str()) == 0;
}

}  // namespace faults
