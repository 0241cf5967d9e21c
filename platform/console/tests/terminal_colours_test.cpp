#include "platform/console/terminal_colours.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(TerminalColours, SgrForTheToolsAttributes) {
    struct Case {
        std::uint8_t attribute;
        bool colour;
        const char* sgr;
    };
    const Case cases[] = {
        {7, true, "\x1b[0m"},           // the normal attribute: the terminal's defaults
        {10, true, "\x1b[0;92m"},       // light green
        {12, true, "\x1b[0;91m"},       // light red
        {14, true, "\x1b[0;93m"},       // yellow (bright brown)
        {15, true, "\x1b[0;97m"},       // white
        {78, true, "\x1b[0;93;41m"},    // yellow on red
        {132, true, "\x1b[0;31;5m"},    // red, blinking
        {0x16, true, "\x1b[0;33;44m"},  // brown on blue
        {0x30, true, "\x1b[0;30;46m"},  // black on cyan
        {132, false, "\x1b[0;5m"},     {78, false, "\x1b[0m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SgrFor(c.attribute, 7, c.colour), c.sgr) << int(c.attribute) << c.colour;
    }
}

TEST(TerminalColours, ComponentsEqualToTheNormalAttributeAreTheDefaults) {
    EXPECT_EQ(SgrFor(0x1F, 0x1F, true), "\x1b[0m");
    EXPECT_EQ(SgrFor(0x17, 0x1F, true), "\x1b[0;37m");
    EXPECT_EQ(SgrFor(0x0F, 0x1F, true), "\x1b[0;40m");
    EXPECT_TRUE(HasDefaultBackground(0x1E, 0x1F, true));
    EXPECT_FALSE(HasDefaultBackground(0x0F, 0x1F, true));
    EXPECT_TRUE(HasDefaultBackground(0x0F, 0x1F, false));
}

}  // namespace
}  // namespace console
