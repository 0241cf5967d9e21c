// What the host read from its local keyboard after each event, kept for the summary in a
// compact form: a session of a million events that each read a keystroke keeps a few bytes per
// event, not a record with its own allocation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

// What the host read from its local keyboard after one event (events are numbered from 1).
struct KeyboardRead {
    int event;
    std::vector<std::uint16_t> words;
};

class KeyboardReadLog {
public:
    // Notes the words read after event (nothing when words is empty).
    void Add(int event, std::span<const std::uint16_t> words);
    bool Empty() const { return packed_.empty(); }
    // Every read, in the order of the events.
    std::vector<KeyboardRead> All() const;
    // The summary's list: "1: 0x1C0D; 4: 0x1E61 0x1C0D", or "none".
    std::string SummaryText() const;

private:
    // Per read: the event number's high and low word, the count, then the words.
    std::vector<std::uint16_t> packed_;
};

}  // namespace host
