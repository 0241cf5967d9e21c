// 4Eh and 4Fh: Find First and Find Next into the record at the disk transfer area.
#include <algorithm>
#include <cstring>
#include <limits>

#include "dos_attributes.h"
#include "dos_error_from_host.h"
#include "dos_host_files.h"
#include "dos_judgement_handover.h"
#include "dos_machine_state.h"
#include "dos_path_resolver.h"
#include "dos_services.h"
#include "dos_stamp_conversion.h"
#include "dos_wildcard.h"
#include "platform/hostpath/hostpath_judgement.h"

namespace dos {

namespace {

// Find with attribute 0 returns plain files only; hidden, system and directory entries come
// back only when their bits are asked for. There are no volume labels on this machine.
bool Wanted(std::uint8_t entryAttributes, std::uint16_t askedFor) {
    constexpr std::uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
    return (entryAttributes & kSpecial & ~askedFor) == 0;
}

// The record's time, date and size from a look at the entry.
void FillStampAndSize(FindRecord& record, const HostStatus& st) {
    const DosWords words = HostTimeToDosWords(static_cast<std::time_t>(st.modified.seconds));
    record.time = words.time;
    record.date = words.date;
    // A size beyond 32 bits shows as the largest one, never wrapped to a small one.
    constexpr auto kMaxSize = std::numeric_limits<std::uint32_t>::max();
    record.size = st.kind == HostEntryKind::directory ? 0
                  : st.size > kMaxSize                  ? kMaxSize
                                                        : static_cast<std::uint32_t>(st.size);
}

void FillRecord(FindRecord& record, std::string_view foundName, const HostStatus& st,
                std::uint8_t attributes, const SearchPosition& position) {
    WriteSearchPosition(record, position);
    record.attribute = attributes;
    FillStampAndSize(record, st);
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, foundName.data(), std::min(foundName.size(), sizeof record.name - 1));
}

// The id in a record of a plain name's search, which the table never holds (it issues ids from
// 1): Find Next answers it with no more files, the one entry having been reported.
constexpr std::uint32_t kPlainNameSearch = 0;

// Whether get attributes and open of the name found would come to hostName: it is that very
// name, or the directory listed (held by search) has no entry of the found name's exact
// spelling, which would win (the one look this asks of the host).
bool FoundNameLeadsTo(const Search& search, std::string_view hostName, std::string_view found,
                      std::string& buffer) {
    if (hostName == found) return true;
    if (!search.listed) return false;
    buffer.assign(found);
    HostStatus exact;
    return IsNoEntry(LookAtEntryIn(search.listed, buffer, exact));
}

// Looks afresh at the entry hostName of search, for the record of the name found. When the
// search knows the directory part the caller wrote and the name found leads to that host name
// (FoundNameLeadsTo), the look is taken through a handle and handed over with it (FoundEntry)
// to get attributes and the open of the name the caller builds from that directory part and
// the record; otherwise a plain look. 0, or the host's error when the entry is gone or is a
// link that leads out.
HostError LookAtCandidate(Machine& machine, const Search& search, std::uint32_t searchId,
                          std::string_view hostName, std::string_view found, HostStatus& st) {
    if (search.dosDirectory && FoundNameLeadsTo(search, hostName, found, machine.pathBuffer)) {
        FoundEntry& entry = machine.cache.FoundStorage();
        ResolvedName& resolved = entry.resolved;
        // What every entry of a search shares is written once per search (a plain name's
        // search, whose id all plain names share, each time).
        if (searchId == kPlainNameSearch || entry.searchId != searchId) {
            resolved.directory = search.directory;
            resolved.base = search.base;
            resolved.viaLink = search.viaLink;
            entry.dosDirectory = *search.dosDirectory;
            entry.searchId = searchId;
        }
        entry.foundName = found;
        resolved.hostName = hostName;
        resolved.verified = true;
        resolved.fromListing = false;
        resolved.seen.reset();
        HostError error = HostError::none;
        if (search.listed) {
            // Beneath the directory listed, whatever its path names by now.
            error = OpenHandleIn(search.listed, search.directory, resolved.hostName, entry.handle,
                                 entry.status);
            // A link out of it may still stay beneath the drive's root: followed from there.
            if (IsLeadingOut(error) && search.base != search.directory) {
                error = OpenHandleAtResolved(resolved, entry.handle, entry.status,
                                             machine.pathBuffer);
            }
        } else {
            error = OpenHandleAtResolved(resolved, entry.handle, entry.status, machine.pathBuffer);
        }
        if (error != HostError::none) return error;
        st = entry.status;
        machine.cache.HoldFound();
        return HostError::none;
    }
    const ResolvedName entry{search.directory, std::string(hostName), true, false,
                             search.base,      search.viaLink,        {}};
    if (!search.listed) return LookAtResolved(entry, st, machine.pathBuffer);
    // Beneath the directory listed as well; a link followed as for the handle above.
    if (const HostError error = LookAtEntryIn(search.listed, entry.hostName, st);
        error != HostError::none || st.kind != HostEntryKind::link) {
        return error;
    }
    UniqueFd handle;
    const HostError error =
        OpenHandleIn(search.listed, search.directory, entry.hostName, handle, st);
    if (IsLeadingOut(error) && search.base != search.directory) {
        return LookAtResolved(entry, st, machine.pathBuffer);
    }
    return error;
}

// Moves search on from position to its next wanted entry that still exists and fills the
// record with it. The record is untouched when there is none, and the search ends. gone, when
// given, tells whether the last entry looked at had gone (as against being there but not
// wanted, a directory for instance); look, when given, gets the look at the entry found.
ErrorCode ContinueIn(Machine& machine, FindRecord& record, Search* search,
                     SearchPosition position, bool* gone = nullptr, HostStatus* look = nullptr) {
    std::string found;
    while (position.next < search->Count()) {
        const std::string_view hostName = search->HostName(position.next++);
        // The search holds names that fit 8.3 alone (FindPattern, FindName): find shows them
        // upper-cased.
        UpperAsciiInto(hostName, found);
        HostStatus st;
        if (const HostError error =
                LookAtCandidate(machine, *search, position.id, hostName, found, st);
            error != HostError::none) {
            if (gone != nullptr) *gone = IsNoEntry(error) || IsNotADirectory(error);
            continue;  // gone since the search started, or a link that leads out
        }
        if (gone != nullptr) *gone = false;
        const std::uint8_t attributes = AttributesOf(st, hostName);
        if (!Wanted(attributes, search->attributes)) {
            machine.cache.EndFound();
            continue;
        }
        FillRecord(record, found, st, attributes, position);
        if (look != nullptr) *look = st;
        return kSuccess;
    }
    if (position.id != kPlainNameSearch) machine.searches.Drop(position.id);
    return kNoMoreFiles;
}

// The same for the search that position names in the table.
ErrorCode Continue(Machine& machine, FindRecord& record, SearchPosition position) {
    Search* search = machine.searches.Get(position.id);
    if (search == nullptr) return kNoMoreFiles;
    return ContinueIn(machine, record, search, position);
}

// The find of a plain name filled record from look, which a network file system may have
// served from its cache. There the server is asked again (hostpath::AskServerAgain): gone
// there, the find finds nothing; else record gets the server's stamp, size and read-only bit,
// and judged what the server showed. Elsewhere record stands as it is and nothing is judged.
ErrorCode ConfirmFoundAtServer(const ResolvedName& found, const HostStatus& look,
                               FindRecord& record, hostpath::Judgement& judged) {
    hostpath::ServerAnswer answer = hostpath::AskServerAgain(found, look);
    switch (answer.says) {
        case hostpath::ServerAnswer::Says::notAsked:
            return kSuccess;
        case hostpath::ServerAnswer::Says::nothing:
            return kNoMoreFiles;
        case hostpath::ServerAnswer::Says::failed:
            return ErrorFromHost(answer.error, ErrorSite::FinalName);
        case hostpath::ServerAnswer::Says::there:
            break;
    }
    const HostStatus& st = answer.status;  // a regular file: the server says nothing else is there
    FillStampAndSize(record, st);
    record.attribute = static_cast<std::uint8_t>((record.attribute & ~kAttrReadOnly) |
                                                 (IsReadOnly(st) ? kAttrReadOnly : 0));
    judged = std::move(answer.judgement);
    return kSuccess;
}

// The one entry of a plain name's search, resolved, into record once the file server has
// confirmed it; a failing find leaves the record untouched. gone as for ContinueIn; judged as
// for ConfirmFoundAtServer.
ErrorCode FindConfirmedAtServer(Machine& machine, FindRecord& record, Search& one,
                                const ResolvedName& resolved, bool* gone,
                                hostpath::Judgement& judged) {
    FindRecord found = record;
    HostStatus look;
    ErrorCode error =
        ContinueIn(machine, found, &one, SearchPosition{kPlainNameSearch, 0}, gone, &look);
    if (error == kSuccess) error = ConfirmFoundAtServer(resolved, look, found, judged);
    if (error != kSuccess) return error;
    record = found;
    return kSuccess;
}

// 4Eh for a plain name: one lookup, no walk over the directory. A name found in the listing
// as it stood is checked by the look that the search makes of it; when that finds nothing,
// the lookup is made again on an up-to-date listing.
// judged, when given: the name found is confirmed at the file server (ConfirmFoundAtServer)
// before it is reported, and judged gets what the server showed.
ErrorCode FindName(Machine& machine, FindRecord& record, const DosPath& path,
                   const PatternFields& fields, const Search& search,
                   hostpath::Judgement* judged) {
    const std::string wanted = ShortNameText(ShortName{fields.name, fields.extension});
    // The fields of a name without wildcards hold name characters and their padding, so the
    // name fits 8.3 unless its name field is blank (".TXT").
    const bool wantedFits = fields.name[0] != ' ';
    Verification verification = Verification::byCaller;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ResolvedName resolved;
        const Resolution resolution = LookUpName(path, wanted, machine.config.drives,
                                                 machine.cache, resolved, verification);
        if (resolution == Resolution::BadDirectory || resolution == Resolution::LeadsOut) {
            return kPathNotFound;
        }
        const bool fits = resolved.hostName == wanted
                              ? wantedFits
                              : SplitShortName(resolved.hostName).has_value();
        if (resolution != Resolution::Found) {
            // Looked for just now by the rule get attributes follows for the same name: its
            // answer, should it follow, is this one (the caller then makes the name, and the
            // placement never replaces one made meanwhile).
            if (search.dosDirectory) machine.cache.HoldMissing(*search.dosDirectory + wanted);
            return kNoMoreFiles;
        }
        if (!fits) return kNoMoreFiles;
        // Its one entry is reported now: the search is not kept in the table, and its storage,
        // kept by the machine, is used again by the next plain name.
        Search& one = machine.plainNameSearch;
        one.directory = resolved.directory;
        one.base = resolved.Base();
        one.viaLink = resolved.viaLink;
        one.dosDirectory = search.dosDirectory;
        one.attributes = search.attributes;
        one.names.clear();
        one.starts.clear();
        one.Add(resolved.hostName);
        bool gone = false;
        const ErrorCode found =
            judged != nullptr
                ? FindConfirmedAtServer(machine, record, one, resolved, &gone, *judged)
                : ContinueIn(machine, record, &one, SearchPosition{kPlainNameSearch, 0}, &gone);
        // Only a name that has gone is looked up again: one that is there but not wanted (a
        // directory in its exact spelling) is the answer, since the exact spelling wins.
        if (found == kSuccess || resolved.verified || !gone) return found;
        verification = RetryAfterMiss(resolved);
    }
    return kNoMoreFiles;
}

// 4Eh for a pattern with wildcards (or a last component that cannot be one): the matches
// among the directory's listing, read afresh.
ErrorCode FindPattern(Machine& machine, FindRecord& record, const DosPath& path,
                      const std::optional<PatternFields>& fields, Search search) {
    HostDirectory where;
    if (ResolveDirectoryPart(path, machine.config.drives, machine.cache, where) != kSuccess) {
        return kPathNotFound;
    }
    if (!fields) return kFileNotFound;
    const std::string& directory = where.path;
    search.directory = directory;
    search.base = where.base;
    search.viaLink = where.viaLink;
    // The directory is held from here on: listed through the handle, and its entries looked
    // at and handed over beneath it.
    const ResolvedName itself{directory, {}, true, false, where.base, where.viaLink, {}};
    if (OpenHoldingDirectory(itself, search.listed) != HostError::none) return kPathNotFound;
    HostError error = HostError::none;
    const DirectoryListing* listing = machine.cache.Entries(directory, search.listed, error);
    if (listing == nullptr) return kPathNotFound;
    // Room for every name at once: growing by doubling would hold twice the matches at the end.
    search.names.reserve(listing->NameBytes() - listing->Size());  // without their zero bytes
    search.starts.reserve(listing->Size());
    std::string found;
    listing->ForEachGroup([&](const DirectoryListing::Variants& variants) {
        // Host names that do not fit 8.3 are not shown by find.
        const auto shortName = SplitShortName(variants.First());
        if (!shortName || !MatchesPattern(*fields, *shortName)) return;
        UpperAsciiInto(variants.First(), found);  // its ShortNameText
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
    return Continue(machine, record, SearchPosition{id, 0});
}

// 4Eh for a pattern already split; dosDirectory is its directory part as written (nothing
// beneath a host directory). judged, when given: a plain name found is confirmed at the file
// server, and judged gets what the server showed (FindName).
ErrorCode FindFirstOf(Machine& machine, const DosPath& path, std::uint16_t attributes,
                      std::optional<std::string> dosDirectory,
                      hostpath::Judgement* judged = nullptr) {
    FindRecord* record = machine.diskTransferArea;
    if (record == nullptr) return kInvalidFunction;
    Search search;
    search.attributes = attributes;
    search.dosDirectory = std::move(dosDirectory);
    const auto fields = ParsePattern(path.last);
    if (fields && !HasWildcards(path.last)) {
        return FindName(machine, *record, path, *fields, search, judged);
    }
    return FindPattern(machine, *record, path, fields, std::move(search));
}

}  // namespace

ServiceResult FindFirst(std::string_view pattern, std::uint16_t attributes) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return FindFirstOf(machine, SplitDosPath(pattern), attributes, DosDirectoryText(pattern));
}

ServiceResult FindFirstUnder(std::string_view base, std::string_view pattern,
                             std::uint16_t attributes) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // What this find judges, and only that, waits for the delete that follows it.
    hostpath::Judgement judged;
    auto beneath = SplitDosPathUnder(base, pattern);
    const ErrorCode found =
        beneath
            ? FindFirstOf(machine, *beneath, attributes, std::nullopt, &judged)
            : FindFirstOf(machine, SplitDosPath(pattern), attributes, DosDirectoryText(pattern));
    KeepForTheDelete(std::move(judged));
    return found;
}

ServiceResult FindNext() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    FindRecord* record = machine.diskTransferArea;
    if (record == nullptr) return kInvalidFunction;
    const auto position = ReadSearchPosition(*record);
    if (!position) return kNoMoreFiles;
    return Continue(machine, *record, *position);
}

}  // namespace dos
