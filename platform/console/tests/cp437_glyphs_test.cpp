/*
 * Checks the glyphs of the 256 code page 437 bytes, first against known pairs, then against rules
 * that hold for the whole set: one UTF-8 code point each, no control characters, no repeats.
 */
#include "platform/console/cp437_glyphs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace console {
namespace {

TEST(Cp437Glyphs, ShowsKnownCharactersOfThePcSet) {
    const std::pair<int, const char*> known[] = {
        {0x00, " "},      {0x20, " "},      {0x41, "A"},      {0x7E, "~"},
        {0x01, "\u263A"}, {0x1B, "\u2190"}, {0x7F, "\u2302"}, {0x80, "\u00C7"},
        {0x9B, "\u00A2"}, {0xB3, "\u2502"}, {0xC4, "\u2500"}, {0xDB, "\u2588"},
        {0xE1, "\u00DF"}, {0xF8, "\u00B0"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (const auto& [byte, glyph] : known) {
        EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(byte)), glyph) << byte;
    }
}

// Every byte is one code point that a terminal prints, and the bytes 1-255 all differ.
TEST(Cp437Glyphs, EveryByteIsOnePrintableCodePoint) {
    std::set<std::string> seen;
    for (int byte = 0; byte < 256; ++byte) {
        const std::string glyph(Cp437Glyph(static_cast<std::uint8_t>(byte)));
        ASSERT_FALSE(glyph.empty()) << byte;
        const auto lead = static_cast<unsigned char>(glyph[0]);
        // The lead byte tells how long one code point is: 0xDB gives U+2588, or E2 96 88, whose
        // lead E2 means three bytes. A longer glyph would hold a second code point.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        EXPECT_EQ(glyph.size(), length) << byte;
        EXPECT_FALSE(lead < 0x20 || lead == 0x7F) << byte;
        // C1 controls U+0080-U+009F are C2 80 .. C2 9F in UTF-8.
        EXPECT_FALSE(lead == 0xC2 && static_cast<unsigned char>(glyph[1]) < 0xA0) << byte;
        // Byte 0 shows as a blank just as 0x20 does, so it stays out of the set.
        if (byte != 0) {
            EXPECT_TRUE(seen.insert(glyph).second) << byte;
        }
    }
}

}  // namespace
}  // namespace console
