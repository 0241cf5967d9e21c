// Reading, writing and closing handles: 3Fh, 40h and 3Eh. Handle 0 reads the host's standard
// input, 1 and 2 write its standard output and error; a file handle reads or writes only as
// its open mode allows, and a handle that an open kept is made a descriptor at its first use.
#include "dos_error_from_host.h"
#include "dos_machine_state.h"
#include "dos_handle_admission.h"
#include "dos_services.h"

namespace dos {

namespace {

// The host's standard streams.
constexpr int kHostInput = 0;
constexpr int kHostOutput = 1;
constexpr int kHostError = 2;

}  // namespace

ServiceResult ReadFile(Handle handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead) {
    if (buffer == nullptr && count != 0) return kInvalidData;
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    int fd = -1;
    if (handle == kStandardInput) {
        fd = kHostInput;
    } else if (OpenFileEntry* file = machine.handles.Get(handle)) {
        if (!file->mode.Reads()) return kAccessDenied;
        if (const ErrorCode error = OpenForUse(*file, ErrorSite::Read); error != kSuccess) {
            return error;
        }
        fd = file->fd.Get();
    } else {
        return kInvalidHandle;
    }
    std::size_t done = 0;
    if (const HostError error = ReadHost(fd, buffer, count, done); error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::Read);
    }
    bytesRead = static_cast<std::uint16_t>(done);
    return kSuccess;
}

ServiceResult WriteFile(Handle handle, const void* buffer, std::uint16_t count,
                        std::uint16_t& bytesWritten) {
    if (buffer == nullptr && count != 0) return kInvalidData;
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    int fd = -1;
    if (handle == kStandardOutput || handle == kStandardError) {
        fd = handle == kStandardOutput ? kHostOutput : kHostError;
    } else if (OpenFileEntry* file = machine.handles.Get(handle)) {
        if (!file->mode.Writes()) return kAccessDenied;
        if (const ErrorCode error = OpenForUse(*file, ErrorSite::Write); error != kSuccess) {
            return error;
        }
        fd = file->fd.Get();
    } else {
        return kInvalidHandle;
    }
    // A write of 0 bytes writes nothing: it never cuts the file at the current position.
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::uint16_t done = 0;
    while (done < count) {
        std::size_t written = 0;
        HostError error = WriteHost(fd, bytes + done, count - done, written);
        if (error == HostError::none && written == 0) error = HostError::diskFull;
        if (error != HostError::none) {
            // What was written stands: a full disk shows as a short count.
            if (done > 0 && IsDiskFull(error)) break;
            return ErrorFromHost(error, ErrorSite::Write);
        }
        done = static_cast<std::uint16_t>(done + written);
    }
    bytesWritten = done;
    return kSuccess;
}

ServiceResult CloseFile(Handle handle) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if (IsStandardHandle(handle)) return kInvalidHandle;
    int result = 0;
    if (!machine.handles.Close(handle, result)) return kInvalidHandle;
    // The handle is gone either way; a failing close still reports its error.
    if (result != 0) {
        const HostError error = LastHostError();
        if (!IsInterrupted(error)) return ErrorFromHost(error, ErrorSite::Write);
    }
    return kSuccess;
}

}  // namespace dos
