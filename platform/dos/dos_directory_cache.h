// Listings of host directories, read once and looked up by upper-cased name, so that a DOS
// name resolves whatever its case without a scan of the directory. A listing is revalidated by
// one stat of its directory (device, inode, change and modification times) and read again
// only when the directory has changed; the services correct it themselves when they create or
// delete an entry. Beside the listings the cache keeps the host directories that DOS directory
// parts resolved to, so that a name in a deep directory is not resolved level by level again.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct stat;

namespace dos {

// Variants of one upper-cased name: the host names that differ from each other only in case.
using NameVariants = std::vector<std::string>;
// Upper-cased host name -> its variants.
using Listing = std::unordered_map<std::string, NameVariants>;

// The variant that a lookup of `wanted` resolves to: the exact-case one if there is one,
// otherwise the smallest in byte order (so the choice does not depend on directory order).
const std::string& ChooseVariant(const NameVariants& variants, std::string_view wanted);

// Where a DOS directory part led: its host directory, whether every component matched a host
// entry in exactly the case given, and the device and inode that directory had.
struct DirectoryBinding {
    std::string hostDirectory;
    bool exact = false;
    std::uint64_t device = 0, inode = 0;
};

// Counters that show how much host work the cache does.
struct DirectoryCacheStatistics {
    std::uint64_t listingReads = 0;  // directories read in full
    std::uint64_t probes = 0;        // single-name checks while a listing may be stale
};

class DirectoryCache {
public:
    // Result of a lookup: error is 0 or the errno of validating the directory (ENOENT when it
    // is missing, ENOTDIR when it is not a directory); device and inode are the directory's
    // when error is 0.
    struct Lookup {
        int error = 0;
        std::optional<std::string> hostName;
        std::uint64_t device = 0, inode = 0;
    };

    // Finds the entry of directory whose name equals name but for case.
    Lookup Find(const std::string& directory, std::string_view name);
    // True when the listing held for directory, taken as it stands without a look at the host,
    // has an entry named exactly name (same case). Whoever relies on it checks the entry on the
    // host itself, since the listing may be out of date.
    bool HoldsExactly(const std::string& directory, std::string_view name) const;
    // The current listing of directory, or null with error set.
    const Listing* Entries(const std::string& directory, int& error);
    // Corrections after this process created or deleted hostName in directory.
    void NoteCreated(const std::string& directory, const std::string& hostName);
    void NoteDeleted(const std::string& directory, const std::string& hostName);
    // The binding remembered under key (see ResolveName), or null.
    const DirectoryBinding* Binding(const std::string& key) const;
    void RememberBinding(const std::string& key, DirectoryBinding binding);
    void ForgetBinding(const std::string& key);
    void Clear();
    DirectoryCacheStatistics Statistics() const { return statistics_; }

private:
    struct Signature {
        std::uint64_t device = 0, inode = 0;
        timespec modified{}, changed{};
        bool operator==(const Signature& other) const;
    };
    struct Cached {
        Signature signature;
        // The directory changed so shortly before its listing was read that a further change
        // in the same clock tick would leave the signature as it is: misses are checked on the
        // host until the listing is read again.
        bool mayBeStale = false;
        Listing listing;
        std::uint64_t lastUse = 0;
    };

    static Signature SignatureOf(const struct stat& st);
    // The cache entry of directory after this process changed the directory: stamped with its
    // present signature and marked as maybe stale; null (and the entry dropped) when the
    // directory can no longer be statted, or when none is held.
    Cached* RestampedAfterOwnChange(const std::string& directory);
    // The validated cache entry of directory, read anew if needed; null with error set.
    Cached* Validated(const std::string& directory, bool refreshIfStale, int& error);
    bool ReadListing(const std::string& directory, const Signature& signature, Cached& into);
    void Forget(const std::string& directory);
    void Refresh(const std::string& directory);
    void MakeRoom();

    std::unordered_map<std::string, Cached> directories_;
    std::unordered_map<std::string, DirectoryBinding> bindings_;
    std::uint64_t useCounter_ = 0;
    DirectoryCacheStatistics statistics_;
};

}  // namespace dos
