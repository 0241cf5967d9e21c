/*
 * Brings an opened file into the machine's handle table, and turns a path-only descriptor into one
 * that can be read or written.
 */
#include "dos_open_files.h"

#include "dos_machine_state.h"

namespace dos {

ErrorCode Admit(Machine& machine, OpenFileEntry&& file, Handle& handle) {
    // Sharing is asked first, so a file that is forbidden while the table is full gets the sharing
    // error. On either refusal file has not been moved from, and the caller still holds it.
    if (!machine.handles.SharingAllows(file.device, file.inode, file.mode)) {
        return kSharingViolation;
    }
    const auto free = machine.handles.FreeHandle();
    if (!free) return kTooManyOpenFiles;
    machine.handles.Put(*free, std::move(file));
    handle = *free;
    return kSuccess;
}

ErrorCode OpenForUse(OpenFileEntry& file, ErrnoSite site) {
    if (!file.pathHandle) return kSuccess;
    const HostAccess access = AccessOf(file.mode);
    UniqueFd real;
    int error = ReopenHandle(file.fd, access, real);
    if (IsNoEntry(error) && !file.hostPath.empty()) {
        error = OpenPathWithoutLinks(file.hostPath, access, real);
    }
    if (error != 0) return ErrorFromErrno(error, site);
    HostStatus st;
    if (const int lookError = LookThrough(real, st); lookError != 0) {
        return ErrorFromErrno(lookError, site);
    }
    // The fallback goes by name, which may lead to another file by now, so the device and inode
    // must match those recorded. On a mismatch file keeps its old descriptor and flag.
    if (st.kind != HostEntryKind::regular || st.device != file.device || st.inode != file.inode) {
        return kAccessDenied;
    }
    file.fd = std::move(real);
    file.pathHandle = false;
    return kSuccess;
}

}  // namespace dos
