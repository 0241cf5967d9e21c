#include "dos_handle_table.h"

namespace dos {

std::optional<Handle> HandleTable::FreeHandle() const {
    for (std::size_t i = kFirstFileHandle; i < kHandleCount; ++i) {
        if (!slots_[i]) return static_cast<Handle>(i);
    }
    return std::nullopt;
}

bool HandleTable::SharingAllows(std::uint64_t device, std::uint64_t inode,
                                const OpenMode& mode) const {
    for (const auto& slot : slots_) {
        if (slot && slot->device == device && slot->inode == inode &&
            !dos::SharingAllows(slot->mode, mode)) {
            return false;
        }
    }
    return true;
}

bool HandleTable::IsOpen(std::uint64_t device, std::uint64_t inode) const {
    for (const auto& slot : slots_) {
        if (slot && slot->device == device && slot->inode == inode) return true;
    }
    return false;
}

OpenFileEntry* HandleTable::Get(Handle handle) {
    if (handle < kFirstFileHandle || handle >= kHandleCount || !slots_[handle]) return nullptr;
    return &*slots_[handle];
}

void HandleTable::Put(Handle handle, OpenFileEntry file) { slots_[handle] = std::move(file); }

bool HandleTable::Close(Handle handle, int& closeResult) {
    OpenFileEntry* file = Get(handle);
    if (file == nullptr) return false;
    closeResult = file->fd.Reset();
    slots_[handle].reset();
    return true;
}

void HandleTable::CloseAll() {
    for (auto& slot : slots_) slot.reset();
}

std::size_t HandleTable::OpenCount() const {
    std::size_t count = 0;
    for (const auto& slot : slots_) count += slot ? 1 : 0;
    return count;
}

}  // namespace dos
