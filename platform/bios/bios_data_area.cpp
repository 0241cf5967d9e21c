/*
 * Keeps the area's bytes in one array and runs the keystroke ring on top of them. StoreKeystroke
 * and ReadKeystroke hold the flag for their whole body, so checking head and tail and then moving
 * one of them is a single step for other threads that take the flag. Both go through Word and
 * SetWord, which join and split the two bytes of a word. MapRealModeAddress hands out raw pointers
 * into the same bytes, so a caller that changes the ring through them must hold the flag itself.
 */
#include "platform/bios/bios_data_area.h"

#include <cstring>

namespace bios {

// Holds the interrupt flag for a scope, unless this thread holds it already (then the outer
// holder keeps it).
class DataArea::FlagHold {
public:
    // Only this thread ever stores its own id as owner, so the comparison cannot be made stale by
    // other threads.
    explicit FlagHold(DataArea& area)
        : area_(area), taken_(area.flagOwner_.load() != std::this_thread::get_id()) {
        if (taken_) area_.DisableInterrupts();
    }
    ~FlagHold() {
        if (taken_) area_.EnableInterrupts();
    }
    FlagHold(const FlagHold&) = delete;
    FlagHold& operator=(const FlagHold&) = delete;

private:
    DataArea& area_;
    bool taken_;
};

namespace {

// An odd offset such as 0x1F is within the bounds but would straddle two cells.
bool IsRingCell(std::uint16_t offset) {
    return offset >= kRingFirstCell && offset <= kRingLastCell && (offset - kRingFirstCell) % 2 == 0;
}

}  // namespace

DataArea::DataArea() {
    SetWord(kKeyboardHead, kRingFirstCell);
    SetWord(kKeyboardTail, kRingFirstCell);
    SetWord(kRingStartWord, kRingFirstCell);
    SetWord(kRingEndWord, kRingEnd);
}

platform::Result<void, KeystrokeDropped> DataArea::StoreKeystroke(std::uint16_t word) {
    FlagHold hold(*this);
    const std::uint16_t tail = Word(kKeyboardTail);
    if (!IsRingCell(tail)) return KeystrokeDropped::tailOutsideRing;
    const std::uint16_t next = NextRingOffset(tail);
    // With the tail at 0x3C and the head at 0x1E, next is 0x1E and the keystroke is refused, which
    // keeps a full ring distinct from an empty one.
    if (next == Word(kKeyboardHead)) return KeystrokeDropped::ringFull;
    SetWord(tail, word);
    SetWord(kKeyboardTail, next);
    return {};
}

std::optional<std::uint16_t> DataArea::ReadKeystroke() {
    FlagHold hold(*this);
    const std::uint16_t head = Word(kKeyboardHead);
    const std::uint16_t tail = Word(kKeyboardTail);
    if (head == tail || !IsRingCell(head) || !IsRingCell(tail)) return std::nullopt;
    const std::uint16_t word = Word(head);
    SetWord(kKeyboardHead, NextRingOffset(head));
    return word;
}

void DataArea::DisableInterrupts() {
    const auto me = std::this_thread::get_id();
    // Locking a std::mutex again on the thread that owns it is undefined, hence the early return.
    if (flagOwner_.load() == me) return;
    flag_.lock();
    flagOwner_.store(me);
}

void DataArea::EnableInterrupts() {
    if (flagOwner_.load() != std::this_thread::get_id()) return;
    // The owner is cleared while the mutex is still held; after the unlock this store could wipe
    // out the next holder's id.
    flagOwner_.store(std::thread::id{});
    flag_.unlock();
}

void* DataArea::MapRealModeAddress(std::uint16_t segment, std::uint16_t offset) {
    const std::uint32_t linear = static_cast<std::uint32_t>(segment) * 16u + offset;
    if (linear < kDataAreaLinear || linear >= kDataAreaLinear + kDataAreaSize) return nullptr;
    return bytes_.data() + (linear - kDataAreaLinear);
}

std::uint16_t DataArea::Word(std::uint16_t offset) const {
    // The sum is wider than 16 bits, so 0xFFFF does not wrap to 0; 0xFF is refused because its
    // high byte would be at 0x100.
    if (offset + 1u >= kDataAreaSize) return 0;
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1u] << 8));
}

void DataArea::SetWord(std::uint16_t offset, std::uint16_t value) {
    if (offset + 1u >= kDataAreaSize) return;
    bytes_[offset] = static_cast<std::uint8_t>(value & 0xFFu);
    bytes_[offset + 1u] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace bios
