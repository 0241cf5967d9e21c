/*
 * Packs matching names end to end and turns a search's place into bytes of a find record and back.
 * The table assigns an id on entry; the record carries that id and the next index, and the id read
 * back is what gets looked up. Since the record holds no pointer, a search dropped meanwhile gives
 * null, not a dangling reference.
 */
#include "dos_search_table.h"

#include <algorithm>
#include <cstring>

namespace dos {

void Search::Add(std::string_view hostName) {
    // Taken before the append: adding "A.TXT" and then "B.C" gives starts 0 and 5.
    starts.push_back(static_cast<std::uint32_t>(names.size()));
    names.append(hostName);
}

namespace {

constexpr std::uint8_t kMarker[4] = {0xD5, 0x53, 0x52, 0x48};

std::uint32_t CheckValue(const SearchPosition& position) {
    // Any mix that junk is unlikely to hit; the marker and the zero tail guard as well.
    std::uint32_t value = 0x9E3779B9u ^ position.id;
    value = (value ^ (value >> 16)) * 0x85EBCA6Bu;
    value ^= position.next * 0xC2B2AE35u;
    return value ^ (value >> 13);
}

void Put32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }
std::uint32_t Get32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

void WriteSearchPosition(FindRecord& record, const SearchPosition& position) {
    std::memset(record.reserved, 0, sizeof record.reserved);
    std::memcpy(record.reserved, kMarker, sizeof kMarker);
    Put32(record.reserved + 4, position.id);
    Put32(record.reserved + 8, position.next);
    Put32(record.reserved + 12, CheckValue(position));
}

std::optional<SearchPosition> ReadSearchPosition(const FindRecord& record) {
    if (std::memcmp(record.reserved, kMarker, sizeof kMarker) != 0) return std::nullopt;
    // The marker, id, index and check value fill bytes 0 to 15; writing zeroed the rest.
    for (std::size_t i = 16; i < sizeof record.reserved; ++i) {
        if (record.reserved[i] != 0) return std::nullopt;
    }
    const SearchPosition position{Get32(record.reserved + 4), Get32(record.reserved + 8)};
    if (Get32(record.reserved + 12) != CheckValue(position)) return std::nullopt;
    return position;
}

std::uint32_t SearchTable::Add(Search search) {
    if (searches_.size() >= kMaxSearches) searches_.pop_front();
    search.id = nextId_++;
    // After id 0xFFFFFFFF the counter wraps to 0, which is skipped because a Search not yet added
    // has that id.
    if (nextId_ == 0) nextId_ = 1;
    searches_.push_back(std::move(search));
    return searches_.back().id;
}

Search* SearchTable::Get(std::uint32_t id) {
    auto it = std::find_if(searches_.begin(), searches_.end(),
                           [id](const Search& s) { return s.id == id; });
    return it == searches_.end() ? nullptr : &*it;
}

void SearchTable::Drop(std::uint32_t id) {
    // Erasing can move other searches, so pointers from Get must not be used afterwards; an
    // unknown id removes nothing.
    searches_.erase(std::remove_if(searches_.begin(), searches_.end(),
                                   [id](const Search& s) { return s.id == id; }),
                    searches_.end());
}

void SearchTable::Clear() { searches_.clear(); }

}  // namespace dos
