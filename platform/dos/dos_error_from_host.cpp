/*
 * Translates in two steps: the first switch settles the errors that have a DOS code of their own,
 * and the rest are answered by site alone, so diskFull at Write gives 39, not 29.
 */
#include "dos_error_from_host.h"

namespace dos {

ErrorCode ErrorFromHost(HostError error, ErrorSite site) {
    switch (error) {
        case HostError::noEntry:
            // The only error here whose code depends on the site; at Read or Write it is 2 as
            // well.
            return site == ErrorSite::DirectoryPart ? kPathNotFound : kFileNotFound;
        case HostError::notADirectory:
        case HostError::nameTooLong:
        case HostError::linkOnTheWay:
            return kPathNotFound;
        case HostError::denied:
        case HostError::notPermitted:
        case HostError::isADirectory:
        case HostError::readOnlyFileSystem:
        case HostError::busy:
        case HostError::noReader:
        case HostError::wouldBlock:
            return kAccessDenied;
        case HostError::tooManyOpen:
            return kTooManyOpenFiles;
        case HostError::diskFull:
            return kDiskFull;
        case HostError::nameTaken:
            return kFileExists;
        case HostError::badHandle:
            return kInvalidHandle;
        // HostError::none lands here too and comes out as a failure, so callers test for it first.
        default:
            break;
    }
    switch (site) {
        case ErrorSite::Read:
            return kReadFault;
        case ErrorSite::Write:
            return kWriteFault;
        default:
            return kAccessDenied;
    }
}

}  // namespace dos
