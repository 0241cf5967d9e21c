// 5Ah, create a temporary file: a name of the service's own in a directory (CreateTemporaryFile)
// or beside a name (CreateTemporaryFileFor), made only where no entry of that name exists,
// open for reading and writing.
#include <cstring>
#include <string>

#include "dos_attributes.h"
#include "dos_error_from_host.h"
#include "dos_confirmed_names.h"
#include "dos_machine_state.h"
#include "dos_handle_admission.h"
#include "dos_path.h"
#include "dos_path_resolver.h"
#include "dos_private_file.h"
#include "dos_services.h"

namespace dos {

namespace {

// A name of 5Ah's own: a dot (hidden, never returned by find) and eight characters that
// differ from call to call and from process to process.
void MakeTemporaryName(char (&out)[10]) {
    static std::uint64_t counter = 0;
    std::uint64_t mix = ProcessAndTimeBits() ^ (++counter * 0x9E3779B97F4A7C15u);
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

// Makes the temporary file of 5Ah in the host directory where (reached from its base by the
// same rule as every open), and writes its DOS name, prefix followed by the new name, into name.
ErrorCode MakeTemporaryFile(Machine& machine, const HostDirectory& where,
                            const std::string& prefix, std::uint16_t attributes, Handle& handle,
                            char* name) {
    const std::string& hostDirectory = where.path;
    if (!machine.handles.FreeHandle()) return kTooManyOpenFiles;
    const bool readOnly = (attributes & kAttrReadOnly) != 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char temporary[10];
        MakeTemporaryName(temporary);
        const ResolvedName made{hostDirectory, temporary,     true, false,
                                where.base,    where.viaLink, {}};
        const std::string hostPath = made.HostPath();
        UniqueFd fd;
        HostError created;
        {
            // A signal that would end the program waits until the file is noted, so that its
            // handler finds it.
            const EndingSignalsHeld held;
            created = CreateNewFile(made, readOnly, fd);
            if (created == HostError::none) NotePrivateFile(hostPath.c_str());
        }
        if (created != HostError::none) {
            if (IsAlreadyThere(created)) continue;
            return ErrorFromHost(created, ErrorSite::DirectoryPart);
        }
        HostStatus st;
        if (const HostError error = LookThrough(fd, st); error != HostError::none) {
            static_cast<void>(RemoveHostFile(hostPath));
            return ErrorFromHost(error, ErrorSite::FinalName);
        }
        OpenFileEntry file = MadeFileEntry(std::move(fd), st);
        machine.cache.NoteCreated(hostDirectory, temporary);
        if (const ErrorCode error = Admit(machine, std::move(file), handle); error != kSuccess) {
            static_cast<void>(RemoveHostFile(hostPath));
            machine.cache.NoteDeleted(hostDirectory, temporary);
            return error;
        }
        std::memcpy(name, prefix.data(), prefix.size());
        std::memcpy(name + prefix.size(), temporary, sizeof temporary);
        return kSuccess;
    }
    return kAccessDenied;
}

}  // namespace

ServiceResult CreateTemporaryFile(std::string_view directory, std::uint16_t attributes,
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
    return MakeTemporaryFile(machine, where, prefix, attributes, handle, name);
}

ServiceResult CreateTemporaryFileFor(std::string_view name, std::uint16_t attributes,
                                     Handle& handle, char* temporaryName, std::size_t nameSize) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if ((attributes & (kAttrDirectory | kAttrVolumeLabel)) != 0) return kAccessDenied;
    // The name is judged first, as create judges it: a name it refuses gets no file at all.
    // Whether it exists is the rename's business (which never replaces a file), so the judging
    // takes no look at the entry of its own.
    ResolvedName resolved;
    if (const ErrorCode error = ResolveNameToMake(machine, name, resolved, Verification::byCaller);
        error != kSuccess) {
        return error;
    }
    const std::string prefix = DosDirectoryText(name);
    if (temporaryName == nullptr || prefix.size() + 10 > nameSize) return kInvalidData;
    const HostDirectory where{resolved.directory, resolved.Base(), resolved.viaLink};
    return MakeTemporaryFile(machine, where, prefix, attributes, handle, temporaryName);
}

}  // namespace dos
