#include "dos_path_resolver.h"

#include <optional>
#include <vector>

#include "dos_short_name.h"

namespace dos {

namespace {

// "NAME." is the same name as "NAME" to DOS.
std::string WithoutTrailingDot(std::string name) {
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

bool IsDirectoryReference(std::string_view component) {
    return component == "." || component == "..";
}

// Where the components of path start on the host; false for an unmapped drive.
bool BaseOf(const DosPath& path, const DriveMap& drives, std::string& base) {
    if (path.hostBase) {
        base = *path.hostBase;
    } else if (path.drive) {
        const auto mapped = drives.find(*path.drive);
        if (mapped == drives.end()) return false;
        base = mapped->second;
    } else {
        base = path.rooted ? "/" : ".";
    }
    return true;
}

// The key under which the directory part of path is remembered: its host base and its
// components as given (case matters: it decides which variant a component resolves to).
// Nothing for an unmapped drive or a part that climbs with "..".
std::optional<std::string> BindingKey(const DosPath& path, const DriveMap& drives) {
    std::string key;
    if (!BaseOf(path, drives, key)) return std::nullopt;
    for (const auto& component : path.directories) {
        if (component == "..") return std::nullopt;
        key += '\0';
        key += component;
    }
    return key;
}

// The lookup of a final name that the walk over the directory part makes at its end: a
// failure there (its directory gone) may come of a component that the walk took from a
// listing not checked just now, and is then walked again from there.
struct FinalName {
    std::string_view name;
    LookupMode mode;
};

// What resolving a directory part level by level came to.
struct Components {
    ErrorCode error = kSuccess;  // 3, or 5 for a link that leads out of the drive
    HostDirectory directory;     // on success
    // Every component matched its host entry in exactly the case given (on success).
    bool exact = false;
    // The final name's lookup, when one was asked for (on success).
    DirectoryCache::Lookup last;
};

// Resolves the directory part of path level by level, in one walk, and then looks finalName up
// in the directory reached (when given). A component that came from a listing not checked
// just now may be gone: when a later level, or the final lookup, fails, the walk goes back to
// the first such component and goes on from there with every listing checked now (the levels
// before it were seen on the host during this walk). Under a drive, a component that is a link
// must stay beneath the drive's root.
Components ResolveComponents(const DosPath& path, const DriveMap& drives, DirectoryCache& cache,
                             const FinalName* finalName = nullptr) {
    Components out;
    const auto fail = [&out](ErrorCode error) {
        out.error = error;
        return out;
    };
    std::string base;
    if (!BaseOf(path, drives, base)) return fail(kPathNotFound);
    // Only a relative name on the host's own file system may climb above where it starts.
    const bool beneathBase = path.drive || path.hostBase;
    const bool mayClimb = !beneathBase && !path.rooted;

    std::vector<std::string> stack;
    auto current = [&] {
        std::string dir = base;
        for (const auto& part : stack) dir = JoinHostPath(dir, part);
        return dir;
    };
    auto relative = [&] {
        std::string joined;
        for (const auto& part : stack) joined += (joined.empty() ? "" : "/") + part;
        return joined;
    };
    bool allExact = true;
    bool viaLink = false;
    // Where the walk stood before its first component from an unchecked listing.
    struct Level {
        std::size_t component = 0;
        std::size_t depth = 0;
        bool allExact = true;
        bool viaLink = false;
    };
    std::optional<Level> tentative;
    bool checkListings = false;
    // Back to the first tentative level with the listings checked, once; false when there is
    // none to go back to.
    const auto walkAgainFrom = [&](std::size_t& component) {
        if (!tentative || checkListings) return false;
        component = tentative->component;
        stack.resize(tentative->depth);
        allExact = tentative->allExact;
        viaLink = tentative->viaLink;
        checkListings = true;
        return true;
    };
    const std::size_t count = path.directories.size();
    for (std::size_t i = 0; i <= count;) {
        if (i == count) {
            out.directory.path = current();
            if (finalName == nullptr) break;
            out.last = cache.Find(out.directory.path, finalName->name, finalName->mode);
            if (out.last.error == HostError::none) break;
            if (walkAgainFrom(i)) continue;
            return fail(kPathNotFound);
        }
        const auto& component = path.directories[i];
        if (component == ".") {
            ++i;
            continue;
        }
        if (component == "..") {
            if (!stack.empty() && stack.back() != "..") {
                stack.pop_back();
            } else if (mayClimb) {
                stack.emplace_back("..");
            } else {
                return fail(kPathNotFound);  // DOS has nothing above the root
            }
            ++i;
            continue;
        }
        if (!IsValidFileName(component)) return fail(kPathNotFound);
        const std::string name = WithoutTrailingDot(component);
        const auto lookup = cache.Find(current(), name, LookupMode{true, checkListings});
        if (lookup.error != HostError::none || !lookup.hostName) {
            if (walkAgainFrom(i)) continue;
            return fail(kPathNotFound);
        }
        if (lookup.fromListing && !lookup.checked && !tentative) {
            tentative = Level{i, stack.size(), allExact, viaLink};
        }
        allExact = allExact && *lookup.hostName == name;
        stack.push_back(*lookup.hostName);
        ++i;
        if (!beneathBase) continue;  // the host's own directories are the host's business
        bool isLink = lookup.entry && lookup.entry->kind == HostEntryKind::link;
        if (lookup.fromListing) {
            HostStatus entry;
            isLink = LookAtHostEntry(current(), entry) == HostError::none &&
                     entry.kind == HostEntryKind::link;
        }
        if (isLink) {
            viaLink = true;
            HostStatus target;
            const HostError error = LookBeneath(base, relative(), target);
            if (IsLeadingOut(error)) return fail(kAccessDenied);
            if (error != HostError::none || target.kind != HostEntryKind::directory) {
                if (walkAgainFrom(i)) continue;
                return fail(kPathNotFound);
            }
        }
    }
    // A name without a drive may not lead out of the directory that holds it.
    out.directory.base = beneathBase ? base : out.directory.path;
    out.directory.viaLink = viaLink;
    out.exact = allExact;
    return out;
}

Resolution ResolutionOf(const DirectoryCache::Lookup& lookup, const DirectoryBinding& directory,
                        std::string_view name, ResolvedName& out) {
    if (lookup.hostName) {
        const bool confirmed = !lookup.fromListing || lookup.checked;
        out = ResolvedName{directory.hostDirectory, *lookup.hostName, confirmed,
                           lookup.fromListing, directory.base, directory.viaLink, lookup.entry};
        return Resolution::Found;
    }
    out = ResolvedName{directory.hostDirectory, std::string(name), true, false, directory.base,
                       directory.viaLink, {}};
    return Resolution::Absent;
}

Resolution Failure(ErrorCode error) {
    return error == kAccessDenied ? Resolution::LeadsOut : Resolution::BadDirectory;
}

LookupMode ModeFor(Verification verification) {
    switch (verification) {
        case Verification::afterExactMiss:
            return {false, false};
        case Verification::afterListingMiss:
            return {false, true};
        case Verification::forCreate:
            return {true, true};
        case Verification::byLookup:
        case Verification::byCaller:
            break;
    }
    return {};
}

}  // namespace

Verification RetryAfterMiss(const ResolvedName& missed) {
    return missed.fromListing ? Verification::afterListingMiss : Verification::afterExactMiss;
}

HostError LookAtResolved(const ResolvedName& resolved, HostStatus& status) {
    std::string path;
    return LookAtResolved(resolved, status, path);
}

HostError LookAtResolved(const ResolvedName& resolved, HostStatus& status,
                         std::string& pathBuffer) {
    if (!resolved.viaLink && resolved.seen && resolved.seen->kind != HostEntryKind::link) {
        status = *resolved.seen;  // the resolution looked at it a moment ago
        return HostError::none;
    }
    if (!resolved.viaLink) {
        if (const HostError error = LookAtHostEntry(resolved.HostPathIn(pathBuffer), status);
            error != HostError::none) {
            return error;
        }
        if (status.kind != HostEntryKind::link) return HostError::none;
    }
    return LookBeneath(resolved.Base(), resolved.RelativeToBase(), status);
}

HostError OpenHandleAtResolved(const ResolvedName& resolved, UniqueFd& handle,
                               HostStatus& status, std::string& pathBuffer) {
    if (!resolved.viaLink) {
        const HostError error = OpenHandle(resolved.HostPathIn(pathBuffer), handle, status);
        if (error == HostError::none && status.kind != HostEntryKind::link) return HostError::none;
        if (error != HostError::none && !IsLinkOnTheWay(error)) return error;
        handle.Reset();  // a link: followed below, while it stays beneath the base
    }
    return OpenHandleBeneath(resolved.Base(), resolved.RelativeToBase(), handle, status);
}

ErrorCode ResolveDirectoryPart(const DosPath& path, const DriveMap& drives, DirectoryCache& cache,
                               HostDirectory& out) {
    Components found = ResolveComponents(path, drives, cache);
    if (found.error == kSuccess) out = std::move(found.directory);
    return found.error;
}

Resolution LookUpName(const DosPath& path, std::string_view name, const DriveMap& drives,
                      DirectoryCache& cache, ResolvedName& out, Verification verification) {
    const auto key = BindingKey(path, drives);
    // A lookup of another name than the one a find handed over ends the hand-over: the cache's
    // own lookups do so, and so does this where it makes none first.
    DirectoryBindings& bindings = cache.Bindings();
    if (key) {
        if (const DirectoryBinding* binding = bindings.Find(*key)) {
            if (verification == Verification::byCaller && binding->exact) {
                // The caller's own look at the exact spelling is the first try of the rule.
                cache.EndFound();  // no lookup of the cache here
                out = ResolvedName{binding->hostDirectory, std::string(name), false, false,
                                   binding->base, binding->viaLink, {}};
                return Resolution::Found;
            }
            const auto lookup = cache.Find(binding->hostDirectory, name, ModeFor(verification));
            if (lookup.error == HostError::none &&
                bindings.StillLeadsThere(*key, lookup.directorySeen, lookup.device,
                                         lookup.inode)) {
                return ResolutionOf(lookup, *binding, name, out);
            }
            bindings.Forget(*key);
        }
    }
    if (key) cache.EndFound();  // before the walk, whatever it reaches
    // The caller's miss was in the remembered directory; here the exact spelling is tried.
    FinalName wanted{name, ModeFor(verification)};
    wanted.mode.probeExact = true;
    const Components reached = ResolveComponents(path, drives, cache, &wanted);
    if (reached.error != kSuccess) return Failure(reached.error);
    const HostDirectory& directory = reached.directory;
    const DirectoryBinding binding{directory.path, reached.exact,  reached.last.device,
                                   reached.last.inode, directory.base, directory.viaLink};
    if (key) bindings.Remember(*key, binding);
    return ResolutionOf(reached.last, binding, name, out);
}

Resolution ResolveName(std::string_view dosName, const DriveMap& drives, DirectoryCache& cache,
                       ResolvedName& out, Verification verification) {
    return ResolvePath(SplitDosPath(dosName), drives, cache, out, verification);
}

Resolution ResolvePath(DosPath path, const DriveMap& drives, DirectoryCache& cache,
                       ResolvedName& out, Verification verification) {
    if (IsDirectoryReference(path.last)) {
        path.directories.push_back(std::move(path.last));
        path.last.clear();
        HostDirectory directory;
        if (const ErrorCode error = ResolveDirectoryPart(path, drives, cache, directory);
            error != kSuccess) {
            return Failure(error);
        }
        out = ResolvedName{directory.path, {}, true, false, directory.base, directory.viaLink, {}};
        return Resolution::DirectoryItself;
    }
    if (!IsValidFileName(path.last)) {
        // A bad directory on the way is the error, before the name itself.
        HostDirectory directory;
        const ErrorCode error = ResolveDirectoryPart(path, drives, cache, directory);
        return error != kSuccess ? Failure(error) : Resolution::BadName;
    }
    return LookUpName(path, WithoutTrailingDot(path.last), drives, cache, out, verification);
}

}  // namespace dos
