/*
 * Sorts an errno in two steps: codes with a settled DOS meaning are answered first, and whatever
 * is left falls to a default chosen by site.
 */
#include "dos_errno.h"

#include <cerrno>

namespace dos {

ErrorCode ErrorFromErrno(int err, ErrnoSite site) {
    switch (err) {
        case ENOENT:
            return site == ErrnoSite::DirectoryPart ? kPathNotFound : kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case EBUSY:
        case ENXIO:
        case EAGAIN:
            return kAccessDenied;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case ENOSPC:
        case EDQUOT:
            return kDiskFull;
        case EEXIST:
            return kFileExists;
        case EBADF:
            return kInvalidHandle;
        default:
            break;
    }
    // An errno not listed above, such as EIO, ends here: 30 from a read, 29 from a write, 5 for a
    // name or directory.
    switch (site) {
        case ErrnoSite::Read:
            return kReadFault;
        case ErrnoSite::Write:
            return kWriteFault;
        default:
            return kAccessDenied;
    }
}

}  // namespace dos
