/*
 * Runs whole vok command lines inside the test process through RunVok, then compares the exit
 * code, the screen it leaves and the host files' names, contents and stamps. Files and clock are
 * set up before the run. A name that fails is only a result line and leaves the exit code at 0;
 * 255 stands for a wrong number of arguments, 100 for a listfile that yields no name and 99 for a
 * time that cannot be stamped. Files that must stay untouched often get a 2001 stamp first, so
 * that an unwanted touch shows.
 */
#include "vok/vok_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "vok_test_fixture.h"

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<ReportedLine>;

// The entries of the temporary directory, by host name.
std::vector<std::string> EntriesOf(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator gives no fixed order, so the names are sorted to let tests compare
    // the whole list exactly.
    std::sort(names.begin(), names.end());
    return names;
}

class VokRun : public VokFixture {};

struct CommandLineCase {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    const char* errorLine;  // the listfile error line on window row 7, or null for none
};

TEST_F(VokRun, EndsWithTheExitCodeOfItsCommandLine) {
    const std::string fortyCharacters(40, 'Q');
    const CommandLineCase cases[] = {
        {"no arguments", {}, 255, nullptr},
        {"one argument", {"NEW.TXT"}, 255, nullptr},
        {"three arguments", {"NEW.TXT", "5", "X"}, 255, nullptr},
        {"missing listfile", {"@missing.lst", "5"}, 100,
         " * problems reading file MISSING.LST !! *"},
        {"@ alone", {"@", "5"}, 100, " * problems reading file  !! *"},
        {"40-character listfile name shows 30", {"@" + fortyCharacters, "5"}, 100,
         " * problems reading file QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ !! *"},
        {"one name", {"NEW.TXT", "5"}, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Removed before each run so that the file's presence afterwards speaks for this case
        // alone: it must exist exactly when the exit code is 0.
        fs::remove(HostPath("NEW.TXT"));
        EXPECT_EQ(RunVok(c.args), c.exitCode) << c.what;
        EXPECT_EQ(HostExists("NEW.TXT"), c.exitCode == 0) << c.what;
        if (c.exitCode != 0) {
            // Codes 255 and 100 both bring up the help from row 5; with 100 the listfile error
            // line follows on row 14.
            EXPECT_EQ(Row(5), "Touches (and creates, if it does not exist) file(s), using the current date")
                << c.what;
        }
        if (c.errorLine != nullptr) {
            EXPECT_EQ(Row(14), c.errorLine) << c.what;
        }
    }
}

struct ListfileCase {
    const char* what;
    std::string content;
    int exitCode;
    Lines lines;
    std::vector<std::string> untouched;  // names that must not exist afterwards
};

// A line that cannot be taken ends the list without touching any part of its name. The exit code
// depends on what came before: with ONE.TXT already done it stays 0, but a stop in the first line,
// like an empty file, gives 100. An empty line does not stop the list; it is reported as a failed
// empty name.
TEST_F(VokRun, TakesNamesFromAListfile) {
    const std::string l200(200, 'L');
    // Contents with a NUL need an explicit length, since a plain literal would be cut there: 27,
    // 12 and 9 count every byte, NUL and line ends included. The 200-character line is split at
    // the 127 characters a name can hold, leaving 73 for the second name.
    const ListfileCase cases[] = {
        {"LF ends", "ONE.TXT\nTWO.TXT\n", 0, {{kOk, "ONE.TXT"}, {kOk, "TWO.TXT"}}, {}},
        {"CR LF ends", "ONE.TXT\r\nTWO.TXT\r\n", 0, {{kOk, "ONE.TXT"}, {kOk, "TWO.TXT"}}, {}},
        {"names upper-cased", "one.txt\n", 0, {{kOk, "ONE.TXT"}}, {"one.txt"}},
        {"missing last LF", "ONE.TXT\nTWO.TXT", 0, {{kOk, "ONE.TXT"}, {kOk, "TWO.TXT"}}, {}},
        {"Ctrl-Z ends the list", "ONE.TXT\n\x1ATWO.TXT\n", 0, {{kOk, "ONE.TXT"}}, {"TWO.TXT"}},
        {"tab in line 3 stops there", "ONE.TXT\nTWO.TXT\nTH\tREE.TXT\nFOUR.TXT\n", 0,
         {{kOk, "ONE.TXT"}, {kOk, "TWO.TXT"}}, {"TH\tREE.TXT", "FOUR.TXT"}},
        {"code-page letter stops the list", "ONE.TXT\nTW\x84.TXT\nTHREE.TXT\n", 0,
         {{kOk, "ONE.TXT"}}, {"TW\x84.TXT", "THREE.TXT"}},
        {"lone LF is an empty name", "ONE.TXT\n\nTWO.TXT\n", 0,
         {{kOk, "ONE.TXT"}, {kFailed, ""}, {kOk, "TWO.TXT"}}, {}},
        {"NUL before the line end stops the list", std::string("ONE.TXT\nTW\0O.TXT\nTHREE.TXT\n", 27),
         0, {{kOk, "ONE.TXT"}}, {"TW", "THREE.TXT"}},
        {"NUL at the end of the last line stops the list", std::string("ONE.TXT\nTWO\0", 12), 0,
         {{kOk, "ONE.TXT"}}, {"TWO"}},
        {"@ line is a plain name", "@AT.TXT\n", 0, {{kOk, "@AT.TXT"}}, {}},
        {"200 characters are two names", l200 + "\n", 0,
         {{kOk, std::string(127, 'L')}, {kOk, std::string(73, 'L')}}, {}},
        {"empty listfile", "", 100, {}, {}},
        {"tab in the first line", "ON\tE.TXT\nTWO.TXT\n", 100, {}, {"TWO.TXT"}},
        {"NUL in the first line", std::string("ON\0E.TXT\n", 9), 100, {}, {"ON"}},
    };
    for (const auto& c : cases) {
        // The cases reuse names such as ONE.TXT, so leftovers from the case before would spoil the
        // checks for files that must not exist.
        for (const auto& name : EntriesOf(directory)) {
            fs::remove_all(HostPath(name));
        }
        WriteHostFile("LIST.LST", c.content);
        EXPECT_EQ(RunVok({"@list.lst", "5"}), c.exitCode) << c.what;
        if (c.exitCode == 0) {
            EXPECT_EQ(ResultLines(), c.lines) << c.what;
            for (const auto& line : c.lines) {
                if (line.outcome == kOk) {
                    EXPECT_EQ(HostStamp(line.name), kNoonPlusFive) << c.what << ' ' << line.name;
                }
            }
        } else {
            EXPECT_EQ(Row(14), " * problems reading file LIST.LST !! *") << c.what;
            // With code 100 the listfile must be the only entry, so names standing after the bad
            // first line were not touched either.
            EXPECT_EQ(EntriesOf(directory), std::vector<std::string>{"LIST.LST"}) << c.what;
        }
        for (const auto& name : c.untouched) {
            EXPECT_FALSE(HostExists(name)) << c.what << ' ' << name;
        }
    }
}

TEST_F(VokRun, WalksEveryMatchOfAPatternUnderItsDirectoryPart) {
    MakeHostDirectory("DIR");
    MapDriveA("DRIVE_A");
    for (const char* name : {"DIR/C.BAK", "DIR/A.BAK", "DIR/B.BAK", "DIR/KEEP.TXT",
                             "DRIVE_A/ONE.TXT", "DRIVE_A/TWO.TXT", "ONE.TXT"}) {
        WriteHostFile(name, "x");
        SetHostStamp(name, {2001, 2, 3, 4, 5, 6});
    }
    struct Case {
        const char* pattern;
        Lines lines;
    };
    // A result keeps the directory or drive part as typed, upper-cased and with its own kind of
    // slash, followed by the matching name. C.BAK is written first but expected last, so the
    // matches come in name order.
    const Case cases[] = {
        {"dir\\*.bak", {{kOk, "DIR\\A.BAK"}, {kOk, "DIR\\B.BAK"}, {kOk, "DIR\\C.BAK"}}},
        {"DIR/?.BAK", {{kOk, "DIR/A.BAK"}, {kOk, "DIR/B.BAK"}, {kOk, "DIR/C.BAK"}}},
        {"A:*.TXT", {{kOk, "A:ONE.TXT"}, {kOk, "A:TWO.TXT"}}},
        {"A:\\T*.TXT", {{kOk, "A:\\TWO.TXT"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunVok({c.pattern, "5"}), 0) << c.pattern;
        EXPECT_EQ(ResultLines(), c.lines) << c.pattern;
    }
    for (const char* name : {"DIR/A.BAK", "DIR/B.BAK", "DIR/C.BAK", "DRIVE_A/ONE.TXT",
                             "DRIVE_A/TWO.TXT"}) {
        EXPECT_EQ(HostStamp(name), kNoonPlusFive) << name;
    }
    // Matches found through a slash or a drive are stamped where they are, never elsewhere.
    EXPECT_EQ(HostStamp("DIR/KEEP.TXT"), (LocalFields{2001, 2, 3, 4, 5, 6}));
    // This file shares its name with one on drive A, so it would be stamped if the drive part were
    // lost on the way.
    EXPECT_EQ(HostStamp("ONE.TXT"), (LocalFields{2001, 2, 3, 4, 5, 6}));
    // Touching creates missing names, so a match opened without its directory or drive part would
    // turn up here as a new file.
    EXPECT_FALSE(HostExists("A.BAK"));
    EXPECT_FALSE(HostExists("TWO.TXT"));
}

// The pattern itself is reported as the failed name, and it must not be created as a file,
// although a host may well allow an asterisk in a name.
TEST_F(VokRun, PatternMatchingNothingFailsAndCreatesNothing) {
    EXPECT_EQ(RunVok({"*.zzz", "5"}), 0);
    EXPECT_EQ(ResultLines(), (Lines{{kFailed, "*.ZZZ"}}));
    EXPECT_TRUE(EntriesOf(directory).empty());
}

// A leading dot hides a file from pattern matching only; the same file named in full is opened and
// stamped.
TEST_F(VokRun, PatternSkipsHiddenFilesThatTheirExactNameReaches) {
    WriteHostFile(".HIDDEN", "");
    WriteHostFile("SHOWN", "");
    EXPECT_EQ(RunVok({"*", "5"}), 0);
    EXPECT_EQ(ResultLines(), (Lines{{kOk, "SHOWN"}}));
    EXPECT_EQ(RunVok({".hidden", "5"}), 0);
    EXPECT_EQ(ResultLines(), (Lines{{kOk, ".HIDDEN"}}));
    EXPECT_EQ(HostStamp(".HIDDEN"), kNoonPlusFive);
}

TEST_F(VokRun, CreatesMissingNamesAndKeepsExistingContent) {
    WriteHostFile("DATA.BIN", std::string("content\0with a zero", 19));
    WriteHostFile("notes.txt", "lower-case host name");
    EXPECT_EQ(RunVok({"NEW.SEM", "5"}), 0);
    EXPECT_EQ(RunVok({"data.bin", "5"}), 0);
    EXPECT_EQ(RunVok({"notes.txt", "5"}), 0);
    // Three runs came before, but only the last one's line is expected: the result lines are those
    // of the latest RunVok.
    EXPECT_EQ(ResultLines(), (Lines{{kOk, "NOTES.TXT"}}));

    EXPECT_EQ(ReadHostFile("NEW.SEM"), "");
    EXPECT_EQ(HostStamp("NEW.SEM"), kNoonPlusFive);
    EXPECT_EQ(ReadHostFile("DATA.BIN"), std::string("content\0with a zero", 19));
    EXPECT_EQ(HostStamp("DATA.BIN"), kNoonPlusFive);
    // The existing file is found whatever its case; no second one is made.
    EXPECT_EQ(HostStamp("notes.txt"), kNoonPlusFive);
    // The sort goes by byte value, capitals before small letters, so notes.txt comes last. A
    // second file NOTES.TXT would show up here.
    EXPECT_EQ(EntriesOf(directory), (std::vector<std::string>{"DATA.BIN", "NEW.SEM", "notes.txt"}));
}

TEST_F(VokRun, FailsOnWhatItCannotOpenAndLeavesItsStamp) {
    const LocalFields old{2001, 2, 3, 4, 5, 6};
    WriteHostFile("LOCKED.TXT", "keep");
    SetHostStamp("LOCKED.TXT", old);
    MakeReadOnly("LOCKED.TXT");
    MakeHostDirectory("SUB");
    SetHostStamp("SUB", old);
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"locked.txt", "LOCKED.TXT"},  // read-only, also for root
        {"sub", "SUB"},                // a directory
        {"nodir\\new.txt", "NODIR\\NEW.TXT"},  // a missing directory creates nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunVok({c.name, "5"}), 0) << c.name;
        EXPECT_EQ(ResultLines(), (Lines{{kFailed, c.shown}})) << c.name;
    }
    EXPECT_EQ(HostStamp("LOCKED.TXT"), old);
    EXPECT_EQ(ReadHostFile("LOCKED.TXT"), "keep");
    EXPECT_EQ(HostStamp("SUB"), old);
    EXPECT_FALSE(HostExists("NODIR"));
}

TEST_F(VokRun, RefusesNamesLongerThanTheNameBufferWithoutCuttingThem) {
    // A 130-character argument: reported in full, and no file by its first 127 characters.
    const std::string tooLong(130, 'N');
    EXPECT_EQ(RunVok({tooLong, "5"}), 0);
    EXPECT_EQ(ResultLines(), (Lines{{kFailed, tooLong}}));
    EXPECT_TRUE(EntriesOf(directory).empty());

    // A directory part of 120 characters holds A.TXT (125) but not LONGNAME.TXT (132).
    const std::string longDirectory(119, 'D');
    // The separator counts towards the directory part: 119 letters and the backslash make 120.
    // With the limit at 127, A.TXT fits and is stamped, while LONGNAME.TXT fails on its own and
    // keeps its old stamp.
    MakeHostDirectory(longDirectory);
    WriteHostFile(longDirectory + "/A.TXT", "");
    WriteHostFile(longDirectory + "/LONGNAME.TXT", "");
    SetHostStamp(longDirectory + "/LONGNAME.TXT", {2001, 2, 3, 4, 5, 6});
    EXPECT_EQ(RunVok({longDirectory + "\\*.TXT", "5"}), 0);
    EXPECT_EQ(ResultLines(), (Lines{{kOk, longDirectory + "\\A.TXT"},
                                    {kFailed, longDirectory + "\\LONGNAME.TXT"}}));
    EXPECT_EQ(HostStamp(longDirectory + "/A.TXT"), kNoonPlusFive);
    EXPECT_EQ(HostStamp(longDirectory + "/LONGNAME.TXT"), (LocalFields{2001, 2, 3, 4, 5, 6}));
}

TEST_F(VokRun, RefusesANameArgumentWithAControlByteAndShowsItAsQuestionMarks) {
    const LocalFields old{2001, 2, 3, 4, 5, 6};
    WriteHostFile("KEEP.DAT", "keep");
    SetHostStamp("KEEP.DAT", old);
    // A result's name starts in column 20, so 19 backspaces sent raw to the screen would move the
    // cursor back to column 1 and let the name overwrite its own outcome.
    const std::string backspaces(19, '\b');
    struct Case {
        const char* what;
        std::string name;
        std::string shown;
    };
    // Each control byte is shown as one question mark and the rest is upper-cased, so the length
    // stays the same.
    const Case cases[] = {
        {"line feed before another name", "keep.dat\nother.dat", "KEEP.DAT?OTHER.DAT"},
        {"line feed at the end", "keep.dat\n", "KEEP.DAT?"},
        {"line feed creating", "x\ny", "X?Y"},
        {"backspaces faking an outcome", backspaces + bbs_test::kVokOk.text,
         std::string(19, '?') + kOk},
        {"carriage return", "\rkeep.dat", "?KEEP.DAT"},
        {"tab, bell and escape", "a\tb\ac\x1b.txt", "A?B?C?.TXT"},
        {"too long as well", std::string(130, 'n') + "\n", std::string(130, 'N') + "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunVok({c.name, "5"}), 0) << c.what;
        EXPECT_EQ(ResultLines(), (Lines{{kFailed, c.shown}})) << c.what;
        EXPECT_EQ(screen->BellCount(), 0) << c.what;
        // Nothing may be created, neither under the raw name, nor under the name as shown, nor
        // under the part before the control byte.
        EXPECT_EQ(EntriesOf(directory), std::vector<std::string>{"KEEP.DAT"}) << c.what;
    }
    EXPECT_EQ(HostStamp("KEEP.DAT"), old);
    EXPECT_EQ(ReadHostFile("KEEP.DAT"), "keep");

    // The listfile's name in the error line is shown the same way.
    EXPECT_EQ(RunVok({"@li\bst", "5"}), 100);
    EXPECT_EQ(Row(14), " * problems reading file LI?ST !! *");
}

TEST_F(VokRun, StampsTheDateThatBelongsToTheTimeWhenTheReadsStraddleMidnight) {
    // The time is read at 23:59:59.99 and the date a hundredth later, on the next day: the
    // stamp is the next day's midnight, never 23:59:58 on the next day (a day ahead).
    WriteHostFile("NODRIX.NOW", "");
    // DOS stamps count seconds in steps of two, so the time 23:59:59 joined to the date of the
    // 16th would come out as 23:59:58 on that day.
    TickClock({2024, 6, 15, 23, 59, 59, 99});
    EXPECT_EQ(RunVok({"NODRIX.NOW", "0"}), 0);
    EXPECT_EQ(HostStamp("NODRIX.NOW"), (LocalFields{2024, 6, 16, 0, 0, 0}));
}

TEST_F(VokRun, StampsEveryFileWithTheSameShiftedTime) {
    WriteHostFile("ONE.TXT", "");
    WriteHostFile("TWO.TXT", "");
    PinClock({2024, 1, 1, 0, 10, 0, 0});
    EXPECT_EQ(RunVok({"*.TXT", "-30"}), 0);
    // 00:10 less 30 minutes is 23:40 on the day before, which here also takes the month and the
    // year back.
    EXPECT_EQ(HostStamp("ONE.TXT"), (LocalFields{2023, 12, 31, 23, 40, 0}));
    EXPECT_EQ(HostStamp("TWO.TXT"), (LocalFields{2023, 12, 31, 23, 40, 0}));
    PinClock({2024, 6, 15, 12, 0, 59, 0});
    // Text that is not a number shifts by zero minutes, so only the two-second step shows:
    // 12:00:59 becomes 12:00:58.
    EXPECT_EQ(RunVok({"ONE.TXT", "minutes"}), 0);
    EXPECT_EQ(HostStamp("ONE.TXT"), (LocalFields{2024, 6, 15, 12, 0, 58}));
}

TEST_F(VokRun, EndsWithCode99WhenTheTimeCannotBeStamped) {
    struct Case {
        dos::LocalDateTime now;
        const char* minutes;
        const char* message;
    };
    // The year 2039 already fails before any shift. In the second case 00:10 less 30 minutes falls
    // on 1979-12-31, before 1980-01-01, the first date DOS can hold. In the third, 03:00 plus 60
    // minutes is 04:00, past 03:14:07 UTC on that day, where signed 32-bit seconds since 1970 run
    // out.
    const Case cases[] = {
        {{2039, 3, 1, 12, 0, 0, 0}, "0", " * the current date and time cannot be read as a stamp *"},
        {{1980, 1, 1, 0, 10, 0, 0}, "-30", " * the shifted time cannot be stamped *"},
        {{2038, 1, 19, 3, 0, 0, 0}, "+60", " * the shifted time cannot be stamped *"},
    };
    for (const auto& c : cases) {
        PinClock(c.now);
        EXPECT_EQ(RunVok({"NEW.TXT", c.minutes}), 99) << c.message;
        EXPECT_EQ(Row(5), c.message);
        // Column 2 is the first one after the message's leading space; attribute 12 is light red
        // on black.
        EXPECT_EQ(AttrAt(5, 2), 12);
        EXPECT_EQ(Row(6), "");
        // The time is settled before any name is touched, so a run that ends with 99 creates no
        // file.
        EXPECT_FALSE(HostExists("NEW.TXT"));
    }
}

}  // namespace
