#include "nodrix/stuff_enter_key.h"

#include <cstdint>

#include "nodrix/settings.h"
#include "platform/host/module/host_services.h"

namespace {

// The BIOS data area: head and tail words, then sixteen word cells 0x1E..0x3D.
constexpr std::uint16_t kBiosSegment = 0x40;
constexpr std::uint16_t kHeadOffset = 0x1A;
constexpr std::uint16_t kTailOffset = 0x1C;
constexpr std::uint16_t kRingFirst = 0x1E;
constexpr std::uint16_t kRingLast = 0x3C;
constexpr std::uint16_t kEnterKeystroke = 0x1C0D;

volatile std::uint16_t* BiosWord(std::uint16_t offset) {
    return static_cast<volatile std::uint16_t*>(RealModeAddress(kBiosSegment, offset));
}

// The cell after offset: the cell at 0x3C is followed by the one at 0x1E.
std::uint16_t NextCell(std::uint16_t offset) {
    const auto next = static_cast<std::uint16_t>(offset + 2);
    return next > kRingLast ? kRingFirst : next;
}

}  // namespace

void StuffEnterKey() {
    if (settings.pressEnterFlag == 0) {
        return;
    }
    volatile std::uint16_t* head = BiosWord(kHeadOffset);
    volatile std::uint16_t* tail = BiosWord(kTailOffset);
    if (head == nullptr || tail == nullptr) {
        return;
    }
    // The keyboard handler also stores at the tail: it must not run between the read of the
    // tail, the store into the cell and the tail update.
    DisableInterrupts();
    const std::uint16_t at = *tail;
    const std::uint16_t next = NextCell(at);
    // A tail off the ring's cells would put the keystroke into other BIOS data. A ring whose
    // tail would meet the head is full: like the BIOS with a typed key, drop the new keystroke
    // and lose none already there.
    const bool onRing = at >= kRingFirst && at <= kRingLast && (at & 1u) == 0;
    if (onRing && next != *head) {
        volatile std::uint16_t* cell = BiosWord(at);
        if (cell != nullptr) {
            *cell = kEnterKeystroke;
            *tail = next;
        }
    }
    EnableInterrupts();
}
