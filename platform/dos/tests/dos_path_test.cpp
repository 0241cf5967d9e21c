/*
 * Splits a table of DOS paths with SplitDosPath and compares the optional drive letter, the rooted
 * flag, the directory names and the last name of each.
 */
#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dos {
namespace {

TEST(DosPath, SplitsAtBackslashesAndSlashesAlike) {
    struct Case {
        const char* text;
        char drive;  // 0: none
        bool rooted;
        std::vector<std::string> directories;
        const char* last;
    };
    // A trailing separator leaves the last name empty, so "/A/B/" has B among its directories, and
    // a doubled separator yields an empty directory name. "." and ".." are kept as they stand, not
    // resolved.
    const Case cases[] = {
        {"NAME.TXT", 0, false, {}, "NAME.TXT"},
        {"C:NAME.TXT", 'C', false, {}, "NAME.TXT"},
        {"c:\\A\\B\\NAME.TXT", 'C', true, {"A", "B"}, "NAME.TXT"},
        {"/A/B/", 0, true, {"A", "B"}, ""},
        {"A\\B/C\\D", 0, false, {"A", "B", "C"}, "D"},
        {"A\\\\B", 0, false, {"A", ""}, "B"},
        {"..\\.\\X", 0, false, {"..", "."}, "X"},
        {"\\", 0, true, {}, ""},
        {"", 0, false, {}, ""},
        {"D20K\\F0000001.TXT", 0, false, {"D20K"}, "F0000001.TXT"},
        {"P1  .TX \\P2 .TXT ", 0, false, {"P1.TX"}, "P2.TXT"},  // the fields' padding goes
        {"1:\\X", 0, false, {"1:"}, "X"},                        // not a drive letter
    };
    for (const auto& c : cases) {
        const DosPath path = SplitDosPath(c.text);
        SCOPED_TRACE(c.text);
        // A missing drive becomes the table's 0, which no drive letter can equal.
        EXPECT_EQ(path.drive.value_or(0), c.drive);
        EXPECT_EQ(path.rooted, c.rooted);
        EXPECT_EQ(path.directories, c.directories);
        EXPECT_EQ(path.last, c.last);
    }
}

}  // namespace
}  // namespace dos
