/*
 * Turns the outcome of resolving a DOS name into a DOS error code, and confirms a resolution by a
 * look at the host or an opened handle. When the entry proves gone, the name is resolved again
 * into the same ResolvedName, so callers must use resolved as it stands after the call. What a
 * find handed over lies in the machine's cache and is given out only while its spelling still
 * holds.
 */
#include "dos_confirmed_names.h"

#include "dos_error_from_host.h"
#include "dos_machine_state.h"

namespace dos {

bool MayHaveMoved(HostError error) { return IsNoEntry(error) || IsNotADirectory(error); }

ErrorCode ResolveExistingFile(Machine& machine, const DosPath& path, ResolvedName& resolved,
                              Verification verification) {
    switch (ResolvePath(path, machine.config.drives, machine.cache, resolved, verification)) {
        case Resolution::BadDirectory:
            return kPathNotFound;
        case Resolution::BadName:
        case Resolution::Absent:
            return kFileNotFound;
        case Resolution::DirectoryItself:
        case Resolution::LeadsOut:
            return kAccessDenied;
        case Resolution::Found:
            break;
    }
    return kSuccess;
}

// Absent is a success here, since the name is about to be made, and BadName gives path not found
// where ResolveExistingFile gives file not found.
ErrorCode ResolveNameToMake(Machine& machine, std::string_view name, ResolvedName& resolved,
                            Verification verification) {
    switch (ResolveName(name, machine.config.drives, machine.cache, resolved, verification)) {
        case Resolution::BadDirectory:
        case Resolution::BadName:
            return kPathNotFound;
        case Resolution::DirectoryItself:
        case Resolution::LeadsOut:
            return kAccessDenied;
        case Resolution::Found:
        case Resolution::Absent:
            break;
    }
    return kSuccess;
}

namespace {

// Runs look (0 or the host's error) on resolved; a resolution that the look shows gone is made
// again, checked on the host, and looked at once more.
template <typename Look>
ErrorCode LookWithRetry(Machine& machine, const DosPath& path, ResolvedName& resolved,
                        const Look& look) {
    for (int attempt = 0;; ++attempt) {
        const HostError error = look();
        if (error == HostError::none) return kSuccess;
        // A miss on a verified resolution is final, as is an error that resolving again cannot
        // cure. Otherwise attempt runs from 0 to 3, so at most four looks are made.
        if (resolved.verified || !MayHaveMoved(error) || attempt == 3) {
            return ErrorFromHost(error, ErrorSite::FinalName);
        }
        const Verification again =
            IsNoEntry(error) ? RetryAfterMiss(resolved) : Verification::byLookup;
        if (const ErrorCode code = ResolveExistingFile(machine, path, resolved, again);
            code != kSuccess) {
            return code;
        }
    }
}

}  // namespace

ErrorCode StatResolved(Machine& machine, const DosPath& path, ResolvedName& resolved,
                       HostStatus& st) {
    // The lambda holds resolved by reference, so each further look sees what the latest resolution
    // wrote.
    return LookWithRetry(machine, path, resolved, [&] { return LookAtResolved(resolved, st); });
}

ErrorCode OpenHandleResolved(Machine& machine, const DosPath& path, ResolvedName& resolved,
                             UniqueFd& handle, HostStatus& st) {
    return LookWithRetry(machine, path, resolved, [&] {
        return OpenHandleAtResolved(resolved, handle, st, machine.pathBuffer);
    });
}

const FoundEntry* HandedOver(Machine& machine, std::string_view name) {
    const FoundEntry* held = machine.cache.Found(name);
    if (held == nullptr || held->resolved.hostName == held->foundName) return held;
    const Search* search = machine.searches.Get(held->searchId);
    HostStatus exact;
    // For DATA.TXT found as data.txt, only a plain miss on DATA.TXT keeps the entry; a search that
    // is gone or any other result of the look ends the hand-over.
    if (search != nullptr && search->listed &&
        IsNoEntry(LookAtEntryIn(search->listed, held->foundName, exact))) {
        return held;
    }
    machine.cache.EndFound();
    return nullptr;
}

// TakeFound compares no name, so HandedOver must match it first. The entry stays in the cache's
// storage, and its handle must be moved out before the next EndFound closes it.
FoundEntry* TakeHandedOver(Machine& machine, std::string_view name) {
    return HandedOver(machine, name) != nullptr ? machine.cache.TakeFound() : nullptr;
}

}  // namespace dos
