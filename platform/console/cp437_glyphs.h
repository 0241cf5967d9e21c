// The PC's character set (code page 437) as UTF-8, so that every byte of a cell shows as one
// glyph on this machine and none reaches a terminal as a control character.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// The UTF-8 form of the glyph that the PC shows for the byte (a blank for 0).
std::string_view Cp437Glyph(std::uint8_t byte);

}  // namespace console
