// What the layer knows of host directories between two services, and the one rule by which a
// DOS name finds its host entry whatever its case:
//   - a plain name is first tried on the host in its exact spelling (one look at the entry);
//   - only when that misses is the directory's listing consulted, for the name in another case;
//   - for plain names a listing is checked against the directory's stat at most once a second
//     (kListingCheckInterval), and read again when that stat changed, or when a name it lacked
//     turned out to exist; a name it holds is confirmed by the stat or open that follows;
//   - a wildcard search reads the listing afresh at each Find First (Entries).
// So a busy directory (other nodes writing all the time) costs one listing read a second at
// most, and an entry another process made or deleted is seen at once in its exact spelling and
// within a second in another case.
//
// Beside the listings the cache keeps the host directories that DOS directory parts resolved
// to (dos_directory_bindings.h), so that a name in a deep directory is not resolved level by
// level again, and what a find has just looked at, for get attributes and the open of that
// entry that follow it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dos_directory_bindings.h"
#include "dos_directory_listing.h"
#include "platform/dos/dos_host_files.h"
#include "platform/dos/dos_resolved_name.h"
#include "platform/hostpath/hostpath_listing_notes.h"

namespace dos {

// Counters that show how much host work the cache does.
struct DirectoryCacheStatistics {
    std::uint64_t listingReads = 0;     // directories read in full
    std::uint64_t directoryChecks = 0;  // stats of a directory to check its listing
    std::uint64_t probes = 0;           // looks at a name in its exact spelling
};

// What a find looked at of the entry it has just reported, handed over to get attributes and
// the open of that entry's name when they follow the find: the look, and the handle it was
// taken through, so that the open takes exactly the file that was judged. It is held from the
// find until the next find, the next lookup of any other name, or any create, delete or
// rename of this process; no clock is involved.
struct FoundEntry {
    // The directory part of the find's pattern as the caller wrote it (up to its last
    // separator or drive colon); joined with the found name it is the name handed over for.
    std::string dosDirectory;
    // The name the find reported (upper-cased 8.3).
    std::string foundName;
    // The entry as get attributes and open would resolve that name: its host name is the
    // name the find reports (so the look was at the exact spelling), or another case of it
    // when the exact spelling was looked for beneath the directory listed and is not there.
    ResolvedName resolved;
    HostStatus status;
    UniqueFd handle;
    // The search whose entry filled dosDirectory and the resolution's directory and base.
    std::uint32_t searchId = 0;

    // True when dosName is dosDirectory joined with the found name.
    bool Names(std::string_view dosName) const;
};

// How a lookup goes about the rule. probeExact false: the caller has just looked for the exact
// spelling and found nothing there. checkListing: the listing is checked against the directory
// now, whatever its last check (after a variant it gave turned out gone, or before a create,
// which must not make a second variant of a name).
struct LookupMode {
    bool probeExact = true;
    bool checkListing = false;
};

class DirectoryCache final : public hostpath::ListingNotes {
public:
    static constexpr std::chrono::seconds kListingCheckInterval{1};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Result of a lookup: error is none or what failed in reaching the directory; device and
    // inode are the directory's when directorySeen. fromListing: the name is another case that
    // the listing holds; checked: the listing was checked against the directory's stat during
    // this lookup.
    struct Lookup {
        HostError error = HostError::none;
        std::optional<std::string> hostName;
        bool directorySeen = false;
        bool fromListing = false;
        bool checked = false;
        // What the look at the exact spelling showed, when that entry exists (a link as a link).
        std::optional<HostStatus> entry;
        std::uint64_t device = 0, inode = 0;
    };

    DirectoryCache();

    // Finds the entry of directory whose name equals name, exactly or else but for case.
    Lookup Find(const std::string& directory, std::string_view name, LookupMode mode = {});
    // The listing of directory read just now through listed, the directory held open (so the
    // listing is of the directory held, whatever the path names meanwhile); null with error set.
    const DirectoryListing* Entries(const std::string& directory, const UniqueFd& listed,
                                    HostError& error);
    // Corrections after this process created or deleted hostName in directory.
    void NoteCreated(const std::string& directory, std::string_view hostName) override;
    void NoteDeleted(const std::string& directory, std::string_view hostName) override;
    // The same after this process linked hostName into directory on a local file system, whose
    // stamps come from this machine's clock: the listing takes the name at once, and the
    // directory's new signature at its next check, which accepts stamps no later than this
    // moment as this process's own changes (the directory is not looked at now).
    void NoteLinkedHere(const std::string& directory, std::string_view hostName);
    // The directory parts' bindings, kept beside the listings (the resolver's to use).
    DirectoryBindings& Bindings() { return bindings_; }
    // Storage for what a find hands over (its strings keep their room from entry to entry);
    // whatever was held is ended first. HoldFound then holds it.
    FoundEntry& FoundStorage();
    void HoldFound() { foundHeld_ = true; }
    // The entry held, when dosName names it (get attributes); it stays held. Else null.
    const FoundEntry* Found(std::string_view dosName) const;
    // For the open of the entry Found has just given: takes it, so that it is held no longer,
    // and its handle is the open's to move out (what is left is closed when the storage is
    // used again). Null when nothing is held.
    FoundEntry* TakeFound();
    // Ends what is held, closing its handle (and a name held as missing).
    void EndFound();
    // A find of the plain name dosName has just looked for it and found no such entry, by the
    // rule get attributes follows for the same name: held as missing, for the get attributes
    // that follows, until whatever ends a found entry's hold.
    void HoldMissing(std::string_view dosName);
    // True when dosName is the name held as missing (get attributes); it stays held.
    bool Missing(std::string_view dosName) const;

    void Clear();
    // The clock behind the one-second bound (tests pin it);
    // an empty one is the machine's steady clock.
    void SetClock(Clock clock);
    // Bytes that the listings held take (names and index), for the memory figures.
    std::size_t ListingBytes() const;
    DirectoryCacheStatistics Statistics() const { return statistics_; }

private:
    struct Signature {
        std::uint64_t device = 0, inode = 0;
        HostTime modified, changed;
        bool operator==(const Signature&) const = default;
    };
    struct Cached {
        Signature signature;
        std::chrono::steady_clock::time_point checked;
        // The directory changed so shortly before its listing was read that a further change
        // in the same clock tick would leave the signature as it is: read again at the next
        // check that finds the directory quiet.
        bool mayBeStale = false;
        // A name it lacked turned out to exist, or one it held is gone: read again at once.
        bool outOfDate = false;
        // Set by NoteLinkedHere: this process changed the directory since the signature, the
        // last time up to this moment (the machine's real-time clock, read after the change).
        std::optional<HostTime> ownChangesUntil;
        DirectoryListing listing;
        std::uint64_t lastUse = 0;
    };

    // The listing of directory, checked against the host when the last check is a second old
    // (or always, with forceCheck); null with error set.
    Cached* Current(const std::string& directory, bool forceCheck, HostError& error);
    // Completes out from the listing of directory (checked now when check is set).
    Lookup& FromListing(const std::string& directory, std::string_view name, bool check,
                        Lookup& out);
    // True when the listing of directory is due for a check against the directory's stat.
    bool NeedsCheck(const std::string& directory) const;
    bool Read(const std::string& directory, const Signature& signature, Cached& into,
              HostError& error);
    // Keeps listing, read from the directory whose stat gave signature, in into.
    void Keep(DirectoryListing&& listing, const Signature& signature, Cached& into);
    // The entry of directory after this process changed it: stamped with its present
    // signature; null (and dropped) when the directory cannot be statted, or none is held.
    Cached* RestampedAfterOwnChange(const std::string& directory);
    Cached* Held(const std::string& directory);
    void MakeRoom();

    std::unordered_map<std::string, Cached> directories_;
    DirectoryBindings bindings_;
    FoundEntry found_;
    bool foundHeld_ = false;
    std::string missing_;
    bool missingHeld_ = false;

    Clock clock_;
    std::uint64_t useCounter_ = 0;
    DirectoryCacheStatistics statistics_;
};

}  // namespace dos
