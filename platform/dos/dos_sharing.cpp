/*
 * Turns a mode byte into an OpenMode and tests two such modes against each other in both
 * directions, keeping no state.
 */
#include "dos_sharing.h"

namespace dos {

namespace {

constexpr std::uint8_t kDenyAll = 0x10;
constexpr std::uint8_t kDenyWrite = 0x20;
constexpr std::uint8_t kDenyRead = 0x30;

bool DeniesRead(std::uint8_t sharing) { return sharing == kDenyAll || sharing == kDenyRead; }
bool DeniesWrite(std::uint8_t sharing) { return sharing == kDenyAll || sharing == kDenyWrite; }

}  // namespace

ErrorCode DecodeOpenMode(std::uint8_t byte, OpenMode& mode) {
    const std::uint8_t access = byte & 0x07;
    // Stays unshifted to match the kDeny constants: A2h gives access 2, sharing 20h.
    const std::uint8_t sharing = byte & 0x70;
    if (access > 2 || sharing > 0x40 || (byte & 0x08) != 0) return kInvalidAccessCode;
    mode = OpenMode{access, sharing};
    return kSuccess;
}

bool SharingAllows(const OpenMode& existing, const OpenMode& wanted) {
    if (wanted.Reads() && DeniesRead(existing.sharing)) return false;
    if (wanted.Writes() && DeniesWrite(existing.sharing)) return false;
    // The new open may not deny an access already in use: an existing reader refuses a wanted 30h.
    if (existing.Reads() && DeniesRead(wanted.sharing)) return false;
    if (existing.Writes() && DeniesWrite(wanted.sharing)) return false;
    return true;
}

}  // namespace dos
