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

// 41h for a name already split: only a regular file that is writable and not open here; beneath
// a host directory whose find judged it at the file server, exactly the judged file, when the
// name still leads to it (hostpath::DeleteIfStillJudged); any other name the ordinary way. The
// name is resolved once.
ErrorCode DeletePath(Machine& machine, const DosPath& dosPath,
                     const hostpath::Judgement* judged = nullptr) {
    ResolvedName resolved;
    if (const ErrorCode error = ResolveExistingFile(machine, dosPath, resolved);
        error != kSuccess) {
        return error;
    }
    HostStatus st;
    if (const HostError error = LookAtResolved(resolved, st, machine.pathBuffer);
        error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::FinalName);
    }
    if (st.kind != HostEntryKind::regular || IsReadOnly(st)) return kAccessDenied;
    if (machine.handles.IsOpen(st.device, st.inode)) return kAccessDenied;
    if (judged != nullptr && resolved.HostPath() == judged->hostPath) {
        return ErrorOfJudgedDelete(hostpath::DeleteIfStillJudged(resolved, *judged, machine.cache));
    }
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
    if (beneath && !judged.Empty()) return DeletePath(machine, *beneath, &judged);
    return DeletePath(machine, beneath ? *beneath : SplitDosPath(name));
}

}  // namespace dos
