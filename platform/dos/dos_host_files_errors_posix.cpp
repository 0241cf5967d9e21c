// The host's error numbers as the layer tells them apart (HostError).
#include <atomic>
#include <cerrno>

#include "dos_host_files_errno_posix.h"
#include "dos_lost_answers.h"

namespace dos {

namespace {

// A bare count that orders no other data between threads, so relaxed access is enough.
std::atomic<std::uint64_t> answersLost{0};

}  // namespace

std::uint64_t HostAnswersLost() { return answersLost.load(std::memory_order_relaxed); }

// Errors of the device or the connection, as opposed to a refusal by the file system. HostErrorOf
// asks here only after its own cases, so a number added to both is never counted as lost.
bool IsAnswerLostError(int error) {
    switch (error) {
        case EIO:
        case ENOTCONN:
        case ECONNRESET:
        case ECONNABORTED:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case ENETUNREACH:
            return true;
        default:
            return false;
    }
}

// Translating has a side effect: each lost answer adds one to the count, so a failure translated
// twice counts twice. The calls ending in Errno do not count by themselves. Numbers with no case
// of their own, such as ENOMEM, become HostError::other.
HostError HostErrorOf(int error) {
    switch (error) {
        case 0: return HostError::none;
        case ENOENT: return HostError::noEntry;
        case ENOTDIR: return HostError::notADirectory;
        case ENAMETOOLONG: return HostError::nameTooLong;
        case ELOOP: return HostError::linkOnTheWay;
        case EXDEV: return HostError::leadsOut;
        case EACCES: return HostError::denied;
        case EPERM: return HostError::notPermitted;
        case EISDIR: return HostError::isADirectory;
        case EROFS: return HostError::readOnlyFileSystem;
        case ETXTBSY:
        case EBUSY: return HostError::busy;
        case ENXIO: return HostError::noReader;
        case EAGAIN: return HostError::wouldBlock;
        case EMFILE:
        case ENFILE: return HostError::tooManyOpen;
        case ENOSPC:
        case EDQUOT: return HostError::diskFull;
        case EEXIST: return HostError::nameTaken;
        case EBADF: return HostError::badHandle;
        case EINTR: return HostError::interrupted;
        case ESTALE: return HostError::staleAtServer;
        case EINVAL: return HostError::invalid;
        case ENOSYS: return HostError::notImplemented;
        case EOPNOTSUPP: return HostError::notSupported;
        case EMLINK: return HostError::tooManyLinks;
        default:
            if (IsAnswerLostError(error)) {
                answersLost.fetch_add(1, std::memory_order_relaxed);
                return HostError::answerLost;
            }
            return HostError::other;
    }
}

// Two file systems give crossDevice here where an open would give leadsOut. Other errors go
// through HostErrorOf, lost answers being counted there as well.
HostError PlacementErrorOf(int error) {
    return error == EXDEV ? HostError::crossDevice : HostErrorOf(error);
}

}  // namespace dos
