// 41h, delete a file: only a regular file that is writable and not open under a handle of this
// process; beneath a host directory whose find judged the name at the file server, exactly the
// file judged.
#include "dos_attributes.h"
#include "dos_error_from_host.h"
#include "dos_confirmed_names.h"
#include "dos_machine_state.h"
#include "dos_judgement_handover.h"
#include "dos_services.h"
#include "platform/hostpath/hostpath_judged_delete.h"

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
    if (const HostError error = LookAtResolved(resolved, st); error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::FinalName);
    }
    // Only regular files that are writable and not open here are deleted.
    if (st.kind != HostEntryKind::regular || IsReadOnly(st)) return kAccessDenied;
    if (machine.handles.IsOpen(st.device, st.inode)) return kAccessDenied;
    UniqueFd directory;
    if (const HostError error = OpenHoldingDirectory(resolved, directory);
        error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::DirectoryPart);
    }
    if (const HostError error = RemoveEntryIn(directory, resolved.hostName);
        error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::FinalName);
    }
    machine.cache.NoteDeleted(resolved.directory, resolved.hostName);
    return kSuccess;
}

// What the judged delete's end means to 41h.
ErrorCode ErrorOfJudgedDelete(const hostpath::JudgedDelete& done) {
    using Step = hostpath::JudgedDelete::Step;
    switch (done.step) {
        case Step::deleted:
            return kSuccess;
        case Step::directoryRefused:
            return ErrorFromHost(done.error, ErrorSite::DirectoryPart);
        case Step::claimRefused:
            return ErrorFromHost(done.error, ErrorSite::FinalName);
        case Step::notTheJudgedFile:
        case Step::claimTakenOver:
            break;
    }
    return kFileNotFound;
}

// The delete of a name beneath a host directory whose find judged it at the file server:
// exactly the judged file, when the name still leads to it (hostpath::DeleteIfStillJudged).
ErrorCode DeleteJudged(Machine& machine, const DosPath& dosPath,
                       const hostpath::Judgement& judged) {
    ResolvedName resolved;
    ErrorCode error = ResolveExistingFile(machine, dosPath, resolved);
    if (error == kSuccess && resolved.HostPath() != judged.hostPath) {
        return DeletePath(machine, dosPath);
    }
    if (error == kSuccess) {
        HostStatus st;
        if (const HostError lookError = LookAtResolved(resolved, st);
            lookError != HostError::none) {
            error = ErrorFromHost(lookError, ErrorSite::FinalName);
        } else if (st.kind != HostEntryKind::regular || IsReadOnly(st) ||
                   machine.handles.IsOpen(st.device, st.inode)) {
            error = kAccessDenied;
        }
    }
    if (error != kSuccess) return error;
    return ErrorOfJudgedDelete(hostpath::DeleteIfStillJudged(resolved, judged, machine.cache));
}

}  // namespace

ServiceResult DeleteFile(std::string_view name) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return DeletePath(machine, SplitDosPath(name));
}

ServiceResult DeleteFileUnder(std::string_view base, std::string_view name) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // The judgement of the find before, if any, is this delete's alone.
    const hostpath::Judgement judged = TakeForTheDelete();
    auto beneath = SplitDosPathUnder(base, name);
    if (beneath && !judged.Empty()) return DeleteJudged(machine, *beneath, judged);
    return DeletePath(machine, beneath ? *beneath : SplitDosPath(name));
}

}  // namespace dos
