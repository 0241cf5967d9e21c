// Opening files: 3Ch (create) and 3Dh (open). Only regular files are opened, read-only is
// enforced for everyone, an open of the entry a find has just handed over is judged from the
// find's look, and every other open from a look through a handle of its own.
#include <algorithm>
#include <optional>

#include "dos_attributes.h"
#include "dos_error_from_host.h"
#include "dos_confirmed_names.h"
#include "dos_machine_state.h"
#include "dos_handle_admission.h"
#include "dos_services.h"

namespace dos {

namespace {

// Only regular files are opened: directories and system entries (FIFOs, sockets, devices)
// are refused with 5 before anything is opened. Read-only is enforced here, also for root.
ErrorCode JudgeEntry(const HostStatus& before, const OpenMode& mode) {
    if (before.kind != HostEntryKind::regular) return kAccessDenied;
    if (mode.Writes() && IsReadOnly(before)) return kAccessDenied;
    return kSuccess;
}

const HostIdentity& Identity(Machine& machine) {
    if (!machine.identity) machine.identity = ProcessIdentity();
    return *machine.identity;
}

// The mount that holds the file of handle, whose look is look: known from an earlier open on
// the same device (a writable one is asked once), else asked now. 0, or the host's error.
HostError MountOfLooked(Machine& machine, const UniqueFd& handle, const HostStatus& look,
                        const OpenMode& mode, HostMount& out) {
    auto& known = machine.writableMounts;
    const auto found = std::find_if(known.begin(), known.end(),
                                    [&](const Machine::KnownMount& m) { return m.device == look.device; });
    if (found != known.end()) {
        out = HostMount{false, found->remote};
        return HostError::none;
    }
    if (const HostError error = MountOf(handle, out); error != HostError::none) {
        // Gone meanwhile at a server: the open that asks it lets the host forget the entry.
        if (MayHaveMoved(error)) {
            UniqueFd asked;
            static_cast<void>(ReopenHandle(handle, AccessOf(mode), asked));
        }
        return error;
    }
    if (!out.readOnly) known.push_back({look.device, out.remote});
    return HostError::none;
}

// JudgeEntry, and what the host itself would refuse an open of the file for mode: the judgement
// of an open that keeps the look's handle. An immutable file and a read-only mount are told by
// the look and the mount. The rest is decided where the truth is:
//   - on a network file system (remote) by the server: the open made at once asks it;
//   - an open for reading alone by the real read open, made at once too;
//   - for writing, by the look when it decides (the owner's bits, or a process that overrides
//     permissions), else by the kernel, asked through the handle (an access control list may
//     grant or withhold what the mode's group and others' bits say).
// openNow: the open asks the host at once (AdmitHandle).
ErrorCode JudgeHandle(Machine& machine, const UniqueFd& handle, const HostStatus& look,
                      const OpenMode& mode, bool& openNow) {
    if (const ErrorCode error = JudgeEntry(look, mode); error != kSuccess) return error;
    if (mode.Writes() && look.unchangeable) return kAccessDenied;
    HostMount mount;
    if (const HostError error = MountOfLooked(machine, handle, look, mode, mount);
        error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::FinalName);
    }
    if (mount.readOnly && mode.Writes()) return kAccessDenied;
    openNow = mount.remote || !mode.Writes();
    if (openNow) return kSuccess;
    const HostIdentity& identity = Identity(machine);
    if (LookDecidesAccess(look, identity)) {
        return LookAllows(look, identity, mode.Reads(), mode.Writes()) ? kSuccess : kAccessDenied;
    }
    if (const HostError error = KernelAllows(handle, mode.Reads(), mode.Writes());
        error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::FinalName);
    }
    return kSuccess;
}

// Opens what resolved names, which a look (before) has just shown to be a regular file that
// mode may open. The look after the open checks that the descriptor is that same regular
// file, still allowed.
ErrorCode OpenJudged(const ResolvedName& resolved, const OpenMode& mode,
                     const HostStatus& before, OpenFileEntry& out) {
    UniqueFd fd;
    if (const HostError error = OpenResolvedFile(resolved, AccessOf(mode), fd);
        error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::FinalName);
    }
    HostStatus after;
    if (const HostError error = LookThrough(fd, after); error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::FinalName);
    }
    if (after.kind != HostEntryKind::regular || after.device != before.device ||
        after.inode != before.inode || (mode.Writes() && IsReadOnly(after))) {
        return kAccessDenied;
    }
    out.fd = std::move(fd);
    out.mode = mode;
    out.device = after.device;
    out.inode = after.inode;
    out.accessed = after.accessed;
    return kSuccess;
}

// Opens the regular file resolved names after judging it by a look of its own.
ErrorCode OpenRegular(const ResolvedName& resolved, const OpenMode& mode, OpenFileEntry& out) {
    HostStatus before;
    if (const HostError error = LookAtResolved(resolved, before); error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::FinalName);
    }
    if (const ErrorCode error = JudgeEntry(before, mode); error != kSuccess) return error;
    return OpenJudged(resolved, mode, before, out);
}

// Takes the handle of an open judged from the look through it into the handle table. With
// openNow (a network file system, or an open for reading alone) the open is made at once, so
// that the host decides it: on a network file system the server (a file that another machine
// deleted fails the open with 2, as any open by name would), for reading the read open itself.
ErrorCode AdmitHandle(Machine& machine, UniqueFd handle, const HostStatus& look,
                      const OpenMode& mode, const ResolvedName& resolved, bool openNow,
                      Handle& out) {
    OpenFileEntry file;
    file.fd = std::move(handle);
    file.mode = mode;
    file.device = look.device;
    file.inode = look.inode;
    file.accessed = look.accessed;
    file.pathHandle = true;
    // The path is kept only for a process that cannot reopen the handle through /proc.
    if (!machine.procFdUsable) machine.procFdUsable = CanReopenHandles();
    if (!*machine.procFdUsable && !resolved.viaLink) resolved.HostPathIn(file.hostPath);
    if (openNow) {
        if (const ErrorCode error = OpenForUse(file, ErrorSite::FinalName); error != kSuccess) {
            return error;
        }
    }
    return Admit(machine, std::move(file), out);
}

// 3Dh of the entry a find has just reported and handed over (FoundEntry), by the name the
// caller built from the pattern's directory part and the record: judged from the find's look,
// and opened as the handle that look was taken through. Nothing for any other name.
std::optional<ErrorCode> OpenFound(Machine& machine, std::string_view name,
                                   const OpenMode& openMode, Handle& handle) {
    FoundEntry* found = TakeHandedOver(machine, name);
    if (found == nullptr) return std::nullopt;
    if (!machine.handles.FreeHandle()) return kTooManyOpenFiles;
    bool openNow = false;
    if (const ErrorCode error =
            JudgeHandle(machine, found->handle, found->status, openMode, openNow);
        error != kSuccess) {
        return error;
    }
    return AdmitHandle(machine, std::move(found->handle), found->status, openMode,
                       found->resolved, openNow, handle);
}

// 3Dh for a name already split: a handle to the entry, and the look through it that judges it.
ErrorCode OpenPath(Machine& machine, const DosPath& path, const OpenMode& openMode,
                   Handle& handle) {
    ResolvedName resolved;
    if (const ErrorCode error =
            ResolveExistingFile(machine, path, resolved, Verification::byCaller);
        error != kSuccess) {
        return error;
    }
    if (!machine.handles.FreeHandle()) return kTooManyOpenFiles;
    UniqueFd entry;
    HostStatus look;
    if (const ErrorCode error = OpenHandleResolved(machine, path, resolved, entry, look);
        error != kSuccess) {
        return error;
    }
    bool openNow = false;
    if (const ErrorCode error = JudgeHandle(machine, entry, look, openMode, openNow);
        error != kSuccess) {
        return error;
    }
    return AdmitHandle(machine, std::move(entry), look, openMode, resolved, openNow, handle);
}

}  // namespace

ServiceResult CreateFile(std::string_view name, std::uint16_t attributes, Handle& handle) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if ((attributes & (kAttrDirectory | kAttrVolumeLabel)) != 0) return kAccessDenied;
    const OpenMode readWrite{kAccessReadWrite, kShareCompatibility};
    OpenFileEntry file;
    // A name that the create finds taken and the open then finds gone was deleted in between
    // (on a file server, by another machine): created again, as often as this.
    constexpr int kCreatesAfterGone = 3;
    for (int attempt = 0;; ++attempt) {
        ResolvedName resolved;
        if (const ErrorCode error = ResolveNameToMake(machine, name, resolved);
            error != kSuccess) {
            return error;
        }
        if (!machine.handles.FreeHandle()) return kTooManyOpenFiles;
        // Create-new first, so that a file made by anyone in the meantime is never truncated.
        UniqueFd fd;
        const HostError createError =
            CreateNewFile(resolved, (attributes & kAttrReadOnly) != 0, fd);
        if (createError == HostError::none) {
            HostStatus st;
            if (const HostError error = LookThrough(fd, st); error != HostError::none) {
                return ErrorFromHost(error, ErrorSite::FinalName);
            }
            file = MadeFileEntry(std::move(fd), st);
            machine.cache.NoteCreated(resolved.directory, resolved.hostName);
            break;
        }
        if (!IsAlreadyThere(createError)) {
            return ErrorFromHost(createError, ErrorSite::DirectoryPart);
        }
        // It exists (perhaps only since the lookup): open it as it is.
        const ErrorCode opened = OpenRegular(resolved, readWrite, file);
        if (opened == kSuccess) break;
        if (opened != kFileNotFound) return opened;
        // Taken, then gone: never "not found" for a create. Once the creates are spent, the
        // name counts as taken by a file that cannot be had.
        if (attempt == kCreatesAfterGone) return kAccessDenied;
        machine.cache.NoteDeleted(resolved.directory, resolved.hostName);
    }
    return Admit(machine, std::move(file), handle);
}

ServiceResult OpenFile(std::string_view name, std::uint8_t mode, Handle& handle) {
    OpenMode openMode{};
    if (const ErrorCode error = DecodeOpenMode(mode, openMode); error != kSuccess) return error;
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if (const auto opened = OpenFound(machine, name, openMode, handle)) return *opened;
    return OpenPath(machine, SplitDosPath(name), openMode, handle);
}

ServiceResult OpenFileUnder(std::string_view base, std::string_view name, std::uint8_t mode,
                            Handle& handle) {
    OpenMode openMode{};
    if (const ErrorCode error = DecodeOpenMode(mode, openMode); error != kSuccess) return error;
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if (auto beneath = SplitDosPathUnder(base, name)) {
        return OpenPath(machine, *beneath, openMode, handle);
    }
    if (const auto opened = OpenFound(machine, name, openMode, handle)) return *opened;
    return OpenPath(machine, SplitDosPath(name), openMode, handle);
}

}  // namespace dos
