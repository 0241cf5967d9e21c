// The DOS handle table of the process: 255 handles, 0-4 kept for the standard devices, files
// from 5 on. Each open file remembers its host identity (device and inode) so that sharing
// modes are checked between the handles of this process.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "dos_services.h"
#include "platform/dos/dos_host_files.h"
#include "dos_sharing.h"
#include "platform/dos/dos_unique_fd.h"

namespace dos {

struct OpenFileEntry {
    UniqueFd fd;
    OpenMode mode;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The access time that the look judging the file showed: setting the stamp gives it back
    // explicitly (some network file systems ignore a time that is left out, and set nothing).
    HostTime accessed;
    // fd is the handle (O_PATH) through which the open judged the file, not yet a descriptor
    // open for reading or writing: the first read or write makes one of the same file. Its
    // host path (without links) serves that where /proc/self/fd cannot be used.
    bool pathHandle = false;
    std::string hostPath;
};

class HandleTable {
public:
    static constexpr Handle kFirstFileHandle = 5;
    static constexpr std::size_t kHandleCount = 255;

    // The lowest free handle; nothing when every one is taken.
    std::optional<Handle> FreeHandle() const;
    // True when no open handle of the same file forbids mode (or is forbidden by it).
    bool SharingAllows(std::uint64_t device, std::uint64_t inode, const OpenMode& mode) const;
    // True when some handle has the file open.
    bool IsOpen(std::uint64_t device, std::uint64_t inode) const;
    // The open file of handle; null for a free or reserved handle.
    OpenFileEntry* Get(Handle handle);
    void Put(Handle handle, OpenFileEntry file);
    // Closes handle; false when it was not open. closeResult gets the host close's result.
    bool Close(Handle handle, int& closeResult);
    void CloseAll();
    std::size_t OpenCount() const;

private:
    std::array<std::optional<OpenFileEntry>, kHandleCount> slots_;
    std::size_t openCount_ = 0;
    // One past the highest slot in use: the scans for sharing stop there.
    std::size_t end_ = 0;
};

}  // namespace dos
