// The host directories that DOS directory parts resolved to, remembered so that a name in a
// deep directory is not resolved level by level again (the directory cache's second part,
// beside its listings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace dos {

// Where a DOS directory part led: its host directory, whether every component matched a host
// entry in exactly the case given, and the device and inode that directory had (both 0 while
// not yet seen).
struct DirectoryBinding {
    std::string hostDirectory;
    bool exact = false;
    std::uint64_t device = 0, inode = 0;
    std::string base;      // beneath which no link may lead
    bool viaLink = false;  // a directory on the way from base is a link
};

// The bindings by key (see ResolveName): at most kMaxBindings, all forgotten when one more
// comes.
class DirectoryBindings {
public:
    static constexpr std::size_t kMaxBindings = 256;

    // The binding remembered under key, or null.
    const DirectoryBinding* Find(const std::string& key) const;
    // Whether the binding under key still leads to the directory a lookup through it has just
    // reached (seen: the lookup looked at that directory, whose ids are device and inode). The
    // first directory seen through a binding is remembered as its own; a binding that leads
    // elsewhere now is the caller's to forget. A lookup that saw no directory leaves it be.
    bool StillLeadsThere(const std::string& key, bool seen, std::uint64_t device,
                         std::uint64_t inode);
    void Remember(const std::string& key, DirectoryBinding binding);
    void Forget(const std::string& key);
    void Clear();

private:
    std::unordered_map<std::string, DirectoryBinding> bindings_;
};

}  // namespace dos
