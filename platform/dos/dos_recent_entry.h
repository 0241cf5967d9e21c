// The entry that get attributes has just looked at on the host, kept for the next file
// service only. A program that asks whether a file is there and then opens it names the same
// entry twice in a row; the open takes the type and the read-only bit from that look instead
// of resolving and statting the name again, and the fstat after the open shows whether the
// descriptor is still that entry. Any other file service forgets it, and it serves only a
// name spelled exactly as before, for a few milliseconds: no longer than a fresh stat's answer
// can be old anyway by the time a preempted caller gets to use it.
//
// A find does not leave its stat here: get attributes right after a find looks again, so that
// a file deleted in between is seen as gone (and a touch creates it anew).
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "dos_path_resolver.h"

namespace dos {

struct RecentEntry {
    std::string dosName;  // the name exactly as the caller gave it
    ResolvedName resolved;
    struct stat status;  // what the look at the host showed
    std::chrono::steady_clock::time_point seen;
};

class RecentEntryMemo {
public:
    // How long a look at the host may answer for.
    static constexpr std::chrono::milliseconds kLifetime{5};

    // Keeps what a stat of resolved showed just now.
    void Remember(std::string dosName, ResolvedName resolved, const struct stat& status);
    // Forgets the entry and returns it when it is about dosName and still young enough.
    std::optional<RecentEntry> Take(std::string_view dosName);
    void Forget() { entry_.reset(); }

private:
    std::optional<RecentEntry> entry_;
};

}  // namespace dos
