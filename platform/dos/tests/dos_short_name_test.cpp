/*
 * Checks the rules for DOS file names with tables of sample names and a sweep over all byte
 * values. The strict 8.3 split must refuse names that the looser validity check accepts, such as
 * ".hidden" against ".profile"; both refuse a second dot, blanks and an empty name.
 */
#include "platform/dos/dos_short_name.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

TEST(ShortName, SplitsOnlyNamesThatFitEightDotThree) {
    struct Case {
        const char* hostName;
        const char* shown;  // nullptr: does not fit
    };
    // "ABCDEFGHI" fails with nine characters before the dot, "name.text" with four after it. Bytes
    // above 0x7F must come through unchanged, as only ASCII letters are upper-cased.
    const Case cases[] = {
        {"readme.txt", "README.TXT"},   {"A", "A"},
        {"ABCDEFGH.XYZ", "ABCDEFGH.XYZ"}, {"x.c", "X.C"},
        {"ABCDEFGHI", nullptr},         {"name.text", nullptr},
        {".profile", nullptr},          {"trailing.", nullptr},
        {"a.b.c", nullptr},             {"with space", nullptr},
        {"plus+.txt", nullptr},         {"\x81\xE9.TXT", "\x81\xE9.TXT"},
        {"", nullptr},                  {"semi;.x", nullptr},
    };
    // Starts longer than any expected name, so a conversion that left old characters behind the
    // new ones would fail.
    std::string upper = "left over from a longer name";
    for (const auto& c : cases) {
        const auto split = SplitShortName(c.hostName);
        if (c.shown == nullptr) {
            EXPECT_FALSE(split) << c.hostName;
        } else {
            // Must be an ASSERT: the next line dereferences split.
            ASSERT_TRUE(split) << c.hostName;
            EXPECT_EQ(ShortNameText(*split), c.shown);
            // The find shows a name that fits by upper-casing it, into room it reuses.
            UpperAsciiInto(c.hostName, upper);
            EXPECT_EQ(upper, c.shown);
        }
    }
}

TEST(ShortName, ValidFileNamesAllowLongNamesButNoForbiddenCharacters) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"NOTES.TXT", true},     {"a-rather-long-file-name.text", true},
        {".hidden", true},       {"\xE4pfel.txt", true},
        {"", false},             {"A*.TXT", false},
        {"A?.TXT", false},       {"a.b.c", false},
        {"TAB\tNAME", false},    {"BLANK NAME", false},
        {"PIPE|X", false},       {"Q\"X", false},
        {"LT<", false},          {"C:X", false},
        {"BRACKET[1]", false},   {"EQ=1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidFileName(c.name), c.valid) << c.name;
}

TEST(ShortName, EveryByteFromBlankUpIsANameCharacterButTheForbiddenMarks) {
    // The dot is listed because it separates name and extension and belongs to neither.
    const std::string forbidden = " \"*+,./:;<=>?[\\]|";
    // An int counter, since an unsigned char would wrap from 255 to 0 and never end the loop.
    for (int c = 0; c < 256; ++c) {
        const bool expected = c >= 0x20 && forbidden.find(static_cast<char>(c)) == std::string::npos;
        EXPECT_EQ(IsNameCharacter(static_cast<unsigned char>(c)), expected) << "byte " << c;
    }
    EXPECT_TRUE(IsNameCharacter(0x7F));
    EXPECT_TRUE(IsNameCharacter(0xFF));
    EXPECT_FALSE(IsNameCharacter(0x1F));
}

}  // namespace
}  // namespace dos
