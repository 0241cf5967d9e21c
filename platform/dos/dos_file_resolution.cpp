/*
 * Turns DOS names into host entries and reduces the outcomes to DOS error codes. A look or an open
 * that misses may rest on an outdated resolution, so the name goes back through the resolver
 * before the miss is reported. Nothing here takes the machine's mutex, though cache and path
 * buffer are shared: callers lock first, as RenameFile does.
 */
#include "dos_file_resolution.h"

#include "dos_errno.h"
#include "dos_machine_state.h"

namespace dos {

bool MayHaveMoved(int error) { return IsNoEntry(error) || IsNotADirectory(error); }

ErrorCode ResolveExistingFile(Machine& machine, const DosPath& path, ResolvedName& resolved,
                              Verification verification) {
    switch (ResolvePath(path, machine.config.drives, machine.cache, resolved, verification)) {
        case Resolution::BadDirectory:
            return kPathNotFound;
        case Resolution::BadName:
        case Resolution::Absent:
            return kFileNotFound;
        case Resolution::DirectoryItself:
        case Resolution::LeadsOut:
            return kAccessDenied;
        case Resolution::Found:
            break;
    }
    return kSuccess;
}

ErrorCode ResolveNameToMake(Machine& machine, std::string_view name, ResolvedName& resolved) {
    switch (ResolveName(name, machine.config.drives, machine.cache, resolved,
                        Verification::forCreate)) {
        // A bad new name counts as a bad path here, where ResolveExistingFile answers file not
        // found.
        case Resolution::BadDirectory:
        case Resolution::BadName:
            return kPathNotFound;
        case Resolution::DirectoryItself:
        case Resolution::LeadsOut:
            return kAccessDenied;
        // Success does not mean that the name is free: the caller's create or placement must cope
        // with an existing entry.
        case Resolution::Found:
        case Resolution::Absent:
            break;
    }
    return kSuccess;
}

ErrorCode StatResolved(Machine& machine, const DosPath& path, ResolvedName& resolved,
                       HostStatus& st) {
    for (int attempt = 0;; ++attempt) {
        const int error = LookAtResolved(resolved, st);
        if (error == 0) return kSuccess;
        // Attempts count from 0, so at most four looks and three new resolutions; a miss on a
        // verified resolution is final at once.
        if (resolved.verified || !MayHaveMoved(error) || attempt == 3) {
            return ErrorFromErrno(error, ErrnoSite::FinalName);
        }
        const Verification again =
            IsNoEntry(error) ? RetryAfterMiss(resolved) : Verification::byLookup;
        if (const ErrorCode code = ResolveExistingFile(machine, path, resolved, again);
            code != kSuccess) {
            return code;
        }
    }
}

// path must be the name that resolved came from, since a retry resolves it afresh and overwrites
// resolved.
ErrorCode OpenHandleResolved(Machine& machine, const DosPath& path, ResolvedName& resolved,
                             UniqueFd& handle, HostStatus& st) {
    for (int attempt = 0;; ++attempt) {
        const int error = OpenHandleAtResolved(resolved, handle, st, machine.pathBuffer);
        if (error == 0) return kSuccess;
        if (resolved.verified || !MayHaveMoved(error) || attempt == 3) {
            return ErrorFromErrno(error, ErrnoSite::FinalName);
        }
        const Verification again =
            IsNoEntry(error) ? RetryAfterMiss(resolved) : Verification::byLookup;
        if (const ErrorCode code = ResolveExistingFile(machine, path, resolved, again);
            code != kSuccess) {
            return code;
        }
    }
}

}  // namespace dos
