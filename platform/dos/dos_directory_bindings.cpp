/*
 * Keeps directory bindings in a hash map whose size is bounded by emptying it whole, and ties a
 * binding without ids to the first directory seen through it.
 */
#include "dos_directory_bindings.h"

#include <utility>

namespace dos {

const DirectoryBinding* DirectoryBindings::Find(const std::string& key) const {
    const auto found = bindings_.find(key);
    return found == bindings_.end() ? nullptr : &found->second;
}

bool DirectoryBindings::StillLeadsThere(const std::string& key, bool seen, std::uint64_t device,
                                        std::uint64_t inode) {
    const auto found = bindings_.find(key);
    if (found == bindings_.end()) return false;
    DirectoryBinding& binding = found->second;
    if (!seen) return true;
    // Both ids at 0 mean no directory was seen yet, so this one is adopted; afterwards a
    // difference in either id gives false.
    if (binding.device == 0 && binding.inode == 0) {
        binding.device = device;
        binding.inode = inode;
        return true;
    }
    return binding.device == device && binding.inode == inode;
}

void DirectoryBindings::Remember(const std::string& key, DirectoryBinding binding) {
    // Replacing a known key never empties the map, but a 257th key does and is then held alone,
    // which leaves earlier pointers from Find dangling.
    if (bindings_.size() >= kMaxBindings && bindings_.find(key) == bindings_.end()) {
        bindings_.clear();
    }
    bindings_[key] = std::move(binding);
}

void DirectoryBindings::Forget(const std::string& key) { bindings_.erase(key); }

void DirectoryBindings::Clear() { bindings_.clear(); }

}  // namespace dos
