/*
 * Turns a PC attribute byte into the escape sequence that shows it, by splitting it into
 * foreground, background and blink and comparing the colours with the normal attribute's.
 */
#include "platform/console/terminal_colours.h"

namespace console {
namespace {

constexpr int Foreground(std::uint8_t attribute) { return attribute & 0x0F; }
constexpr int Background(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
constexpr bool Blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

}  // namespace

int AnsiColourOf(int pcColour) {
    // PC: blue is bit 0, green bit 1, red bit 2; ANSI: red bit 0, green bit 1, blue bit 2.
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsi[pcColour & 7];
}

std::string SgrFor(std::uint8_t attribute, std::uint8_t normalAttribute, bool colour) {
    // The leading 0 resets earlier settings, so colours equal to the normal ones can be left out.
    // With normal 7, attribute 0x4E has foreground 14 (90 + 3) and background 4 (40 + 1), giving
    // "\x1b[0;93;41m".
    std::string sgr = "\x1b[0";
    if (colour) {
        const int foreground = Foreground(attribute);
        if (foreground != Foreground(normalAttribute)) {
            const int base = foreground >= 8 ? 90 : 30;
            sgr += ';' + std::to_string(base + AnsiColourOf(foreground));
        }
        const int background = Background(attribute);
        if (background != Background(normalAttribute)) {
            sgr += ';' + std::to_string(40 + AnsiColourOf(background));
        }
    }
    if (Blinks(attribute)) sgr += ";5";
    sgr += 'm';
    return sgr;
}

bool HasDefaultBackground(std::uint8_t attribute, std::uint8_t normalAttribute, bool colour) {
    return !colour || Background(attribute) == Background(normalAttribute);
}

}  // namespace console
