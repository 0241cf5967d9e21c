/*
 * Keeps one looked-at entry in a single slot: Remember overwrites it, and Take empties it even
 * when it then returns nothing.
 */
#include "dos_recent_entry.h"

#include <utility>

namespace dos {

void RecentEntryMemo::Remember(std::string dosName, ResolvedName resolved,
                               const struct stat& status) {
    entry_ = RecentEntry{std::move(dosName), std::move(resolved), status,
                         std::chrono::steady_clock::now()};
}

std::optional<RecentEntry> RecentEntryMemo::Take(std::string_view dosName) {
    std::optional<RecentEntry> entry = std::exchange(entry_, std::nullopt);
    // An age of exactly 5 ms still passes; the steady clock keeps system time changes out of it.
    if (!entry || entry->dosName != dosName ||
        std::chrono::steady_clock::now() - entry->seen > kLifetime) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace dos
