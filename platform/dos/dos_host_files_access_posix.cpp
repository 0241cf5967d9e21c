// What the host lets this process do with a file: its ids and capabilities, and the kernel's
// own answer for a file whose look cannot tell (an access control list).
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "dos_host_files_errno_posix.h"
#include "dos_host_files.h"

namespace dos {

namespace {

// CAP_DAC_OVERRIDE in the effective set (capget, which the C library does not wrap).
bool OverridesPermissions() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
    return (data[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective & CAP_TO_MASK(CAP_DAC_OVERRIDE)) != 0;
}

}  // namespace

HostIdentity ProcessIdentity() {
    HostIdentity out;
    out.user = static_cast<std::uint32_t>(::geteuid());
    out.overridesPermissions = OverridesPermissions();
    return out;
}

int KernelAllowsErrno(const UniqueFd& handle, bool reads, bool writes) {
    const int mode = (reads ? R_OK : 0) | (writes ? W_OK : 0);
    long answer;
    do {
        answer = syscall(SYS_faccessat2, handle.Get(), "", mode, AT_EMPTY_PATH | AT_EACCESS);
    } while (answer != 0 && errno == EINTR);
    if (answer == 0) return 0;
    if (errno != ENOSYS && errno != EINVAL) return errno;
    // A kernel without faccessat2 (or without AT_EMPTY_PATH for it): the open itself answers.
    UniqueFd opened;
    return ReopenHandleErrno(handle, reads && writes ? HostAccess::readWrite
                                : writes        ? HostAccess::write
                                                : HostAccess::read,
                        opened);
}

HostError KernelAllows(const UniqueFd& handle, bool reads, bool writes) {
    return HostErrorOf(KernelAllowsErrno(handle, reads, writes));
}

}  // namespace dos
