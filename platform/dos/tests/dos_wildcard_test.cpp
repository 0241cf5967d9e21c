/*
 * Puts wildcard matching through a table of pattern and name pairs by way of ParsePattern,
 * SplitShortName and MatchesPattern, and gives a list of malformed patterns to ParsePattern alone.
 */
#include "platform/dos/dos_wildcard.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

TEST(Wildcard, MatchesByTheFieldRulesOfDos) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "README", true},
        {"*", "README", true},
        {"*", "README.TXT", false},  // '*' alone leaves the extension blank
        {"*.", "README", true},
        {"*.", "README.TXT", false},
        {"*.TXT", "notes.txt", true},
        {"*.TXT", "NOTES.TX", false},
        {"A?.TXT", "A.TXT", true},    // '?' matches the blank padding too
        {"A?.TXT", "AB.TXT", true},
        {"A?.TXT", "ABC.TXT", false},
        {"???", "AB", true},
        {"AB*XY.C", "ABCDE.C", true},  // after '*' the rest of the field is ignored
        {"*.T*", "FILE.TMP", true},
        {"*.T*", "FILE", false},
        {"NODRIX.NOW", "nodrix.now", true},
        {"NODRIX.NOW", "NODRIX.NEW", false},
        {"?????????", "ABCDEFGH", false},  // too long without '*': never cut to fit
    };
    for (const auto& c : cases) {
        const auto pattern = ParsePattern(c.pattern);
        const auto name = SplitShortName(c.name);
        // A name that does not split ends the whole test here, since the next line dereferences
        // it.
        ASSERT_TRUE(name) << c.name;
        // A refused pattern counts as no match, so a false row passes whether ParsePattern or
        // MatchesPattern turns it down.
        EXPECT_EQ(pattern && MatchesPattern(*pattern, *name), c.matches)
            << c.pattern << " vs " << c.name;
    }
}

TEST(Wildcard, RefusesPatternsThatCannotNameAnEntry) {
    // Among these are a second dot, a base of ten characters and an extension of four.
    for (const char* bad : {"", "A.B.C", "LONGERNAME.TXT", "A.TEXT", "A B", "A|B", "A+B.*"}) {
        EXPECT_FALSE(ParsePattern(bad)) << bad;
    }
}

}  // namespace
}  // namespace dos
