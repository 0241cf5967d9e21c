/*
 * Answers name lookups, whatever their case, from cached listings of host directories. Lookups and
 * walks go through Validated, which stats the directory, compares its signature with the stored
 * one and has ReadListing read it again on a mismatch. Refresh forces a mismatch by blanking the
 * stored signature, so it takes effect only at the next Validated. Changes made by this process
 * are patched into the stored listing once RestampedAfterOwnChange has taken over the new
 * signature. Pointers to cached entries last only until that entry is dropped.
 */
#include "dos_directory_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "dos_short_name.h"

namespace dos {

namespace {

// Directories kept at once; the one used longest ago goes first.
constexpr std::size_t kMaxDirectories = 64;
// Directory parts remembered at once; all are forgotten when there are more.
constexpr std::size_t kMaxBindings = 256;
// A directory modified less than this before its listing was read may change again without a
// visible change of its stamps (coarse file-system clocks; some keep two-second steps).
constexpr std::time_t kStaleWindowSeconds = 2;

// Lets unique_ptr close the directory stream on each way out of ReadListing, including the early
// returns.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when modified lies less than the stale window before now, to the nanosecond: whole
// seconds alone would stretch the window by up to a second.
bool RecentlyModified(const timespec& modified) {
    // File stamps are wall-clock times, hence CLOCK_REALTIME. With modified at 100.5 s, a call at
    // 102.3 s ties on the seconds and the nanoseconds still say recent; at 102.6 s they no longer
    // do. A stamp in the future counts as recent.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::time_t windowEnd = modified.tv_sec + kStaleWindowSeconds;
    return windowEnd > now.tv_sec || (windowEnd == now.tv_sec && modified.tv_nsec > now.tv_nsec);
}

// Follows links, so a link to a directory passes. ENOTDIR is supplied here because stat itself
// succeeds on a plain file.
int StatDirectory(const std::string& directory, struct stat& st) {
    if (stat(directory.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return 0;
}

// An empty directory is treated as the root: "" and "/" joined with "a" both give "/a".
std::string JoinPath(const std::string& directory, std::string_view name) {
    std::string out = directory;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

}  // namespace

// The variants must not be empty, as the minimum is dereferenced unchecked. With README and ReadMe
// held, "ReadMe" gives itself and "readme" gives README, because capitals sort before small
// letters. The reference points into variants.
const std::string& ChooseVariant(const NameVariants& variants, std::string_view wanted) {
    const auto exact = std::find(variants.begin(), variants.end(), wanted);
    if (exact != variants.end()) return *exact;
    return *std::min_element(variants.begin(), variants.end());
}

// Device and inode tell when another directory has taken over the path; the change time also moves
// when someone sets the modification time back.
DirectoryCache::Signature DirectoryCache::SignatureOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            st.st_mtim, st.st_ctim};
}

bool DirectoryCache::Signature::operator==(const Signature& other) const {
    return device == other.device && inode == other.inode && SameTime(modified, other.modified) &&
           SameTime(changed, other.changed);
}

// A missing name is not an error: hostName stays empty while error is 0 and the directory's device
// and inode are filled in. When the directory cannot be reached, only error is set.
DirectoryCache::Lookup DirectoryCache::Find(const std::string& directory, std::string_view name) {
    Lookup out;
    Cached* cached = Validated(directory, true, out.error);
    if (cached == nullptr) return out;
    const std::string key = UpperAscii(name);
    auto found = cached->listing.find(key);
    if (found == cached->listing.end() && cached->mayBeStale) {
        // Something may have arrived unseen: check the name as given on the host.
        ++statistics_.probes;
        struct stat st{};
        // lstat lets a dangling link count as existing, just as readdir lists it. Only the
        // spelling given is tried here; a new entry in another case shows up once the listing is
        // read again.
        if (lstat(JoinPath(directory, name).c_str(), &st) == 0) {
            Refresh(directory);
            // The reread replaces the listing, so the old iterator is void and the key must be
            // looked up anew.
            cached = Validated(directory, false, out.error);
            if (cached == nullptr) return out;
            found = cached->listing.find(key);
        }
    }
    if (found != cached->listing.end()) out.hostName = ChooseVariant(found->second, name);
    out.device = cached->signature.device;
    out.inode = cached->signature.inode;
    return out;
}

// Answers from the stored listing alone, without a stat, so false can also mean that the directory
// is not cached.
bool DirectoryCache::HoldsExactly(const std::string& directory, std::string_view name) const {
    const auto cached = directories_.find(directory);
    if (cached == directories_.end()) return false;
    const auto found = cached->second.listing.find(UpperAscii(name));
    if (found == cached->second.listing.end()) return false;
    return std::find(found->second.begin(), found->second.end(), name) != found->second.end();
}

const DirectoryBinding* DirectoryCache::Binding(const std::string& key) const {
    const auto found = bindings_.find(key);
    return found == bindings_.end() ? nullptr : &found->second;
}

void DirectoryCache::RememberBinding(const std::string& key, DirectoryBinding binding) {
    // Only a new key can overflow the table: with 256 held, a 257th clears them all, while a key
    // already held is just overwritten.
    if (bindings_.size() >= kMaxBindings && bindings_.find(key) == bindings_.end()) {
        bindings_.clear();
    }
    bindings_[key] = std::move(binding);
}

void DirectoryCache::ForgetBinding(const std::string& key) { bindings_.erase(key); }

const Listing* DirectoryCache::Entries(const std::string& directory, int& error) {
    error = 0;
    Cached* cached = Validated(directory, false, error);
    if (cached != nullptr && cached->mayBeStale) {
        // A listing about to be walked whole is read anew rather than trusted.
        Refresh(directory);
        // The blanked signature makes this call read the directory again, which may fail, so null
        // is still possible below.
        cached = Validated(directory, false, error);
    }
    return cached == nullptr ? nullptr : &cached->listing;
}

// Restamping comes first: with the old signature left in place, the next Validated would take our
// own change for a foreign one and read everything again. A directory that is not cached needs no
// note.
void DirectoryCache::NoteCreated(const std::string& directory, const std::string& hostName) {
    Cached* cached = RestampedAfterOwnChange(directory);
    if (cached == nullptr) return;
    NameVariants& variants = cached->listing[UpperAscii(hostName)];
    // The listing may have been read after the file was created and hold the name already.
    if (std::find(variants.begin(), variants.end(), hostName) == variants.end()) {
        variants.push_back(hostName);
    }
}

void DirectoryCache::NoteDeleted(const std::string& directory, const std::string& hostName) {
    Cached* cached = RestampedAfterOwnChange(directory);
    if (cached == nullptr) return;
    auto entry = cached->listing.find(UpperAscii(hostName));
    if (entry != cached->listing.end()) {
        auto& variants = entry->second;
        variants.erase(std::remove(variants.begin(), variants.end(), hostName), variants.end());
        // A group goes with its last name, since ChooseVariant relies on never being given an
        // empty one.
        if (variants.empty()) cached->listing.erase(entry);
    }
}

void DirectoryCache::Clear() {
    directories_.clear();
    bindings_.clear();
}

// With refreshIfStale, a listing marked mayBeStale is also read again, but only once the directory
// has been quiet for the stale window; an earlier reread would just be marked stale again.
DirectoryCache::Cached* DirectoryCache::Validated(const std::string& directory,
                                                  bool refreshIfStale, int& error) {
    struct stat st{};
    error = StatDirectory(directory, st);
    if (error != 0) {
        Forget(directory);
        return nullptr;
    }
    const Signature signature = SignatureOf(st);
    auto it = directories_.find(directory);
    const bool stillGood =
        it != directories_.end() && it->second.signature == signature &&
        !(refreshIfStale && it->second.mayBeStale && !RecentlyModified(signature.modified));
    if (!stillGood) {
        if (it == directories_.end()) {
            // Room is made before the new entry goes in: its lastUse is still 0, so it would
            // itself be picked as the oldest.
            MakeRoom();
            it = directories_.emplace(directory, Cached{}).first;
        }
        if (!ReadListing(directory, signature, it->second)) {
            error = errno != 0 ? errno : EIO;
            directories_.erase(it);
            return nullptr;
        }
    }
    it->second.lastUse = ++useCounter_;
    return &it->second;
}

// The signature must come from a stat made before the read. A change during the read then makes
// the next stat differ, provided the stamps move; mayBeStale covers the case where they do not.
bool DirectoryCache::ReadListing(const std::string& directory, const Signature& signature,
                                 Cached& into) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    if (!dir) return false;
    ++statistics_.listingReads;
    Listing listing;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        listing[UpperAscii(name)].emplace_back(name);
    }
    if (errno != 0) return false;
    into.listing = std::move(listing);
    into.signature = signature;
    into.mayBeStale = RecentlyModified(signature.modified);
    return true;
}

// Adopts the new signature without reading the directory; the caller must then make the same
// change in the listing.
DirectoryCache::Cached* DirectoryCache::RestampedAfterOwnChange(const std::string& directory) {
    auto it = directories_.find(directory);
    if (it == directories_.end()) return nullptr;
    struct stat st{};
    if (StatDirectory(directory, st) != 0) {
        directories_.erase(it);
        return nullptr;
    }
    it->second.signature = SignatureOf(st);
    // Another process may have changed the directory together with us.
    it->second.mayBeStale = true;
    return &it->second;
}

void DirectoryCache::Forget(const std::string& directory) { directories_.erase(directory); }

void DirectoryCache::Refresh(const std::string& directory) {
    auto it = directories_.find(directory);
    if (it != directories_.end()) it->second.signature = Signature{};
}

// Scans all entries for the smallest lastUse, which is cheap at 64.
void DirectoryCache::MakeRoom() {
    if (directories_.size() < kMaxDirectories) return;
    auto oldest = std::min_element(directories_.begin(), directories_.end(),
                                   [](const auto& a, const auto& b) {
                                       return a.second.lastUse < b.second.lastUse;
                                   });
    directories_.erase(oldest);
}

}  // namespace dos
