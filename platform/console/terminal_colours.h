// How PC text attributes show on a terminal with the 16 standard colours. The normal attribute
// stands for the terminal's own default colours: a foreground or background equal to the
// normal attribute's is drawn in the terminal's default (SGR 39 / 49); the others in the
// standard colours, the bright foregrounds 8-15 as the bright colours 90-97 (not as bold);
// bit 7 as blink (SGR 5).
#pragma once

#include <cstdint>
#include <string>

namespace console {

// The ANSI colour number (0-7) of a PC colour (0-7; PC order black, blue, green, cyan, red,
// magenta, brown, grey).
int AnsiColourOf(int pcColour);

// The one SGR sequence that sets the terminal to show attribute, starting from a reset
// ("\x1b[0m" for the normal attribute). Without colour, only blink remains.
std::string SgrFor(std::uint8_t attribute, std::uint8_t normalAttribute, bool colour);

// Whether a blank cell in attribute looks like the terminal's own blank: its background is the
// default one.
bool HasDefaultBackground(std::uint8_t attribute, std::uint8_t normalAttribute, bool colour);

}  // namespace console
