/*
 * Builds the table entry for a newly made file, places entries in the handle table, and swaps a
 * kept handle for a usable descriptor on demand.
 */
#include "dos_handle_admission.h"

#include "dos_machine_state.h"

namespace dos {

OpenFileEntry MadeFileEntry(UniqueFd&& fd, const HostStatus& st) {
    OpenFileEntry file;
    file.fd = std::move(fd);
    file.mode = OpenMode{kAccessReadWrite, kShareCompatibility};
    file.device = st.device;
    file.inode = st.inode;
    file.accessed = st.accessed;
    return file;
}

ErrorCode Admit(Machine& machine, OpenFileEntry&& file, Handle& handle) {
    // Sharing is tested first, so a forbidden mode reports 32 even when the table is also full;
    // either refusal leaves handle unset and file unmoved.
    if (!machine.handles.SharingAllows(file.device, file.inode, file.mode)) {
        return kSharingViolation;
    }
    const auto free = machine.handles.FreeHandle();
    if (!free) return kTooManyOpenFiles;
    machine.handles.Put(*free, std::move(file));
    handle = *free;
    return kSuccess;
}

ErrorCode OpenForUse(OpenFileEntry& file, ErrorSite site) {
    if (!file.pathHandle) return kSuccess;
    const HostAccess access = AccessOf(file.mode);
    UniqueFd real;
    HostError error = ReopenHandle(file.fd, access, real);
    // Only a missing entry leads to the path; other errors, such as denied access, are reported as
    // they are.
    if (IsNoEntry(error) && !file.hostPath.empty()) {
        error = OpenPathWithoutLinks(file.hostPath, access, real);
    }
    if (error != HostError::none) return ErrorFromHost(error, site);
    HostStatus st;
    if (const HostError lookError = LookThrough(real, st); lookError != HostError::none) {
        return ErrorFromHost(lookError, site);
    }
    // The path may name another file by now, so device and inode must both match.
    if (st.kind != HostEntryKind::regular || st.device != file.device || st.inode != file.inode) {
        return kAccessDenied;
    }
    file.fd = std::move(real);
    file.pathHandle = false;
    return kSuccess;
}

}  // namespace dos
