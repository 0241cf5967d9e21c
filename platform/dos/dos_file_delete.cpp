// 41h, delete a file: only a regular file that is writable and not open under a handle of this
// process; beneath a host directory whose find judged the name at the file server, exactly the
// file judged.
#include "dos_attributes.h"
#include "dos_errno.h"
#include "dos_file_resolution.h"
#include "dos_machine_state.h"
#include "dos_server_check.h"
#include "dos_services.h"

namespace dos {

namespace {

// 41h for a name already split.
ErrorCode DeletePath(Machine& machine, const DosPath& dosPath) {
    ResolvedName resolved;
    if (const ErrorCode error = ResolveExistingFile(machine, dosPath, resolved);
        error != kSuccess) {
        return error;
    }
    HostStatus st;
    if (const int error = LookAtResolved(resolved, st); error != 0) {
        return ErrorFromErrno(error, ErrnoSite::FinalName);
    }
    // Only regular files that are writable and not open here are deleted.
    if (st.kind != HostEntryKind::regular || IsReadOnly(st)) return kAccessDenied;
    if (machine.handles.IsOpen(st.device, st.inode)) return kAccessDenied;
    UniqueFd directory;
    if (const int error = OpenHoldingDirectory(resolved, directory); error != 0) {
        return ErrorFromErrno(error, ErrnoSite::DirectoryPart);
    }
    if (const int error = RemoveEntryIn(directory, resolved.hostName); error != 0) {
        return ErrorFromErrno(error, ErrnoSite::FinalName);
    }
    machine.cache.NoteDeleted(resolved.directory, resolved.hostName);
    return kSuccess;
}

// The delete of a name beneath a host directory whose find judged it at the file server:
// exactly the judged file, when the name still leads to it (DeleteJudgedAtServer).
ErrorCode DeleteJudged(Machine& machine, const DosPath& dosPath) {
    ResolvedName resolved;
    ErrorCode error = ResolveExistingFile(machine, dosPath, resolved);
    if (error == kSuccess && resolved.HostPath() != machine.judged.hostPath) {
        machine.judged = {};
        return DeletePath(machine, dosPath);
    }
    if (error == kSuccess) {
        HostStatus st;
        if (const int lookError = LookAtResolved(resolved, st); lookError != 0) {
            error = ErrorFromErrno(lookError, ErrnoSite::FinalName);
        } else if (st.kind != HostEntryKind::regular || IsReadOnly(st) ||
                   machine.handles.IsOpen(st.device, st.inode)) {
            error = kAccessDenied;
        }
    }
    if (error != kSuccess) {
        machine.judged = {};
        return error;
    }
    return DeleteJudgedAtServer(machine, resolved);
}

}  // namespace

Outcome DeleteFile(std::string_view name) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return DeletePath(machine, SplitDosPath(name));
}

Outcome DeleteFileUnder(std::string_view base, std::string_view name) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    auto beneath = SplitDosPathUnder(base, name);
    if (beneath && !machine.judged.hostPath.empty()) return DeleteJudged(machine, *beneath);
    machine.judged = {};
    return DeletePath(machine, beneath ? *beneath : SplitDosPath(name));
}

}  // namespace dos
