// 4Eh and 4Fh: Find First and Find Next into the record at the disk transfer area.
#include <algorithm>
#include <cstring>
#include <limits>

#include "dos_attributes.h"
#include "dos_host_files.h"
#include "dos_machine_state.h"
#include "dos_path_resolver.h"
#include "dos_server_check.h"
#include "dos_services.h"
#include "dos_stamp_conversion.h"
#include "dos_wildcard.h"

namespace dos {

namespace {

// Find with attribute 0 returns plain files only; hidden, system and directory entries come
// back only when their bits are asked for. There are no volume labels on this machine.
bool Wanted(std::uint8_t entryAttributes, std::uint16_t askedFor) {
    constexpr std::uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
    return (entryAttributes & kSpecial & ~askedFor) == 0;
}

void FillRecord(FindRecord& record, std::string_view foundName, const HostStatus& st,
                std::uint8_t attributes, const SearchPosition& position) {
    WriteSearchPosition(record, position);
    record.attribute = attributes;
    const DosWords words = HostTimeToDosWords(static_cast<std::time_t>(st.modified.seconds));
    record.time = words.time;
    record.date = words.date;
    // A size beyond 32 bits shows as the largest one, never wrapped to a small one.
    constexpr auto kMaxSize = std::numeric_limits<std::uint32_t>::max();
    record.size = st.kind == HostEntryKind::directory ? 0
                  : st.size > kMaxSize                  ? kMaxSize
                                                        : static_cast<std::uint32_t>(st.size);
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, foundName.data(), std::min(foundName.size(), sizeof record.name - 1));
}

// Moves the search on to its next wanted entry that still exists and fills the record with
// it. The record is untouched when there is none. look, when given, gets the look at the entry.
ErrorCode Continue(Machine& machine, FindRecord& record, SearchPosition position,
                   HostStatus* look = nullptr) {
    Search* search = machine.searches.Get(position.id);
    if (search == nullptr) return kNoMoreFiles;
    while (position.next < search->Count()) {
        const std::string_view hostName = search->HostName(position.next++);
        // Only names that fit 8.3 are candidates; find shows them upper-cased.
        const auto shortName = SplitShortName(hostName);
        if (!shortName) continue;
        HostStatus st;
        const ResolvedName entry{search->directory, std::string(hostName), true, false,
                                 search->base,      search->viaLink,       {}, {}};
        if (LookAtResolved(entry, st, machine.pathBuffer) != 0) {
            continue;  // gone since the search started, or a link that leads out
        }
        const std::string found = ShortNameText(*shortName);
        // Get attributes of this very file right after the find takes this look; a file
        // deleted in between then fails the open that follows, and the caller looks again.
        // When the host name is the name reported, the look was at the exact spelling of the
        // name the caller builds from the pattern's directory part and the record.
        if (!entry.viaLink) {
            if (search->dosDirectory && hostName == found) {
                machine.cache.NoteFoundLook(entry, *search->dosDirectory, st);
            } else {
                machine.cache.NoteLook(entry.HostPath(), st);
            }
        }
        const std::uint8_t attributes = AttributesOf(st, hostName);
        if (!Wanted(attributes, search->attributes)) continue;
        FillRecord(record, found, st, attributes, position);
        if (look != nullptr) *look = st;
        return kSuccess;
    }
    machine.searches.Drop(position.id);
    return kNoMoreFiles;
}


// The search id's one entry, resolved, into record once the file server has confirmed it; a
// failing find leaves the record untouched.
ErrorCode FindConfirmedAtServer(Machine& machine, FindRecord& record, std::uint32_t id,
                                const ResolvedName& resolved) {
    FindRecord found = record;
    HostStatus look;
    ErrorCode error = Continue(machine, found, SearchPosition{id, 0}, &look);
    if (error == kSuccess) error = ConfirmFoundAtServer(machine, resolved, look, found);
    if (error != kSuccess) {
        machine.searches.Drop(id);
        return error;
    }
    record = found;
    return kSuccess;
}

// The directory part of pattern as written: up to its last separator, else its drive ("C:"),
// else nothing. Joined with a name found (which holds no separator and no colon) it splits into
// the same drive, root and directories as pattern, with that name as its last component.
std::string DosDirectoryText(std::string_view pattern) {
    const auto separator = pattern.find_last_of("\\/");
    if (separator != std::string_view::npos) return std::string(pattern.substr(0, separator + 1));
    const bool drive = pattern.size() >= 2 && pattern[1] == ':' &&
                       ((pattern[0] >= 'A' && pattern[0] <= 'Z') ||
                        (pattern[0] >= 'a' && pattern[0] <= 'z'));
    return drive ? std::string(pattern.substr(0, 2)) : std::string();
}

// 4Eh for a pattern already split; dosDirectory is its directory part as written (nothing
// beneath a host directory). atServer: a plain name found is confirmed at the file server
// (ConfirmFoundAtServer) before it is reported.
ErrorCode FindFirstOf(Machine& machine, const DosPath& path, std::uint16_t attributes,
                      std::optional<std::string> dosDirectory, bool atServer = false) {
    FindRecord* record = machine.diskTransferArea;
    if (record == nullptr) return kInvalidFunction;

    const auto fields = ParsePattern(path.last);
    Search search;
    search.attributes = attributes;
    search.dosDirectory = std::move(dosDirectory);
    if (fields && !HasWildcards(path.last)) {
        // A plain name: one lookup, no walk over the directory. A name found in the listing
        // as it stood is checked by the stat that the search makes of it; when that finds
        // nothing, the lookup is made again on an up-to-date listing.
        const std::string wanted = ShortNameText(ShortName{fields->name, fields->extension});
        Verification verification = Verification::byCaller;
        for (int attempt = 0; attempt < 3; ++attempt) {
            ResolvedName resolved;
            const Resolution resolution = LookUpName(path, wanted, machine.config.drives,
                                                     machine.cache, resolved, verification);
            if (resolution == Resolution::BadDirectory || resolution == Resolution::LeadsOut) {
                return kPathNotFound;
            }
            if (resolution != Resolution::Found || !SplitShortName(resolved.hostName)) {
                return kNoMoreFiles;
            }
            search.directory = resolved.directory;
            search.base = resolved.Base();
            search.viaLink = resolved.viaLink;
            search.names.clear();
            search.starts.clear();
            search.Add(resolved.hostName);
            const std::uint32_t id = machine.searches.Add(search);
            const ErrorCode found = atServer
                                        ? FindConfirmedAtServer(machine, *record, id, resolved)
                                        : Continue(machine, *record, SearchPosition{id, 0});
            if (found == kSuccess || resolved.verified) return found;
            verification = RetryAfterMiss(resolved);
        }
        return kNoMoreFiles;
    }

    HostDirectory where;
    if (ResolveDirectoryPart(path, machine.config.drives, machine.cache, where) != kSuccess) {
        return kPathNotFound;
    }
    if (!fields) return kFileNotFound;
    const std::string& directory = where.path;
    search.directory = directory;
    search.base = where.base;
    search.viaLink = where.viaLink;
    int error = 0;
    const DirectoryListing* listing = machine.cache.Entries(directory, error);
    if (listing == nullptr) return kPathNotFound;
    // Room for every name at once: growing by doubling would hold twice the matches at the end.
    search.names.reserve(listing->NameBytes());
    search.starts.reserve(listing->Size());
    listing->ForEachGroup([&](const DirectoryListing::Variants& variants) {
        // Host names that do not fit 8.3 are not shown by find.
        const auto shortName = SplitShortName(variants.First());
        if (!shortName || !MatchesPattern(*fields, *shortName)) return;
        const std::string found = ShortNameText(*shortName);
        search.Add(variants.Choose(found));
    });
    // The listing's groups come in upper-cased byte order, which is the order of the names
    // find reports: the search needs no sorting of its own.
    if (search.Count() == 0) return kNoMoreFiles;
    if (search.names.size() < search.names.capacity() / 2) {  // a few matches of many names
        search.names.shrink_to_fit();
        search.starts.shrink_to_fit();
    }
    const std::uint32_t id = machine.searches.Add(std::move(search));
    return Continue(machine, *record, SearchPosition{id, 0});
}

}  // namespace

Outcome FindFirst(std::string_view pattern, std::uint16_t attributes) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return FindFirstOf(machine, SplitDosPath(pattern), attributes, DosDirectoryText(pattern));
}

Outcome FindFirstUnder(std::string_view base, std::string_view pattern,
                       std::uint16_t attributes) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.judged = {};
    auto beneath = SplitDosPathUnder(base, pattern);
    if (beneath) return FindFirstOf(machine, *beneath, attributes, std::nullopt, true);
    return FindFirstOf(machine, SplitDosPath(pattern), attributes, DosDirectoryText(pattern));
}

Outcome FindNext() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    FindRecord* record = machine.diskTransferArea;
    if (record == nullptr) return kInvalidFunction;
    const auto position = ReadSearchPosition(*record);
    if (!position) return kNoMoreFiles;
    return Continue(machine, *record, *position);
}

}  // namespace dos
