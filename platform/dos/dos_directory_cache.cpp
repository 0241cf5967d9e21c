#include "dos_directory_cache.h"

#include "dos_resolved_name.h"
#include "dos_short_name.h"

#include <algorithm>
#include <utility>

namespace dos {

namespace {

// Directories kept at once; the one used longest ago goes first.
constexpr std::size_t kMaxDirectories = 64;
// A directory modified less than this before its listing was read may change again without a
// visible change of its stamps (coarse file-system clocks; some keep two-second steps).
constexpr std::int64_t kStaleWindowSeconds = 2;

HostTime RealTimeNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return {nanoseconds / 1000000000, static_cast<std::int32_t>(nanoseconds % 1000000000)};
}

// True when modified lies less than the stale window before now, to the nanosecond: whole
// seconds alone would stretch the window by up to a second.
bool RecentlyModified(const HostTime& modified) {
    return RealTimeNow() < HostTime{modified.seconds + kStaleWindowSeconds, modified.nanoseconds};
}

HostError StatDirectory(const std::string& directory, HostStatus& st) {
    if (const HostError error = StatHostPath(directory, st); error != HostError::none) return error;
    return st.kind == HostEntryKind::directory ? HostError::none : HostError::notADirectory;
}

}  // namespace

namespace {

std::chrono::steady_clock::time_point SteadyNow() { return std::chrono::steady_clock::now(); }

}  // namespace

DirectoryCache::DirectoryCache() : clock_(&SteadyNow) {}

void DirectoryCache::SetClock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock(&SteadyNow);
}

std::size_t DirectoryCache::ListingBytes() const {
    std::size_t bytes = 0;
    for (const auto& [directory, cached] : directories_) bytes += cached.listing.Footprint();
    return bytes;
}

DirectoryCache::Lookup DirectoryCache::Find(const std::string& directory, std::string_view name,
                                            LookupMode mode) {
    EndFound();
    Lookup out;
    // The exact spelling first: it wins whenever it exists, and asking the host for it sees
    // what other processes made or deleted a moment ago.
    HostError probe = HostError::noEntry;
    HostStatus entry;
    if (mode.probeExact) {
        ++statistics_.probes;
        probe = LookAtHostEntry(JoinHostPath(directory, name), entry);
    }
    if (IsNotADirectory(probe)) {
        directories_.erase(directory);
        out.error = probe;
        return out;
    }
    // Then the name in upper case, the spelling DOS itself writes (vok makes every name so): of
    // the variants of a name it is the smallest in byte order, so when it exists it is the
    // answer that the listing would give, and asking the host for it sees at once a file that
    // another machine made, where a network mount may go on serving an older listing.
    std::string upper;
    std::string_view found = name;
    if (IsNoEntry(probe) && (upper = UpperAscii(name)) != name) {
        ++statistics_.probes;
        if (LookAtHostEntry(JoinHostPath(directory, upper), entry) == HostError::none) {
            probe = HostError::none;
            found = upper;
        }
    }
    if (probe == HostError::none) {
        out.entry = entry;
        if (Cached* held = Held(directory);
            held != nullptr && !held->listing.Find(found).HoldsExactly(found)) {
            held->outOfDate = true;
        }
        out.hostName = std::string(found);
        if (mode.checkListing) return FromListing(directory, found, true, out);
        return out;
    }
    // Another case, from the listing; an error other than a plain miss is judged by a fresh
    // look at the directory.
    return FromListing(directory, name, mode.checkListing || !IsNoEntry(probe), out);
}

DirectoryCache::Lookup& DirectoryCache::FromListing(const std::string& directory,
                                                    std::string_view name, bool check,
                                                    Lookup& out) {
    for (;;) {
        const bool checkNow = check || NeedsCheck(directory);
        Cached* cached = Current(directory, checkNow, out.error);
        if (cached == nullptr) {
            out.hostName.reset();
            return out;
        }
        out.directorySeen = true;
        out.checked = checkNow;
        out.device = cached->signature.device;
        out.inode = cached->signature.inode;
        if (out.hostName) return out;  // the exact spelling exists; the directory is checked
        const auto variants = cached->listing.Find(name);
        if (const auto other = variants.ChooseOther(name)) {
            out.hostName = std::string(*other);
            out.fromListing = true;
            return out;
        }
        // The listing holds the exact spelling, which is gone: it is out of date.
        if (checkNow || !variants.HoldsExactly(name)) return out;
        cached->outOfDate = true;
        check = true;
    }
}

bool DirectoryCache::NeedsCheck(const std::string& directory) const {
    const auto it = directories_.find(directory);
    return it == directories_.end() || it->second.outOfDate ||
           clock_() - it->second.checked >= kListingCheckInterval;
}

const DirectoryListing* DirectoryCache::Entries(const std::string& directory,
                                                const UniqueFd& listed, HostError& error) {
    EndFound();
    ++statistics_.directoryChecks;
    ++statistics_.listingReads;
    HostStatus st;
    DirectoryListing listing;
    error = ReadHeldDirectory(listed, st, [&](std::string_view name) { listing.Add(name); });
    if (error != HostError::none) {
        directories_.erase(directory);
        return nullptr;
    }
    auto it = directories_.find(directory);
    if (it == directories_.end()) {
        MakeRoom();
        it = directories_.emplace(directory, Cached{}).first;
    }
    Keep(std::move(listing), {st.device, st.inode, st.modified, st.changed}, it->second);
    return &it->second.listing;
}

void DirectoryCache::NoteCreated(const std::string& directory, std::string_view hostName) {
    EndFound();
    if (Cached* cached = RestampedAfterOwnChange(directory)) cached->listing.Insert(hostName);
}

void DirectoryCache::NoteLinkedHere(const std::string& directory, std::string_view hostName) {
    EndFound();
    Cached* cached = Held(directory);
    if (cached == nullptr) return;
    cached->listing.Insert(hostName);
    cached->ownChangesUntil = RealTimeNow();
}

void DirectoryCache::NoteDeleted(const std::string& directory, std::string_view hostName) {
    EndFound();
    if (Cached* cached = RestampedAfterOwnChange(directory)) cached->listing.Remove(hostName);
}

void DirectoryCache::Clear() {
    directories_.clear();
    bindings_.Clear();
    EndFound();
}

bool FoundEntry::Names(std::string_view dosName) const {
    const std::string& name = foundName;
    return dosName.size() == dosDirectory.size() + name.size() &&
           dosName.starts_with(dosDirectory) && dosName.ends_with(name);
}

FoundEntry& DirectoryCache::FoundStorage() {
    EndFound();
    return found_;
}

const FoundEntry* DirectoryCache::Found(std::string_view dosName) const {
    return foundHeld_ && found_.Names(dosName) ? &found_ : nullptr;
}

FoundEntry* DirectoryCache::TakeFound() {
    if (!foundHeld_) return nullptr;
    foundHeld_ = false;
    return &found_;
}

void DirectoryCache::EndFound() {
    foundHeld_ = false;
    missingHeld_ = false;
    found_.handle.Reset();
}

void DirectoryCache::HoldMissing(std::string_view dosName) {
    EndFound();
    missing_.assign(dosName);
    missingHeld_ = true;
}

bool DirectoryCache::Missing(std::string_view dosName) const {
    return missingHeld_ && missing_ == dosName;
}

DirectoryCache::Cached* DirectoryCache::Held(const std::string& directory) {
    const auto it = directories_.find(directory);
    return it == directories_.end() ? nullptr : &it->second;
}

DirectoryCache::Cached* DirectoryCache::Current(const std::string& directory, bool forceCheck,
                                                HostError& error) {
    const auto now = clock_();
    auto it = directories_.find(directory);
    if (it != directories_.end() && !forceCheck && !it->second.outOfDate &&
        now - it->second.checked < kListingCheckInterval) {
        it->second.lastUse = ++useCounter_;
        return &it->second;
    }
    HostStatus st;
    ++statistics_.directoryChecks;
    error = StatDirectory(directory, st);
    if (error != HostError::none) {
        if (it != directories_.end()) directories_.erase(it);
        return nullptr;
    }
    const Signature signature{st.device, st.inode, st.modified, st.changed};
    bool same = it != directories_.end() && it->second.signature == signature;
    if (it != directories_.end() && !same && it->second.ownChangesUntil) {
        // Stamps no later than this process's own last change are taken as its changes, as a
        // look right after them would have been: together with any other process's change in
        // the same clock tick, which the stale window then catches as it does after a look.
        const Signature& held = it->second.signature;
        const HostTime& until = *it->second.ownChangesUntil;
        same = held.device == signature.device && held.inode == signature.inode &&
               held.modified <= signature.modified &&
               signature.modified <= until && signature.changed <= until;
        if (same) {
            it->second.signature = signature;
            it->second.mayBeStale = true;
        }
    }
    if (it != directories_.end()) it->second.ownChangesUntil.reset();
    const bool stillGood = same && !it->second.outOfDate &&
                           !(it->second.mayBeStale && !RecentlyModified(signature.modified));
    if (!stillGood) {
        if (it == directories_.end()) {
            MakeRoom();
            it = directories_.emplace(directory, Cached{}).first;
        }
        if (!Read(directory, signature, it->second, error)) {
            directories_.erase(it);
            return nullptr;
        }
    }
    it->second.checked = now;
    it->second.lastUse = ++useCounter_;
    return &it->second;
}

bool DirectoryCache::Read(const std::string& directory, const Signature& signature, Cached& into,
                          HostError& error) {
    ++statistics_.listingReads;
    DirectoryListing listing;
    error = ReadHostDirectory(directory, [&](std::string_view name) { listing.Add(name); });
    if (error != HostError::none) return false;
    Keep(std::move(listing), signature, into);
    return true;
}

void DirectoryCache::Keep(DirectoryListing&& listing, const Signature& signature, Cached& into) {
    listing.Seal();
    into.listing = std::move(listing);
    into.signature = signature;
    into.checked = clock_();
    into.mayBeStale = RecentlyModified(signature.modified);
    into.outOfDate = false;
    into.ownChangesUntil.reset();
    into.lastUse = ++useCounter_;
}

DirectoryCache::Cached* DirectoryCache::RestampedAfterOwnChange(const std::string& directory) {
    auto it = directories_.find(directory);
    if (it == directories_.end()) return nullptr;
    HostStatus st;
    ++statistics_.directoryChecks;
    if (StatDirectory(directory, st) != HostError::none) {
        directories_.erase(it);
        return nullptr;
    }
    it->second.signature = {st.device, st.inode, st.modified, st.changed};
    it->second.checked = clock_();
    it->second.ownChangesUntil.reset();  // the signature holds them
    // Another process may have changed the directory together with us.
    it->second.mayBeStale = true;
    return &it->second;
}

void DirectoryCache::MakeRoom() {
    if (directories_.size() < kMaxDirectories) return;
    auto oldest = std::min_element(directories_.begin(), directories_.end(),
                                   [](const auto& a, const auto& b) {
                                       return a.second.lastUse < b.second.lastUse;
                                   });
    directories_.erase(oldest);
}

}  // namespace dos
