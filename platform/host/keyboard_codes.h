// Keystroke words for text typed at the host's local keyboard: character code in the low byte,
// the PC keyboard's scan code in the high byte. Letters, digits, blank and Enter (CR or LF in the
// text, both giving 0x1C0D) have their scan codes; every other character gets scan code 0.
#pragma once

#include <cstdint>

namespace host {

// The keystroke word that typing character c at the local keyboard gives.
std::uint16_t KeystrokeFor(char c);

}  // namespace host
