// Opening an entry beneath a base directory without following any link out of it, for the
// `_posix` files (the layer's own code asks through LookBeneath in dos_host_files.h).
#pragma once

#include <sys/types.h>

#include <string>

namespace dos {

// Opens relative (components joined by '/', no "..") beneath the directory base with flags
// and mode, following links only while they stay beneath base: openat2 with RESOLVE_BENEATH,
// or, where the kernel has no openat2, each component opened on its own with O_NOFOLLOW (no
// link is followed then). The descriptor, or -1 with errno set; EXDEV when a link leads out.
int OpenBeneath(const std::string& base, const std::string& relative, int flags, mode_t mode);

// The same beneath the directory open at directory (directoryPath: the directory as given, for
// a link's absolute target that begins with it).
int OpenBeneathHeld(int directory, const std::string& directoryPath, const std::string& relative,
                    int flags, mode_t mode);

// Opens path with flags and mode when no component of it is a link (openat2 with
// RESOLVE_NO_SYMLINKS): ELOOP when one is; where the kernel has no openat2, an open that does
// not follow the final component. The descriptor, or -1 with errno set.
int OpenWithoutLinks(const std::string& path, int flags, mode_t mode);

// path as the kernel is given it: "./name" walks as "name" from the same directory, with one
// step less (a find and an open walk one path per file); any other path as it is.
const char* KernelPath(const std::string& path);

}  // namespace dos
