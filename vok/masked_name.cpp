/*
 * Masks control bytes one for one, so the text keeps its length and terminator.
 */
#include "vok/masked_name.h"

std::uint8_t MaskControlBytes(char* text) {
    std::uint8_t masked = 0;
    for (char* at = text; *at != '\0'; ++at) {
        if (static_cast<unsigned char>(*at) < 0x20) {
            *at = '?';
            masked = 1;
        }
    }
    return masked;
}
