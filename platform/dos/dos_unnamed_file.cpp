// Files made without a name and named once they are complete (CreateUnnamedFileFor,
// PlaceUnnamedFile): the file exists only through its open handle until the link that names it,
// which never replaces an entry, so no one sees it half made and a program that ends before
// the link, however it ends, leaves nothing behind.
//
// Used on local file systems only. On a network file system the placement's answers need the
// server's judgement (platform/hostpath), which the private name of 5Ah carries: there the
// caller is told to use 5Ah and 56h, as where no unnamed file can be made or named.
#include <algorithm>

#include "dos_attributes.h"
#include "dos_error_from_host.h"
#include "dos_confirmed_names.h"
#include "dos_machine_state.h"
#include "dos_handle_admission.h"
#include "platform/hostpath/hostpath_network_file_system.h"
#include "dos_services.h"

namespace dos {

namespace {

bool UnnamedFilesRefusedIn(const Machine& machine, const std::string& hostDirectory) {
    return std::find(machine.noUnnamedFilesIn.begin(), machine.noUnnamedFilesIn.end(),
                     hostDirectory) != machine.noUnnamedFilesIn.end();
}

// Whether the directory held for the next name is hostDirectory.
bool HoldsDirectory(const Machine& machine, const std::string& hostDirectory) {
    return machine.unnamedFilesDirectory &&
           machine.unnamedFilesDirectory->hostDirectory == hostDirectory;
}

// No more unnamed files in hostDirectory: its handle, held for the next name, is let go too.
void RefuseUnnamedFilesIn(Machine& machine, const std::string& hostDirectory) {
    if (HoldsDirectory(machine, hostDirectory)) {
        machine.unnamedFilesDirectory.reset();
    }
    if (!UnnamedFilesRefusedIn(machine, hostDirectory)) {
        machine.noUnnamedFilesIn.push_back(hostDirectory);
    }
}

// How this process links an unnamed file, judged at its first: by the descriptor where the
// kernel is sure to grant it (CAP_DAC_READ_SEARCH), else through /proc, else by the descriptor
// all the same (granted from Linux 6.10 on to the process that made the file).
Machine::UnnamedLink LinkWay(Machine& machine) {
    using Way = Machine::UnnamedLink;
    if (machine.unnamedLink == Way::unknown) {
        machine.unnamedLink = Way::byDescriptor;
        if (!HoldsLinkByDescriptorRight()) {
            if (!machine.procFdUsable) machine.procFdUsable = CanReopenHandles();
            if (*machine.procFdUsable) machine.unnamedLink = Way::throughProc;
        }
    }
    return machine.unnamedLink;
}

// The directory that holds the entry resolved names, as a handle: the one held for the name
// made before when it is the same directory, else opened now and held in its place.
HostError HoldDirectoryOf(Machine& machine, const ResolvedName& resolved, bool& heldBefore) {
    heldBefore = HoldsDirectory(machine, resolved.directory);
    if (heldBefore) return HostError::none;
    machine.unnamedFilesDirectory.reset();
    UniqueFd directory;
    if (const HostError error = OpenHoldingDirectory(resolved, directory);
        error != HostError::none) {
        return error;
    }
    machine.unnamedFilesDirectory = Machine::HeldDirectory{resolved.directory, std::move(directory)};
    return HostError::none;
}

}  // namespace

ServiceResult CreateUnnamedFileFor(std::string_view name, std::uint16_t attributes,
                                   Handle& handle) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if ((attributes & (kAttrDirectory | kAttrVolumeLabel)) != 0) return kAccessDenied;
    if (machine.unnamedLink == Machine::UnnamedLink::refused) return kInvalidFunction;
    // Judged as 5Ah judges the name it makes a temporary file for: a name that could never be
    // given gets no file; whether it exists is the placement's business.
    ResolvedName resolved;
    if (const ErrorCode error = ResolveNameToMake(machine, name, resolved, Verification::byCaller);
        error != kSuccess) {
        return error;
    }
    if (UnnamedFilesRefusedIn(machine, resolved.directory)) return kInvalidFunction;
    if (!machine.handles.FreeHandle()) return kTooManyOpenFiles;
    UniqueFd fd;
    HostError created = HostError::none;
    for (;;) {
        bool heldBefore = false;
        if (const HostError error = HoldDirectoryOf(machine, resolved, heldBefore);
            error != HostError::none) {
            return ErrorFromHost(error, ErrorSite::DirectoryPart);
        }
        created = CreateUnnamedFileIn(machine.unnamedFilesDirectory->fd,
                                      (attributes & kAttrReadOnly) != 0, fd);
        if (created == HostError::none || !heldBefore) break;
        // The directory held since an earlier name may be gone (deleted, or its file system
        // unmounted): asked once more through a handle opened now.
        machine.unnamedFilesDirectory.reset();
    }
    if (const HostError error = created; error != HostError::none) {
        if (IsUnnamedFileUnsupported(error)) {
            RefuseUnnamedFilesIn(machine, resolved.directory);
            return kInvalidFunction;
        }
        return ErrorFromHost(error, ErrorSite::DirectoryPart);
    }
    HostStatus st;
    if (const HostError error = LookThrough(fd, st); error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::FinalName);
    }
    if (hostpath::OnNetworkFileSystem(st.device, resolved.directory)) {
        RefuseUnnamedFilesIn(machine, resolved.directory);
        return kInvalidFunction;  // closing fd leaves nothing
    }
    OpenFileEntry file = MadeFileEntry(std::move(fd), st);
    Handle made = 0;
    if (const ErrorCode error = Admit(machine, std::move(file), made); error != kSuccess) {
        return error;
    }
    machine.unnamed = Machine::UnnamedFile{made, st.device, st.inode,
                                           std::move(resolved.directory),
                                           std::move(resolved.hostName)};
    handle = made;
    return kSuccess;
}

ServiceResult PlaceUnnamedFile(Handle handle) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    const OpenFileEntry* file = machine.handles.Get(handle);
    if (file == nullptr || !machine.unnamed || machine.unnamed->handle != handle ||
        machine.unnamed->device != file->device || machine.unnamed->inode != file->inode) {
        return kInvalidHandle;
    }
    const Machine::UnnamedFile pending = std::move(*machine.unnamed);
    machine.unnamed.reset();
    if (!HoldsDirectory(machine, pending.hostDirectory)) {
        return kInvalidHandle;
    }
    const UniqueFd& directory = machine.unnamedFilesDirectory->fd;
    const Machine::UnnamedLink way = LinkWay(machine);
    const HostError error = way == Machine::UnnamedLink::throughProc
                          ? LinkUnnamedFileThroughProc(file->fd, directory, pending.hostName)
                          : LinkUnnamedFile(file->fd, directory, pending.hostName);
    if (error == HostError::none) {
        machine.cache.NoteLinkedHere(pending.hostDirectory, pending.hostName);
        return kSuccess;
    }
    if (IsAlreadyThere(error)) return kFileExists;
    // The kernel refused the descriptor's link to a process without the right and without
    // /proc (the file is there, so the missing entry is the right's): no unnamed file can be
    // named in this process, the private name's way is taken from now on.
    std::uint64_t links = 0;
    const HostError looked = LinkCountOf(file->fd, links);
    if (looked == HostError::none && links == 0 && way == Machine::UnnamedLink::byDescriptor &&
        IsNoEntry(error) && !HoldsLinkByDescriptorRight()) {
        machine.unnamedLink = Machine::UnnamedLink::refused;
        machine.unnamedFilesDirectory.reset();
        return kInvalidFunction;
    }
    // A local file system that links no file: the private name's way is taken there, and what
    // its placement answers is judged where 56h judges it.
    if (looked == HostError::none && links == 0 && AreLinksUnsupported(error)) {
        RefuseUnnamedFilesIn(machine, pending.hostDirectory);
        return kInvalidFunction;
    }
    // Any other answer is settled by the file's own link count: an unnamed file has none until
    // a link is made.
    if (looked != HostError::none) return kGeneralFailure;
    if (links > 0) {
        machine.cache.NoteLinkedHere(pending.hostDirectory, pending.hostName);
        return kSuccess;
    }
    return ErrorFromHost(error, ErrorSite::FinalName);
}

}  // namespace dos
