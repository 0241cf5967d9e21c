// The searches that Find First starts and Find Next continues. Each is a snapshot of the
// matching host names, in the order of the names find reports (the upper-cased 8.3 form),
// packed in one buffer; the find record's 21 reserved bytes carry
// the search's id and position, guarded by a check value so that a record with other bytes
// there is told apart (and answered with "no more files").
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_unique_fd.h"
#include "find_record.h"

namespace dos {

struct Search {
    std::uint32_t id = 0;
    std::string directory;  // host directory searched
    std::string base;       // no link may lead out of it
    bool viaLink = false;   // a directory on the way from base is a link
    // The directory listed, held (O_PATH) from Find First for a pattern: its entries are looked
    // at and handed over beneath it, so that a swap of the directory's name (by a link, or a
    // rename) sends no look or stamp to another directory. Not held for a plain name.
    UniqueFd listed;
    // The pattern's directory part as the caller wrote it (see DosDirectoryText in dos_find.cpp);
    // nothing for a search beneath a host directory.
    std::optional<std::string> dosDirectory;
    std::uint16_t attributes = 0;
    // The host names of the matches one after another, and where each starts: a name ends
    // where the next starts (the last where the buffer ends), so no byte is spent between them.
    std::string names;
    std::vector<std::uint32_t> starts;

    void Add(std::string_view hostName);
    std::size_t Count() const { return starts.size(); }
    std::string_view HostName(std::size_t i) const {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : names.size();
        return std::string_view(names).substr(starts[i], end - starts[i]);
    }
};

// Where a record says its search stands.
struct SearchPosition {
    std::uint32_t id = 0;
    std::uint32_t next = 0;  // index of the next candidate
};

// Writes position into the reserved bytes of record.
void WriteSearchPosition(FindRecord& record, const SearchPosition& position);
// Reads the position from the reserved bytes; nothing when they do not hold one.
std::optional<SearchPosition> ReadSearchPosition(const FindRecord& record);

class SearchTable {
public:
    // Keeps search, dropping the oldest when too many are open; returns its id.
    std::uint32_t Add(Search search);
    // The search with id; null when it ended or was dropped.
    Search* Get(std::uint32_t id);
    void Drop(std::uint32_t id);
    void Clear();

private:
    static constexpr std::size_t kMaxSearches = 64;
    std::deque<Search> searches_;
    std::uint32_t nextId_ = 1;
};

}  // namespace dos
