/*
 * Builds a keystroke word by looking up a character's scan code and placing it above the
 * character: 'a' gives 0x1E61 and 'A' gives 0x1E41, since both share one key.
 */
#include "platform/host/keyboard_codes.h"

namespace host {

namespace {

// Scan codes of the letter keys A..Z, in alphabetical order.
constexpr std::uint8_t kLetterScanCodes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

std::uint8_t ScanCodeFor(char c) {
    if (c >= 'a' && c <= 'z') return kLetterScanCodes[c - 'a'];
    if (c >= 'A' && c <= 'Z') return kLetterScanCodes[c - 'A'];
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x02 + (c - '1'));
    if (c == '0') return 0x0B;
    if (c == ' ') return 0x39;
    return 0;
}

}  // namespace

std::uint16_t KeystrokeFor(char c) {
    if (c == '\r' || c == '\n') return 0x1C0D;
    // Made unsigned first, because a negative char would otherwise spread its sign bits over the
    // scan code.
    const auto character = static_cast<std::uint8_t>(c);
    return static_cast<std::uint16_t>((ScanCodeFor(c) << 8) | character);
}

}  // namespace host
