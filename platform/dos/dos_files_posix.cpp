// File services over POSIX: 4300h, 3Ch, 3Dh, 3Fh, 40h, 5700h, 5701h, 3Eh, 41h, 5Ah, 56h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "dos_attributes.h"
#include "dos_errno.h"
#include "dos_host_beneath_posix.h"
#include "dos_host_status_posix.h"
#include "dos_machine_state.h"
#include "dos_path_resolver.h"
#include "dos_resolved_open_posix.h"
#include "dos_server_check.h"
#include "dos_services.h"
#include "dos_stamp_conversion.h"

namespace dos {

namespace {

constexpr Handle kStandardInput = 0;
constexpr Handle kStandardOutput = 1;
constexpr Handle kStandardError = 2;

int OpenFlags(const OpenMode& mode) {
    const int access = mode.access == 0 ? O_RDONLY : mode.access == 1 ? O_WRONLY : O_RDWR;
    // Never block (a FIFO slipped in between the checks) and never take a terminal.
    return access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
}

// The open leaves a file in place whose entry has gone meanwhile (or whose directory has).
bool MayHaveMoved(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

// Opens the entry resolved names with flags, by the same rule as LookAtResolved: the whole path
// at once when no component of it is a link (so a directory swapped for a link since the name
// was resolved leads nowhere), else beneath the base, following only links that stay there.
// pathBuffer, when given, is room for the host path that is reused from call to call.
int OpenResolved(const ResolvedName& resolved, int flags, mode_t permissions,
                 std::string* pathBuffer) {
    if (!resolved.viaLink) {
        std::string path;
        const int fd = OpenWithoutLinks(resolved.HostPathIn(pathBuffer ? *pathBuffer : path),
                                        flags, permissions);
        if (fd >= 0 || errno != ELOOP) return fd;
    }
    return OpenBeneath(resolved.Base(), resolved.RelativeToBase(), flags, permissions);
}

// The directory that holds the entry resolved names, opened (O_PATH) by the same rule as
// OpenResolved, for the calls relative to it that remove or rename the entry itself.
UniqueFd OpenHoldingDirectory(const ResolvedName& resolved) {
    ResolvedName directory = resolved;
    directory.hostName.clear();
    directory.seen.reset();
    return UniqueFd(OpenResolved(directory, O_PATH | O_DIRECTORY));
}

namespace {

// Only regular files are opened: directories and system entries (FIFOs, sockets, devices)
// are refused with 5 before anything is opened. Read-only is enforced here, also for root.
ErrorCode JudgeEntry(const HostStatus& before, const OpenMode& mode) {
    if (before.kind != HostEntryKind::regular) return kAccessDenied;
    if (mode.Writes() && IsReadOnly(before)) return kAccessDenied;
    return kSuccess;
}

// Opens path, which a stat (before) has just shown to be a regular file that mode may open.
// The open never blocks, and the fstat after it checks that the descriptor is that same regular
// file, still allowed. O_NONBLOCK stays set: on a regular file it changes nothing. openError
// is the errno of a failing open, else 0.
ErrorCode OpenJudged(const ResolvedName& resolved, const OpenMode& mode,
                     const HostStatus& before, OpenFileEntry& out, int& openError,
                     std::string* pathBuffer = nullptr) {
    openError = 0;
    UniqueFd fd(OpenResolved(resolved, OpenFlags(mode), 0, pathBuffer));
    if (!fd) {
        openError = errno;
        return ErrorFromErrno(openError, ErrnoSite::FinalName);
    }
    struct stat afterStat{};
    if (::fstat(fd.Get(), &afterStat) != 0) return ErrorFromErrno(errno, ErrnoSite::FinalName);
    const HostStatus after = HostStatusOf(afterStat);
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
    if (const int error = LookAtResolved(resolved, before); error != 0) {
        return ErrorFromErrno(error, ErrnoSite::FinalName);
    }
    if (const ErrorCode error = JudgeEntry(before, mode); error != kSuccess) return error;
    int openError = 0;
    return OpenJudged(resolved, mode, before, out, openError);
}

// Takes file into the handle table if no handle of this process forbids its mode.
ErrorCode Admit(Machine& machine, OpenFileEntry file, Handle& handle) {
    if (!machine.handles.SharingAllows(file.device, file.inode, file.mode)) {
        return kSharingViolation;
    }
    const auto free = machine.handles.FreeHandle();
    if (!free) return kTooManyOpenFiles;
    machine.handles.Put(*free, std::move(file));
    handle = *free;
    return kSuccess;
}

bool IsStandardHandle(Handle handle) { return handle < HandleTable::kFirstFileHandle; }

// Resolves the name of an entry that must exist and is not a directory reference: 3 for a
// missing directory, 2 for a missing or impossible name, 5 for "." or ".." and for a directory
// link that leads out of the drive. resolved is to be used only on success.
ErrorCode ResolveExistingFile(Machine& machine, const DosPath& path, ResolvedName& resolved,
                              Verification verification = Verification::byLookup) {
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

// Resolves the name that a file is to be made under (a create, a rename's new name), checking
// the listing so that no second variant of a name in another case is made: 3 for a bad
// directory or name, 5 for "." or ".." and for a link that leads out of the drive. An existing
// entry is no error here: the create opens it, and the rename's placement refuses it itself.
ErrorCode ResolveNameToMake(Machine& machine, std::string_view name, ResolvedName& resolved) {
    switch (ResolveName(name, machine.config.drives, machine.cache, resolved,
                        Verification::forCreate)) {
        case Resolution::BadDirectory:
        case Resolution::BadName:
            return kPathNotFound;
        case Resolution::DirectoryItself:
        case Resolution::LeadsOut:
            return kAccessDenied;
        case Resolution::Found:
        case Resolution::Absent:
            break;
    }
    return kSuccess;
}

// Stats what resolved names. A resolution that the stat shows gone is made again, checked on
// the host, and statted once more; resolved is that second one then.
ErrorCode StatResolved(Machine& machine, const DosPath& path, ResolvedName& resolved,
                       HostStatus& st) {
    for (int attempt = 0;; ++attempt) {
        const int error = LookAtResolved(resolved, st);
        if (error == 0) return kSuccess;
        if (resolved.verified || !MayHaveMoved(error) || attempt == 3) {
            return ErrorFromErrno(error, ErrnoSite::FinalName);
        }
        const Verification again =
            error == ENOENT ? RetryAfterMiss(resolved) : Verification::byLookup;
        if (const ErrorCode code = ResolveExistingFile(machine, path, resolved, again);
            code != kSuccess) {
            return code;
        }
    }
}

}  // namespace

Outcome GetAttributes(std::string_view name, std::uint16_t& attributes) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if (const RecentEntry* found = machine.cache.TakeFoundLook(name)) {
        // The entry a find has just reported and looked at, by the name the caller built from
        // the pattern and the record; kept for the open that follows.
        attributes = AttributesOf(found->status, found->resolved.hostName);
        return kSuccess;
    }
    ResolvedName resolved;
    const DosPath path = SplitDosPath(name);
    const Resolution resolution =
        ResolvePath(path, machine.config.drives, machine.cache, resolved, Verification::byCaller);
    switch (resolution) {
        case Resolution::BadDirectory:
            return kPathNotFound;
        case Resolution::BadName:
        case Resolution::Absent:
            return kFileNotFound;
        case Resolution::LeadsOut:
            return kAccessDenied;
        case Resolution::Found:
        case Resolution::DirectoryItself:
            break;
    }
    HostStatus st;
    if (const ErrorCode error = StatResolved(machine, path, resolved, st); error != kSuccess) {
        return error;
    }
    attributes = AttributesOf(st, resolved.hostName);
    if (resolution == Resolution::Found) {
        const auto seen = resolved.seen ? resolved.seenAt : std::chrono::steady_clock::now();
        machine.cache.RememberEntry(std::string(name), std::move(resolved), st, seen);
    }
    return kSuccess;
}

Outcome CreateFile(std::string_view name, std::uint16_t attributes, Handle& handle) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if ((attributes & (kAttrDirectory | kAttrVolumeLabel)) != 0) return kAccessDenied;
    ResolvedName resolved;
    if (const ErrorCode error = ResolveNameToMake(machine, name, resolved); error != kSuccess) {
        return error;
    }
    if (!machine.handles.FreeHandle()) return kTooManyOpenFiles;
    const OpenMode readWrite{kAccessReadWrite, kShareCompatibility};

    // Create-new first, so that a file made by anyone in the meantime is never truncated.
    const mode_t permissions = (attributes & kAttrReadOnly) != 0 ? 0444 : 0666;
    UniqueFd fd(OpenResolved(resolved,
                             O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                             permissions));
    OpenFileEntry file;
    if (fd) {
        struct stat st{};
        if (::fstat(fd.Get(), &st) != 0) return ErrorFromErrno(errno, ErrnoSite::FinalName);
        file.fd = std::move(fd);
        file.mode = readWrite;
        file.device = static_cast<std::uint64_t>(st.st_dev);
        file.inode = static_cast<std::uint64_t>(st.st_ino);
        file.accessed = HostTimeOf(st.st_atim);
        machine.cache.NoteCreated(resolved.directory, resolved.hostName);
    } else if (errno == EEXIST) {
        // It exists (perhaps only since the lookup): open it as it is.
        if (const ErrorCode error = OpenRegular(resolved, readWrite, file); error != kSuccess) {
            return error;
        }
    } else {
        return ErrorFromErrno(errno, ErrnoSite::DirectoryPart);
    }
    return Admit(machine, std::move(file), handle);
}

namespace {

// 3Dh through what get attributes saw just now of the name memoKey, when it saw it: that stat
// judges the entry, and the fstat after the open shows that the descriptor is still that entry.
// Nothing when there is no such look or the entry has gone since (the name is resolved and
// looked at again then); the name is split only in that case.
std::optional<ErrorCode> OpenRemembered(Machine& machine, std::string_view memoKey,
                                        const OpenMode& openMode, Handle& handle) {
    if (memoKey.empty()) return std::nullopt;
    const RecentEntry* recent = machine.cache.TakeEntry(memoKey);
    if (!recent) return std::nullopt;
    if (!machine.handles.FreeHandle()) return kTooManyOpenFiles;
    if (const ErrorCode error = JudgeEntry(recent->status, openMode); error != kSuccess) {
        return error;
    }
    OpenFileEntry file;
    int openError = 0;
    const ErrorCode opened = OpenJudged(recent->resolved, openMode, recent->status, file,
                                        openError, &machine.pathBuffer);
    if (opened == kSuccess) return Admit(machine, std::move(file), handle);
    if (!MayHaveMoved(openError)) return opened;
    return std::nullopt;
}

// 3Dh for a name already split.
ErrorCode OpenPath(Machine& machine, const DosPath& path, const OpenMode& openMode,
                   Handle& handle) {
    ResolvedName resolved;
    if (const ErrorCode error =
            ResolveExistingFile(machine, path, resolved, Verification::byCaller);
        error != kSuccess) {
        return error;
    }
    if (!machine.handles.FreeHandle()) return kTooManyOpenFiles;
    HostStatus before;
    if (const ErrorCode error = StatResolved(machine, path, resolved, before); error != kSuccess) {
        return error;
    }
    if (const ErrorCode error = JudgeEntry(before, openMode); error != kSuccess) return error;
    OpenFileEntry file;
    int openError = 0;
    if (const ErrorCode error = OpenJudged(resolved, openMode, before, file, openError);
        error != kSuccess) {
        return error;
    }
    return Admit(machine, std::move(file), handle);
}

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
    const UniqueFd directory = OpenHoldingDirectory(resolved);
    if (!directory) return ErrorFromErrno(errno, ErrnoSite::DirectoryPart);
    if (::unlinkat(directory.Get(), resolved.hostName.c_str(), 0) != 0) {
        return ErrorFromErrno(errno, ErrnoSite::FinalName);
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

Outcome OpenFile(std::string_view name, std::uint8_t mode, Handle& handle) {
    OpenMode openMode{};
    if (const ErrorCode error = DecodeOpenMode(mode, openMode); error != kSuccess) return error;
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if (const auto opened = OpenRemembered(machine, name, openMode, handle)) return *opened;
    return OpenPath(machine, SplitDosPath(name), openMode, handle);
}

Outcome OpenFileUnder(std::string_view base, std::string_view name, std::uint8_t mode,
                      Handle& handle) {
    OpenMode openMode{};
    if (const ErrorCode error = DecodeOpenMode(mode, openMode); error != kSuccess) return error;
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if (auto beneath = SplitDosPathUnder(base, name)) {
        return OpenPath(machine, *beneath, openMode, handle);
    }
    if (const auto opened = OpenRemembered(machine, name, openMode, handle)) return *opened;
    return OpenPath(machine, SplitDosPath(name), openMode, handle);
}

Outcome ReadFile(Handle handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead) {
    if (buffer == nullptr && count != 0) return kInvalidData;
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    int fd = -1;
    if (handle == kStandardInput) {
        fd = STDIN_FILENO;
    } else if (OpenFileEntry* file = machine.handles.Get(handle)) {
        if (!file->mode.Reads()) return kAccessDenied;
        fd = file->fd.Get();
    } else {
        return kInvalidHandle;
    }
    ssize_t n;
    do {
        n = ::read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return ErrorFromErrno(errno, ErrnoSite::Read);
    bytesRead = static_cast<std::uint16_t>(n);
    return kSuccess;
}

Outcome WriteFile(Handle handle, const void* buffer, std::uint16_t count,
                  std::uint16_t& bytesWritten) {
    if (buffer == nullptr && count != 0) return kInvalidData;
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    int fd = -1;
    if (handle == kStandardOutput || handle == kStandardError) {
        fd = handle == kStandardOutput ? STDOUT_FILENO : STDERR_FILENO;
    } else if (OpenFileEntry* file = machine.handles.Get(handle)) {
        if (!file->mode.Writes()) return kAccessDenied;
        fd = file->fd.Get();
    } else {
        return kInvalidHandle;
    }
    // A write of 0 bytes writes nothing: it never cuts the file at the current position.
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::uint16_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            // What was written stands: a full disk shows as a short count.
            if (done > 0 && (err == ENOSPC || err == EDQUOT)) break;
            return ErrorFromErrno(err, ErrnoSite::Write);
        }
        done = static_cast<std::uint16_t>(done + n);
    }
    bytesWritten = done;
    return kSuccess;
}

Outcome GetFileDateTime(Handle handle, std::uint16_t& time, std::uint16_t& date) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    OpenFileEntry* file = machine.handles.Get(handle);
    if (file == nullptr) return kInvalidHandle;
    struct stat st{};
    if (::fstat(file->fd.Get(), &st) != 0) return ErrorFromErrno(errno, ErrnoSite::Read);
    const DosWords words = HostTimeToDosWords(st.st_mtim.tv_sec);
    time = words.time;
    date = words.date;
    return kSuccess;
}

Outcome SetFileDateTime(Handle handle, std::uint16_t time, std::uint16_t date) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    OpenFileEntry* file = machine.handles.Get(handle);
    if (file == nullptr) return kInvalidHandle;
    if (!file->mode.Writes()) return kAccessDenied;
    const auto when = DosWordsToHostTime(time, date);
    if (!when) return kInvalidData;
    // DOS keeps one stamp: the access time stays what it was when the file was judged, given
    // explicitly all the same (a file system that ignores an omitted time may ignore the call).
    const timespec times[2] = {TimespecOf(file->accessed), {*when, 0}};
    if (::futimens(file->fd.Get(), times) != 0) return ErrorFromErrno(errno, ErrnoSite::Write);
    return kSuccess;
}

Outcome CloseFile(Handle handle) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if (IsStandardHandle(handle)) return kInvalidHandle;
    int result = 0;
    if (!machine.handles.Close(handle, result)) return kInvalidHandle;
    // The handle is gone either way; a failing close still reports its error.
    if (result != 0 && errno != EINTR) return ErrorFromErrno(errno, ErrnoSite::Write);
    return kSuccess;
}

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

namespace {

// A name of 5Ah's own: a dot (hidden, never returned by find) and eight characters that
// differ from call to call and from process to process.
void MakeTemporaryName(char (&out)[10]) {
    static std::uint64_t counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mix = (static_cast<std::uint64_t>(getpid()) << 40) ^
                        static_cast<std::uint64_t>(now.tv_nsec) ^
                        (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15u);
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    out[0] = '.';
    for (int i = 1; i <= 8; ++i) {
        out[i] = kDigits[mix & 31];
        mix = (mix >> 5) | (mix << 59);
    }
    out[9] = '\0';
}

bool EndsInSeparator(std::string_view text) {
    return !text.empty() && (text.back() == '\\' || text.back() == '/' || text.back() == ':');
}

// The link(2) errors that say the file system has no hard links at all.
bool LinksUnsupported(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
           error == EXDEV;
}

}  // namespace

Outcome CreateTemporaryFile(std::string_view directory, std::uint16_t attributes,
                            Handle& handle, char* name, std::size_t nameSize) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if ((attributes & (kAttrDirectory | kAttrVolumeLabel)) != 0) return kAccessDenied;
    const std::string prefix =
        std::string(directory) + (directory.empty() || EndsInSeparator(directory) ? "" : "\\");
    if (name == nullptr || prefix.size() + 10 > nameSize) return kInvalidData;
    // The directory part alone, resolved as the directory of a name in it.
    DosPath path = SplitDosPath(prefix + "X");
    HostDirectory where;
    if (const ErrorCode error =
            ResolveDirectoryPart(path, machine.config.drives, machine.cache, where);
        error != kSuccess) {
        return error;
    }
    const std::string& hostDirectory = where.path;
    if (!machine.handles.FreeHandle()) return kTooManyOpenFiles;
    const mode_t permissions = (attributes & kAttrReadOnly) != 0 ? 0444 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char temporary[10];
        MakeTemporaryName(temporary);
        const ResolvedName made{hostDirectory, temporary,     true, false,
                                where.base,    where.viaLink, {}, {}};
        const std::string hostPath = made.HostPath();
        UniqueFd fd(OpenResolved(
            made, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, permissions));
        if (!fd) {
            if (errno == EEXIST) continue;
            return ErrorFromErrno(errno, ErrnoSite::DirectoryPart);
        }
        struct stat st{};
        if (::fstat(fd.Get(), &st) != 0) {
            const int error = errno;
            ::unlink(hostPath.c_str());
            return ErrorFromErrno(error, ErrnoSite::FinalName);
        }
        OpenFileEntry file;
        file.fd = std::move(fd);
        file.mode = OpenMode{kAccessReadWrite, kShareCompatibility};
        file.device = static_cast<std::uint64_t>(st.st_dev);
        file.inode = static_cast<std::uint64_t>(st.st_ino);
        file.accessed = HostTimeOf(st.st_atim);
        machine.cache.NoteCreated(hostDirectory, temporary);
        if (const ErrorCode error = Admit(machine, std::move(file), handle); error != kSuccess) {
            ::unlink(hostPath.c_str());
            machine.cache.NoteDeleted(hostDirectory, temporary);
            return error;
        }
        std::memcpy(name, prefix.data(), prefix.size());
        std::memcpy(name + prefix.size(), temporary, sizeof temporary);
        return kSuccess;
    }
    return kAccessDenied;
}

Outcome RenameFile(std::string_view oldName, std::string_view newName) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    ResolvedName from;
    if (const ErrorCode error = ResolveExistingFile(machine, SplitDosPath(oldName), from);
        error != kSuccess) {
        return error;
    }
    HostStatus st;
    if (const int error = LookAtHostEntry(from.HostPath(), st); error != 0) {
        return ErrorFromErrno(error, ErrnoSite::FinalName);
    }
    if (st.kind != HostEntryKind::regular) return kAccessDenied;  // DOS renames no link
    // A new name that is found is not refused here: DOS never renames over an existing name,
    // and neither does the placement below, which is tried all the same, since a network file
    // system may show from its cache a file that another machine has deleted, and only the
    // server knows.
    ResolvedName to;
    if (const ErrorCode error = ResolveNameToMake(machine, newName, to); error != kSuccess) {
        return error;
    }
    const UniqueFd fromDirectory = OpenHoldingDirectory(from);
    if (!fromDirectory) return ErrorFromErrno(errno, ErrnoSite::DirectoryPart);
    const UniqueFd toDirectory = OpenHoldingDirectory(to);
    if (!toDirectory) return ErrorFromErrno(errno, ErrnoSite::DirectoryPart);
    const char* source = from.hostName.c_str();
    const char* target = to.hostName.c_str();
    // Put in place without ever replacing: a rename that refuses an existing target, else a
    // second link (which refuses one too) and the old name's removal.
    if (::renameat2(fromDirectory.Get(), source, toDirectory.Get(), target, RENAME_NOREPLACE) !=
        0) {
        const int renameError = errno;
        if (renameError == EEXIST) return kAccessDenied;
        if (renameError == EXDEV) return kNotSameDevice;
        if (renameError != EINVAL && renameError != ENOSYS) {
            return ErrorFromErrno(renameError, ErrnoSite::FinalName);
        }
        if (::linkat(fromDirectory.Get(), source, toDirectory.Get(), target, 0) != 0) {
            const int linkError = errno;
            if (linkError == EEXIST) return kAccessDenied;
            // A network file system may answer a link with an error after the server made it:
            // the private name, still held, says what happened.
            switch (PlacementAfterFailedLink(fromDirectory.Get(), source, linkError)) {
                case Placement::placed:
                    break;
                case Placement::unknown:
                    return kGeneralFailure;
                case Placement::notPlaced:
                    if (LinksUnsupported(linkError)) return kInvalidFunction;
                    return ErrorFromErrno(linkError, ErrnoSite::FinalName);
            }
        }
        ::unlinkat(fromDirectory.Get(), source, 0);
    }
    machine.cache.NoteDeleted(from.directory, from.hostName);
    machine.cache.NoteCreated(to.directory, to.hostName);
    return kSuccess;
}

}  // namespace dos
