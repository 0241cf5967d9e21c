/*
 * Keeps open files in an array indexed by handle number and tells files apart by device and inode,
 * so two paths to one file count as the same. FreeHandle only finds a number; the slot is taken
 * when Put stores the file. Put, Close and CloseAll keep openCount_ and end_ in step with the
 * slots.
 */
#include "dos_handle_table.h"

#include <algorithm>

namespace dos {

std::optional<Handle> HandleTable::FreeHandle() const {
    for (std::size_t i = kFirstFileHandle; i < kHandleCount; ++i) {
        if (!slots_[i]) return static_cast<Handle>(i);
    }
    return std::nullopt;
}

bool HandleTable::SharingAllows(std::uint64_t device, std::uint64_t inode,
                                const OpenMode& mode) const {
    for (std::size_t i = 0; i < end_; ++i) {
        const auto& slot = slots_[i];
        if (slot && slot->device == device && slot->inode == inode &&
            !dos::SharingAllows(slot->mode, mode)) {
            return false;
        }
    }
    return true;
}

bool HandleTable::IsOpen(std::uint64_t device, std::uint64_t inode) const {
    for (std::size_t i = 0; i < end_; ++i) {
        const auto& slot = slots_[i];
        if (slot && slot->device == device && slot->inode == inode) return true;
    }
    return false;
}

OpenFileEntry* HandleTable::Get(Handle handle) {
    if (handle < kFirstFileHandle || handle >= kHandleCount || !slots_[handle]) return nullptr;
    return &*slots_[handle];
}

void HandleTable::Put(Handle handle, OpenFileEntry file) {
    // Putting a file over an occupied slot leaves the count as it is.
    if (!slots_[handle]) ++openCount_;
    slots_[handle] = std::move(file);
    end_ = std::max<std::size_t>(end_, static_cast<std::size_t>(handle) + 1);
}

bool HandleTable::Close(Handle handle, int& closeResult) {
    OpenFileEntry* file = Get(handle);
    if (file == nullptr) return false;
    // Reset comes before the slot is emptied, since its result could not be had afterwards.
    closeResult = file->fd.Reset();
    slots_[handle].reset();
    // With files at 5 and 7, end_ is 8; closing 7 brings it down to 6, and closing 5 then to 0.
    --openCount_;
    while (end_ > 0 && !slots_[end_ - 1]) --end_;
    return true;
}

void HandleTable::CloseAll() {
    for (auto& slot : slots_) slot.reset();
    openCount_ = 0;
    end_ = 0;
}

std::size_t HandleTable::OpenCount() const { return openCount_; }

}  // namespace dos
