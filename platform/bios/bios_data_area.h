// The BIOS data area at segment 0x40 as the host keeps it for the PC it stands in for: 256 bytes
// that real-mode code reaches through a far pointer, with the keyboard type-ahead ring at its
// standard place, and the interrupt flag that holds the keyboard handler off.
//
// Ring layout: head word at 0x1A (offset of the next keystroke to read), tail word at 0x1C
// (offset where the next keystroke goes), 16 word cells at 0x1E..0x3D. Head == tail is empty,
// so the ring holds at most 15 keystrokes. A keystroke word is the character in the low byte and
// the scan code in the high byte. Words are little-endian, as on the PC.
//
// The interrupt flag is a lock owned by one thread at a time. The keyboard handler
// (StoreKeystroke) and the reader (ReadKeystroke) take it around their ring updates, and a
// module takes it through DisableInterrupts/EnableInterrupts around its own. As with cli, a
// second DisableInterrupts on the thread that holds the flag does nothing, and EnableInterrupts
// on a thread that does not hold it does nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/result/result.h"

namespace bios {

inline constexpr std::uint16_t kDataAreaSegment = 0x40;
inline constexpr std::size_t kDataAreaSize = 0x100;
inline constexpr std::uint32_t kDataAreaLinear = 0x400;

inline constexpr std::uint16_t kKeyboardHead = 0x1A;
inline constexpr std::uint16_t kKeyboardTail = 0x1C;
inline constexpr std::uint16_t kRingFirstCell = 0x1E;
inline constexpr std::uint16_t kRingLastCell = 0x3C;
inline constexpr std::uint16_t kRingEnd = 0x3E;  // one past the last cell
inline constexpr std::uint16_t kRingStartWord = 0x80;
inline constexpr std::uint16_t kRingEndWord = 0x82;

// The ring offset that follows cell: two bytes on, from past 0x3C back to 0x1E.
constexpr std::uint16_t NextRingOffset(std::uint16_t cell) {
    const auto next = static_cast<std::uint16_t>(cell + 2);
    return next > kRingLastCell ? kRingFirstCell : next;
}

// Why the keyboard handler's store took no keystroke.
enum class KeystrokeDropped {
    ringFull,         // as the BIOS drops a keystroke typed then
    tailOutsideRing,  // the tail word is not one of the ring's cells: nothing is written
};

class DataArea {
public:
    // An area as the BIOS leaves it after start-up: all zero but an empty ring at 0x1E.
    DataArea();
    DataArea(const DataArea&) = delete;
    DataArea& operator=(const DataArea&) = delete;

    // The keyboard handler's store: takes the interrupt flag, puts word at the tail and moves
    // the tail on. Fails, leaving the ring untouched, when it is full (advancing the tail would
    // make it equal to the head), as the BIOS drops a keystroke typed then, or when the tail
    // lies outside the ring's cells.
    platform::Result<void, KeystrokeDropped> StoreKeystroke(std::uint16_t word);

    // The keyboard read: takes the interrupt flag and returns the keystroke at the head, moving
    // the head on. Returns nothing (ring untouched) when the ring is empty, or when head or tail
    // lies outside the ring's cells (the ring is then left as it is, never read out of bounds).
    std::optional<std::uint16_t> ReadKeystroke();

    // The interrupt flag (see the header comment).
    void DisableInterrupts();
    void EnableInterrupts();

    // Real-mode address segment:offset mapped onto the area: a pointer into it when the linear
    // address (segment * 16 + offset) lies in 0x400..0x4FF, else null.
    void* MapRealModeAddress(std::uint16_t segment, std::uint16_t offset);

    // A word of the area at offset (< 0xFF); taken without the flag, for inspection.
    std::uint16_t Word(std::uint16_t offset) const;
    // Sets a word of the area at offset (< 0xFF); without the flag, for setting up a state.
    void SetWord(std::uint16_t offset, std::uint16_t value);

    std::uint8_t* Bytes() { return bytes_.data(); }

private:
    class FlagHold;

    alignas(2) std::array<std::uint8_t, kDataAreaSize> bytes_{};
    std::mutex flag_;
    std::atomic<std::thread::id> flagOwner_{};
};

}  // namespace bios
