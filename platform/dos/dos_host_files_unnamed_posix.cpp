// The host calls behind files made without a name (dos_host_files.h): O_TMPFILE in a held
// directory, and the link that gives the file its name.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "dos_host_files_errno_posix.h"
#include "dos_host_files.h"

namespace dos {

// The mode, lessened by the umask, binds only later opens: with readOnly the file is 0444, yet
// this descriptor can still write to it. A call broken off by a signal is made again.
int CreateUnnamedFileInErrno(const UniqueFd& directory, bool readOnly, UniqueFd& out) {
    int fd;
    do {
        fd = ::openat(directory.Get(), ".", O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC,
                      readOnly ? 0444 : 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    out = UniqueFd(fd);
    return 0;
}

int LinkUnnamedFileErrno(const UniqueFd& file, const UniqueFd& directory,
                         const std::string& target) {
    // linkat never replaces an existing target: it fails with EEXIST. The empty source path, which
    // AT_EMPTY_PATH allows, makes the descriptor itself the source.
    return ::linkat(file.Get(), "", directory.Get(), target.c_str(), AT_EMPTY_PATH) == 0 ? 0
                                                                                        : errno;
}

int LinkUnnamedFileThroughProcErrno(const UniqueFd& file, const UniqueFd& directory,
                                    const std::string& target) {
    char procPath[40];
    // At most 14 characters, an int of up to 11 and the ending null: 26 of the 40 bytes.
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", file.Get());
    // Without AT_SYMLINK_FOLLOW the link would be to the /proc entry itself, on another file
    // system, and fail.
    return ::linkat(AT_FDCWD, procPath, directory.Get(), target.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
}

bool HoldsLinkByDescriptorRight() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    constexpr unsigned kBit = CAP_DAC_READ_SEARCH;
    // CAP_DAC_READ_SEARCH is 2, so this tests mask 4 in word 0 of the effective set, the one the
    // kernel checks.
    return (data[kBit / 32].effective & (1u << (kBit % 32))) != 0;
}

// A file from O_TMPFILE counts 0 links until it is given a name, then 1.
int LinkCountOfErrno(const UniqueFd& descriptor, std::uint64_t& links) {
    struct stat st{};
    if (::fstat(descriptor.Get(), &st) != 0) return errno;
    links = st.st_nlink;
    return 0;
}

HostError CreateUnnamedFileIn(const UniqueFd& directory, bool readOnly, UniqueFd& out) {
    return HostErrorOf(CreateUnnamedFileInErrno(directory, readOnly, out));
}

HostError LinkUnnamedFile(const UniqueFd& file, const UniqueFd& directory,
                          const std::string& target) {
    return PlacementErrorOf(LinkUnnamedFileErrno(file, directory, target));
}

HostError LinkUnnamedFileThroughProc(const UniqueFd& file, const UniqueFd& directory,
                                     const std::string& target) {
    return PlacementErrorOf(LinkUnnamedFileThroughProcErrno(file, directory, target));
}

HostError LinkCountOf(const UniqueFd& descriptor, std::uint64_t& links) {
    return HostErrorOf(LinkCountOfErrno(descriptor, links));
}

}  // namespace dos
