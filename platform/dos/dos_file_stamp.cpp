// A handle's date and time: 5700h (get) and 5701h (set). DOS keeps one stamp, the time of the
// last change; the access time is left as it was when the file was judged.
#include "dos_error_from_host.h"
#include "dos_machine_state.h"
#include "dos_handle_admission.h"
#include "dos_services.h"
#include "dos_stamp_conversion.h"

namespace dos {

ServiceResult GetFileDateTime(Handle handle, std::uint16_t& time, std::uint16_t& date) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    OpenFileEntry* file = machine.handles.Get(handle);
    if (file == nullptr) return kInvalidHandle;
    HostStatus st;
    if (const HostError error = LookThrough(file->fd, st); error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::Read);
    }
    const DosWords words = HostTimeToDosWords(static_cast<std::time_t>(st.modified.seconds));
    time = words.time;
    date = words.date;
    return kSuccess;
}

ServiceResult SetFileDateTime(Handle handle, std::uint16_t time, std::uint16_t date) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    OpenFileEntry* file = machine.handles.Get(handle);
    if (file == nullptr) return kInvalidHandle;
    if (!file->mode.Writes()) return kAccessDenied;
    const auto when = DosWordsToHostTime(time, date);
    if (!when) return kInvalidData;
    // The access time stays what it was when the file was judged, given explicitly all the
    // same (a file system that ignores an omitted time may ignore the call). Through the handle
    // itself (exactly the file that the open judged), or the descriptor open for use.
    const std::int64_t modified = *when;
    HostError error = file->pathHandle ? StampThroughHandle(file->fd, file->accessed, modified)
                                 : StampOpenFile(file->fd, file->accessed, modified);
    if (error != HostError::none && file->pathHandle && IsNotThroughHandle(error)) {
        if (const ErrorCode code = OpenForUse(*file, ErrorSite::Write); code != kSuccess) {
            return code;
        }
        error = StampOpenFile(file->fd, file->accessed, modified);
    }
    if (error != HostError::none) {
        // Gone meanwhile (a network file system stamps by name at the server): the caller may
        // look again and make it anew, as after an open that found nothing. A handle is opened
        // for use first: that open, which asks the server too, finds it gone as well, and the
        // host then forgets the entry that it still held (FUSE keeps it until then).
        if (IsGoneAtServer(error)) {
            if (file->pathHandle) static_cast<void>(OpenForUse(*file, ErrorSite::Write));
            return kFileNotFound;
        }
        if (IsReadOnlyFileSystem(error)) {
            std::erase_if(machine.writableMounts, [&](const Machine::KnownMount& m) {
                return m.device == file->device;
            });
        }
        return ErrorFromHost(error, ErrorSite::Write);
    }
    return kSuccess;
}

}  // namespace dos
