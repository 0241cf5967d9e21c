// Names shown on the screen that must not act as cursor controls.
#pragma once

#include <cstdint>

// Replaces each byte below 20h in text by '?', in place. Returns 1 when there was one, 0 when
// text is unchanged.
std::uint8_t MaskControlBytes(char* text);
