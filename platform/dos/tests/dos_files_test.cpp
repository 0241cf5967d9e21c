/*
 * Runs the DOS file services against a host directory mapped as drive C, and compares both the DOS
 * error codes and what is on the host afterwards. A test usually prepares entries through dir,
 * calls the services by DOS names, and reads the result back through dir. Entries put there
 * through dir bypass the machine's directory cache, so tests that then ask for them in another
 * case move the cache clock on by a second first. The groups cover plain file work, putting a
 * finished file under its name, links that stay in or lead out of the drive, and blanks that pad a
 * name.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <tuple>

#include "dos_test_directory.h"
#include "platform/dos/dos_machine_state.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/dos_stamp_conversion.h"

namespace dos {
namespace {

using testing::TestMachine;

class Files : public ::testing::Test {
protected:
    TestMachine machine;
    const testing::TestDirectory& dir = machine.directory;

    // Reads once, up to 256 bytes from the handle's present position, and leaves the handle open.
    // The string is built from the count read, so the content needs no terminating zero.
    std::string Content(Handle handle) {
        char buffer[256] = {};
        std::uint16_t got = 0;
        EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, got), kSuccess);
        return std::string(buffer, got);
    }
};

TEST_F(Files, ResolvesEveryComponentWhateverItsCase) {
    dir.MakeDirectory("Sub/Deeper");
    dir.Write("Sub/Deeper/Notes.txt", "hello");
    Handle handle = 0;
    // All three components differ in case from the host's, so each level of the path needs a
    // lookup of its own.
    ASSERT_EQ(OpenFile("C:\\SUB\\deeper\\NOTES.TXT", kAccessRead | kShareDenyNone, handle), kSuccess);
    // DOS keeps 0 to 4 for the standard handles, so the first file opened gets 5 or above.
    EXPECT_GE(handle, 5);
    EXPECT_EQ(Content(handle), "hello");
    EXPECT_EQ(CloseFile(handle), kSuccess);
    std::uint16_t attributes = 0;
    // Forward slashes, a dot that stays in place, and a step down and up again before the real
    // one: the name still comes down to Sub/Deeper/Notes.txt.
    EXPECT_EQ(GetAttributes("c:/sub/./DEEPER/../Deeper/notes.TXT", attributes), kSuccess);
    EXPECT_EQ(attributes, kAttrArchive);
    // Without a backslash after the colon the name is still found in the drive's root.
    EXPECT_EQ(GetAttributes("C:sub", attributes), kSuccess);
    EXPECT_EQ(attributes, kAttrDirectory);
}

TEST_F(Files, PrefersTheExactCaseAmongVariants) {
    dir.Write("readme.txt", "lower");
    dir.Write("README.TXT", "upper");
    dir.Write("ReadMe.Txt", "mixed");
    // The first three names are on the host exactly as asked. The fourth is not, and README.TXT is
    // the smallest variant because capitals come before small letters in byte order.
    for (auto [name, content] : {std::pair{"C:\\readme.txt", "lower"},
                                 std::pair{"C:\\README.TXT", "upper"},
                                 std::pair{"C:\\ReadMe.Txt", "mixed"},
                                 std::pair{"C:\\README.txt", "upper"}}) {  // else the smallest
        Handle handle = 0;
        ASSERT_EQ(OpenFile(name, kAccessRead, handle), kSuccess) << name;
        EXPECT_EQ(Content(handle), content) << name;
        static_cast<void>(CloseFile(handle));
    }
}

TEST_F(Files, SeesEntriesMadeByOthersAfterTheListingWasRead) {
    dir.MakeDirectory("box");
    dir.SetModificationTime("box", 1000000000);
    std::uint16_t attributes = 0;
    // This miss has the listing of box read while Late.txt is not there yet, so the lookups below
    // start from a listing that lacks it.
    EXPECT_EQ(GetAttributes("C:\\BOX\\LATE.TXT", attributes), kFileNotFound);
    dir.Write("box/Late.txt", "x");
    // In another case the listing is consulted, and checked again once a second.
    machine.AdvanceCacheClock(std::chrono::milliseconds(1000));
    EXPECT_EQ(GetAttributes("C:\\BOX\\LATE.TXT", attributes), kSuccess);
    // And at once, before the directory's stamp could move on: the exact name is checked.
    dir.Write("box/Later.txt", "x");
    EXPECT_EQ(GetAttributes("C:\\box\\Later.txt", attributes), kSuccess);
    ::unlink(dir.HostPath("box/Late.txt").c_str());
    // The listing was checked a moment ago and still holds Late.txt, and the clock has not moved:
    // the host itself is asked before a listed name is reported as there.
    EXPECT_EQ(GetAttributes("C:\\BOX\\LATE.TXT", attributes), kFileNotFound);
}

// A missing last component under a directory that exists is a missing file. Anything wrong before
// it makes the path missing: a directory that is not there, a file standing where a directory is
// needed, a step above the root, or an unmapped drive.
TEST_F(Files, TellsMissingFilesFromMissingPaths) {
    dir.MakeDirectory("sub");
    dir.Write("plain.txt", "");
    std::uint16_t attributes = 0;
    Handle handle = 0;
    EXPECT_EQ(GetAttributes("C:\\SUB\\NONE.TXT", attributes), kFileNotFound);
    EXPECT_EQ(GetAttributes("C:\\NODIR\\NONE.TXT", attributes), kPathNotFound);
    EXPECT_EQ(GetAttributes("C:\\PLAIN.TXT\\X", attributes), kPathNotFound);
    EXPECT_EQ(GetAttributes("C:\\..\\X", attributes), kPathNotFound);  // nothing above the drive
    EXPECT_EQ(GetAttributes("Q:\\PLAIN.TXT", attributes), kPathNotFound);  // unmapped drive
    EXPECT_EQ(OpenFile("C:\\SUB\\NONE.TXT", kAccessRead, handle), kFileNotFound);
    EXPECT_EQ(OpenFile("C:\\NODIR\\NONE.TXT", kAccessRead, handle), kPathNotFound);
    EXPECT_EQ(CreateFile("C:\\NODIR\\NEW.TXT", 0, handle), kPathNotFound);
    EXPECT_EQ(DeleteFile("C:\\SUB\\NONE.TXT"), kFileNotFound);
    EXPECT_EQ(attributes, 0) << "failures leave the outputs alone";
    EXPECT_EQ(handle, 0);
}

TEST_F(Files, RefusesNamesDosCannotHoldAndNeverCreatesThem) {
    Handle handle = 0;
    std::uint16_t attributes = 0;
    // Wildcards, a second dot, a control character, characters DOS forbids and names without a
    // last component. The same bad name is a missing path to create, which would have to make it,
    // and a missing file to the services that look for it.
    for (const char* bad : {"C:\\*.TXT", "C:\\A?.TXT", "C:\\a.b.c", "C:\\TAB\tX", "C:\\A|B",
                            "C:\\A<B", "C:\\", "C:", "C:\\PLUS+.X", "C:\\Q\"X"}) {
        EXPECT_EQ(CreateFile(bad, 0, handle), kPathNotFound) << bad;
        EXPECT_EQ(OpenFile(bad, kAccessRead, handle), kFileNotFound) << bad;
        EXPECT_EQ(GetAttributes(bad, attributes), kFileNotFound) << bad;
        EXPECT_EQ(DeleteFile(bad), kFileNotFound) << bad;
    }
    // The last component is a good one here; a bad or empty one in the middle is enough to refuse
    // the whole name.
    EXPECT_EQ(CreateFile("C:\\S*B\\X.TXT", 0, handle), kPathNotFound);
    EXPECT_EQ(CreateFile("C:\\A\\\\X.TXT", 0, handle), kPathNotFound);  // empty component
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "nothing was made";
}

TEST_F(Files, UsesNamesLongerThanEightDotThreeAsGiven) {
    Handle handle = 0;
    ASSERT_EQ(CreateFile("C:\\a-long-file-name.text", 0, handle), kSuccess);
    EXPECT_EQ(CloseFile(handle), kSuccess);
    EXPECT_TRUE(dir.Exists("a-long-file-name.text"));
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes("C:\\A-LONG-FILE-NAME.TEXT", attributes), kSuccess);
    EXPECT_EQ(DeleteFile("C:\\a-long-file-name.TEXT"), kSuccess);
    EXPECT_FALSE(dir.Exists("a-long-file-name.text"));
    // What the name would have become if it had been cut to eight and three characters.
    EXPECT_FALSE(dir.Exists("a-long-f.tex"));
}

// DOS function 3Ch empties a file that exists already. Here create opens it with its content kept,
// and makes a new file in the case the caller wrote.
TEST_F(Files, CreateMakesTheNameAsGivenAndNeverTruncates) {
    Handle handle = 0;
    ASSERT_EQ(CreateFile("C:\\New.Txt", 0, handle), kSuccess);
    std::uint16_t written = 0;
    EXPECT_EQ(WriteFile(handle, "abc", 3, written), kSuccess);
    EXPECT_EQ(written, 3);
    static_cast<void>(CloseFile(handle));
    EXPECT_EQ(dir.Read("New.Txt"), "abc");

    dir.Write("keep.dat", "precious content");
    ASSERT_EQ(CreateFile("C:\\KEEP.DAT", 0, handle), kSuccess);
    EXPECT_EQ(Content(handle), "precious content");
    EXPECT_EQ(WriteFile(handle, "", 0, written), kSuccess) << "a write of nothing cuts nothing";
    static_cast<void>(CloseFile(handle));
    EXPECT_EQ(dir.Read("keep.dat"), "precious content");
}

TEST_F(Files, CreateWithTheReadOnlyBitMakesAReadOnlyFile) {
    Handle handle = 0;
    ASSERT_EQ(CreateFile("C:\\RO.TXT", kAttrReadOnly, handle), kSuccess);
    std::uint16_t written = 0;
    // The bit counts for later opens. The handle that made the file keeps its write access,
    // otherwise a read-only file could never be filled.
    EXPECT_EQ(WriteFile(handle, "x", 1, written), kSuccess) << "the creating handle may write";
    static_cast<void>(CloseFile(handle));
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes("C:\\RO.TXT", attributes), kSuccess);
    EXPECT_EQ(attributes, kAttrArchive | kAttrReadOnly);
    EXPECT_EQ(CreateFile("C:\\DIR.X", kAttrDirectory, handle), kAccessDenied);
}

// The host does not hold root to a file's permission bits, so its own open would succeed. The
// services therefore have to judge the bits themselves for these results to be the same for every
// user.
TEST_F(Files, EnforcesReadOnlyEvenForRoot) {
    dir.Write("locked.txt", "keep me");
    dir.MakeReadOnly("locked.txt");
    Handle handle = 0;
    EXPECT_EQ(OpenFile("C:\\LOCKED.TXT", kAccessReadWrite | kShareDenyNone, handle), kAccessDenied);
    EXPECT_EQ(OpenFile("C:\\LOCKED.TXT", kAccessWrite, handle), kAccessDenied);
    // Create on a name that exists opens that file for writing, so the read-only bit refuses it as
    // it refuses the opens above.
    EXPECT_EQ(CreateFile("C:\\LOCKED.TXT", 0, handle), kAccessDenied);
    EXPECT_EQ(DeleteFile("C:\\LOCKED.TXT"), kAccessDenied);
    ASSERT_EQ(OpenFile("C:\\LOCKED.TXT", kAccessRead | kShareDenyNone, handle), kSuccess);
    std::uint16_t written = 0;
    EXPECT_EQ(WriteFile(handle, "x", 1, written), kAccessDenied);
    // The words are a valid stamp, 12:00:00 on 1 May 2024, so the refusal comes from the handle,
    // which was opened for reading.
    EXPECT_EQ(SetFileDateTime(handle, 0x6000, 0x58A1), kAccessDenied);
    static_cast<void>(CloseFile(handle));
    EXPECT_EQ(dir.Read("locked.txt"), "keep me");
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes("C:\\LOCKED.TXT", attributes), kSuccess);
    EXPECT_EQ(attributes, kAttrArchive | kAttrReadOnly);
}

TEST_F(Files, NeverOpensOrDeletesDirectoriesAndSystemEntries) {
    dir.MakeDirectory("folder");
    ASSERT_EQ(mkfifo(dir.HostPath("pipe").c_str(), 0666), 0);
    Handle handle = 0;
    // A plain open of a fifo for reading waits until someone opens it for writing, so a missing
    // check of the type could hang here as well as fail. The third name climbs back to the drive's
    // root, which is a directory too.
    for (const char* name : {"C:\\FOLDER", "C:\\PIPE", "C:\\FOLDER\\.."}) {
        EXPECT_EQ(OpenFile(name, kAccessRead, handle), kAccessDenied) << name;
        EXPECT_EQ(OpenFile(name, kAccessReadWrite, handle), kAccessDenied) << name;
        EXPECT_EQ(CreateFile(name, 0, handle), kAccessDenied) << name;
        EXPECT_EQ(DeleteFile(name), kAccessDenied) << name;
    }
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes("C:\\PIPE", attributes), kSuccess);
    // A fifo is neither a file nor a directory to DOS, so it shows as a system entry, without the
    // archive bit of a regular file.
    EXPECT_EQ(attributes, kAttrSystem);
    EXPECT_TRUE(dir.Exists("pipe"));
    EXPECT_TRUE(dir.Exists("folder"));
}

// The host has no hidden bit; a leading dot in the name stands for it.
TEST_F(Files, ReportsHiddenForDotNames) {
    dir.Write(".secret", "");
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes("C:\\.SECRET", attributes), kSuccess);
    EXPECT_EQ(attributes, kAttrHidden | kAttrArchive);
}

TEST_F(Files, DeletesWritableFilesButNotOpenOnes) {
    dir.Write("gone.txt", "x");
    Handle handle = 0;
    ASSERT_EQ(OpenFile("C:\\GONE.TXT", kAccessRead | kShareDenyNone, handle), kSuccess);
    // Denying nothing to others does not help: a file that is open through a DOS handle cannot be
    // deleted until that handle is closed.
    EXPECT_EQ(DeleteFile("C:\\GONE.TXT"), kAccessDenied);
    static_cast<void>(CloseFile(handle));
    EXPECT_EQ(DeleteFile("C:\\gone.TXT"), kSuccess);
    EXPECT_FALSE(dir.Exists("gone.txt"));
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes("C:\\GONE.TXT", attributes), kFileNotFound);
    EXPECT_EQ(DeleteFile("C:\\GONE.TXT"), kFileNotFound);
}

TEST_F(Files, ChecksSharingModesBetweenHandles) {
    dir.Write("shared.txt", "x");
    Handle first = 0, second = 0;
    ASSERT_EQ(OpenFile("C:\\SHARED.TXT", kAccessReadWrite | kShareDenyNone, first), kSuccess);
    EXPECT_EQ(OpenFile("C:\\SHARED.TXT", kAccessReadWrite | kShareDenyNone, second), kSuccess);
    static_cast<void>(CloseFile(second));
    // The second open asks only to read, but it would deny writing to others while the first
    // handle already has write access. The conflict counts in both directions.
    EXPECT_EQ(OpenFile("C:\\SHARED.TXT", kAccessRead | kShareDenyWrite, second), kSharingViolation);
    static_cast<void>(CloseFile(first));
    ASSERT_EQ(OpenFile("C:\\SHARED.TXT", kAccessRead | kShareDenyAll, first), kSuccess);
    EXPECT_EQ(OpenFile("C:\\SHARED.TXT", kAccessRead | kShareDenyNone, second), kSharingViolation);
    // The first handle denies everything at this point, yet the answer is the bad access code and
    // not a sharing violation: the code is judged first.
    EXPECT_EQ(OpenFile("C:\\SHARED.TXT", 0x03, second), kInvalidAccessCode);
    static_cast<void>(CloseFile(first));
}

TEST_F(Files, RunsOutOfHandlesWithErrorFourAndRefusesBadHandles) {
    dir.Write("many.txt", "x");
    std::vector<Handle> handles;
    Handle handle = 0;
    ErrorCode error = kSuccess;
    while ((error = OpenFile("C:\\MANY.TXT", kAccessRead | kShareDenyNone, handle).Code()) ==
           kSuccess) {
        handles.push_back(handle);
        // Ends the loop if the limit never comes.
        ASSERT_LT(handles.size(), 1000u);
    }
    EXPECT_EQ(error, kTooManyOpenFiles);
    // With the five standard handles before them, 250 files fill the numbers 5 to 254.
    EXPECT_EQ(handles.size(), 250u);
    EXPECT_EQ(handles.front(), 5);
    for (Handle h : handles) EXPECT_EQ(CloseFile(h), kSuccess);
    // A number whose file is closed is refused like one that was never given out.
    EXPECT_EQ(CloseFile(handles.front()), kInvalidHandle);
    std::uint16_t time = 0, date = 0, count = 0;
    char buffer[4];
    // Two numbers below the first file handle, two around the end of the table and one far beyond
    // it. The date word 0x21 used below is 1 January 1980, a valid date, so it is the handle that
    // is refused.
    for (Handle bad : {Handle{3}, Handle{4}, Handle{254}, Handle{255}, Handle{9999}}) {
        EXPECT_EQ(CloseFile(bad), kInvalidHandle);
        EXPECT_EQ(ReadFile(bad, buffer, 4, count), kInvalidHandle);
        EXPECT_EQ(GetFileDateTime(bad, time, date), kInvalidHandle);
        EXPECT_EQ(SetFileDateTime(bad, 0, 0x21), kInvalidHandle);
    }
}

TEST_F(Files, SetsAndReadsStampsThroughTheHandle) {
    dir.Write("stamp.txt", "content");
    Handle handle = 0;
    ASSERT_EQ(OpenFile("C:\\STAMP.TXT", kAccessReadWrite | kShareDenyNone, handle), kSuccess);
    // Hours are in bits 11 to 15, minutes in bits 5 to 10 and seconds, halved, in bits 0 to 4: 15
    // stands for 30 seconds, and an odd second cannot be expressed.
    const std::uint16_t time = (13 << 11) | (45 << 5) | 15;  // 13:45:30
    // Years since 1980 are in bits 9 to 15, the month in bits 5 to 8 and the day in bits 0 to 4.
    // The date is a leap day, which a check with fixed month lengths would refuse.
    const std::uint16_t date = ((2024 - 1980) << 9) | (2 << 5) | 29;
    ASSERT_EQ(SetFileDateTime(handle, time, date), kSuccess);
    std::uint16_t readTime = 0, readDate = 0;
    ASSERT_EQ(GetFileDateTime(handle, readTime, readDate), kSuccess);
    EXPECT_EQ(readTime, time);
    EXPECT_EQ(readDate, date);
    EXPECT_EQ(dir.ModificationTime("stamp.txt"), 1709214330);  // UTC

    // 30 February and, in the next call, hour 24 both fit their bit fields, so they are refused by
    // the calendar and the clock, not by the width of a field.
    EXPECT_EQ(SetFileDateTime(handle, time, (44 << 9) | (2 << 5) | 30), kInvalidData);
    EXPECT_EQ(SetFileDateTime(handle, (24 << 11), date), kInvalidData);
    EXPECT_EQ(dir.ModificationTime("stamp.txt"), 1709214330) << "a refused stamp changes nothing";
    static_cast<void>(CloseFile(handle));
    EXPECT_EQ(dir.Read("stamp.txt"), "content");
}

TEST_F(Files, ReadsOutOfRangeHostStampsAsInvalid) {
    dir.Write("old.txt", "");
    dir.SetModificationTime("old.txt", 157766400);  // 1975
    Handle handle = 0;
    ASSERT_EQ(OpenFile("C:\\OLD.TXT", kAccessRead, handle), kSuccess);
    // Set to 1 beforehand, so the zeros below are seen to be written. DOS dates begin in 1980: an
    // older host time makes the call succeed with zero words, and month 0 and day 0 are no date.
    std::uint16_t time = 1, date = 1;
    ASSERT_EQ(GetFileDateTime(handle, time, date), kSuccess);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(date, 0);
    static_cast<void>(CloseFile(handle));
}

TEST_F(Files, NamesWithoutADriveAreOnTheHostFileSystem) {
    dir.MakeDirectory("Work");
    dir.Write("Work/Here.txt", "rel");
    // The leading slash of the host path is replaced by a backslash and the rest is kept, so the
    // name mixes both separators: /a/b becomes \a/b\WORK\HERE.TXT.
    const std::string absolute = "\\" + dir.Path().substr(1) + "\\WORK\\HERE.TXT";
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes(absolute, attributes), kSuccess) << absolute;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.HostPath("Work").c_str()), 0);
    Handle handle = 0;
    // The two results are kept and compared only after the change back, so that a failed check
    // cannot end the test with the process still in Work.
    const ErrorCode opened = OpenFile("here.TXT", kAccessRead, handle).Code();
    // Without a drive there is no root to stop at, so the step up from the current directory is
    // allowed, where C:\..\X is refused.
    const ErrorCode created = CreateFile("..\\Made.txt", 0, handle).Code();
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(opened, kSuccess);
    EXPECT_EQ(created, kSuccess);
    EXPECT_TRUE(dir.Exists("Made.txt"));
}

TEST_F(Files, ServesReadsAndWritesOnTheStandardHandles) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Standard output is pointed at the pipe just for the one write and restored before any check,
    // since a failure message printed in between would end up in the pipe.
    const int savedOut = dup(STDOUT_FILENO);
    dup2(pipeEnds[1], STDOUT_FILENO);
    std::uint16_t written = 0;
    const ErrorCode error = WriteFile(1, "hi", 2, written).Code();
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
    // The last open write end. If nothing had been written, the read below would now return 0 and
    // fail the check; with this end open it would wait forever.
    close(pipeEnds[1]);
    char buffer[8] = {};
    EXPECT_EQ(read(pipeEnds[0], buffer, sizeof buffer), 2);
    close(pipeEnds[0]);
    EXPECT_EQ(error, kSuccess);
    EXPECT_EQ(written, 2);
    EXPECT_STREQ(buffer, "hi");
}

TEST_F(Files, FollowsADirectoryReplacedAfterItsNameWasResolved) {
    // The directory that holds A.TXT (made, remade after `moved` went away), once in exactly
    // the host's case, once in another case at the top, and once in another case beneath a
    // directory in its exact case, where only that level is taken from the listing.
    for (auto [made, moved, remade, dosName] :
         {std::tuple{"Exact/Deep", "Exact", "Exact/Deep", "C:\\Exact\\Deep\\A.TXT"},
          std::tuple{"Other/Deep", "Other", "other/Deep", "C:\\OTHER\\DEEP\\A.TXT"},
          std::tuple{"Top/Last", "Top/Last", "Top/last", "C:\\Top\\LAST\\A.TXT"}}) {
        SCOPED_TRACE(dosName);
        dir.MakeDirectory(made);
        dir.Write(std::string(made) + "/A.TXT", "old");
        machine.AdvanceCacheClock(std::chrono::milliseconds(1000));  // made in another case
        Handle handle = 0;
        ASSERT_EQ(OpenFile(dosName, kAccessRead, handle), kSuccess);
        EXPECT_EQ(Content(handle), "old");
        static_cast<void>(CloseFile(handle));
        // The old directory lives on as moved with its A.TXT in it, so anything remembered about
        // it beyond its name would still lead to "old". Reading "new" below shows that the name
        // was followed again.
        ASSERT_EQ(::rename(dir.HostPath(moved).c_str(), dir.HostPath("moved").c_str()), 0);
        dir.MakeDirectory(remade);
        dir.Write(std::string(remade) + "/A.TXT", "new");
        ASSERT_EQ(OpenFile(dosName, kAccessRead, handle), kSuccess);
        EXPECT_EQ(Content(handle), "new");
        static_cast<void>(CloseFile(handle));
        std::filesystem::remove_all(dir.HostPath("moved"));
        // The part before the slash: Top/last gives Top. Removing the whole tree makes the
        // directory part of the name fail, hence the missing path and not a missing file.
        const std::string top(remade, std::string_view(remade).find('/'));
        std::filesystem::remove_all(dir.HostPath(top));
        EXPECT_EQ(OpenFile(dosName, kAccessRead, handle), kPathNotFound);
    }
}

TEST_F(Files, AnExactNameGoneSinceItWasListedResolvesToTheVariantLeft) {
    dir.Write("DATA.TXT", "upper");
    dir.Write("Data.txt", "mixed");
    std::uint16_t attributes = 0;
    ASSERT_EQ(GetAttributes("C:\\DATA.TXT", attributes), kSuccess);
    ::unlink(dir.HostPath("DATA.TXT").c_str());
    // The mark by which the remaining variant can be told from the deleted file in the attributes
    // below.
    dir.MakeReadOnly("Data.txt");

    EXPECT_EQ(GetAttributes("C:\\DATA.TXT", attributes), kSuccess);
    EXPECT_EQ(attributes, kAttrArchive | kAttrReadOnly);
    Handle handle = 0;
    ASSERT_EQ(OpenFile("C:\\DATA.TXT", kAccessRead, handle), kSuccess);
    EXPECT_EQ(Content(handle), "mixed");
    static_cast<void>(CloseFile(handle));
    FindRecord record{};
    SetDiskTransferArea(&record);
    ASSERT_EQ(FindFirst("C:\\DATA.TXT", 0), kSuccess);
    // Both variants show as DATA.TXT and both hold 5 bytes, so neither the name nor the size tells
    // which was found; the read-only bit does.
    EXPECT_STREQ(record.name, "DATA.TXT");
    // EXPECT_EQ takes its arguments by reference, which a field of a packed record cannot be bound
    // to.
    const std::uint32_t size = record.size;  // the record is packed
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(record.attribute, kAttrArchive | kAttrReadOnly);
}

// What get attributes just saw does not vouch for the open that follows: the entry is judged
// again by the open and the fstat after it.
TEST_F(Files, AnOpenRightAfterGetAttributesSeesTheEntryReplacedInBetween) {
    // The kind "nothing" matches none of the branches, so the name simply stays missing after the
    // unlink.
    const auto replaceWith = [&](const std::string& kind) {
        ::unlink(dir.HostPath("victim.txt").c_str());
        if (kind == "directory") dir.MakeDirectory("victim.txt");
        if (kind == "fifo") {
            ASSERT_EQ(mkfifo(dir.HostPath("victim.txt").c_str(), 0666), 0);
        }
        if (kind == "read-only file") {
            dir.Write("victim.txt", "locked");
            dir.MakeReadOnly("victim.txt");
        }
        if (kind == "file in another case") dir.Write("VICTIM.txt", "other");
    };
    for (auto [kind, expected] : {std::pair{"directory", kAccessDenied},
                                  std::pair{"fifo", kAccessDenied},
                                  std::pair{"read-only file", kAccessDenied},
                                  std::pair{"nothing", kFileNotFound},
                                  std::pair{"file in another case", kSuccess}}) {
        SCOPED_TRACE(kind);
        dir.Write("victim.txt", "first");
        machine.AdvanceCacheClock(std::chrono::milliseconds(1000));  // made in another case
        std::uint16_t attributes = 0;
        ASSERT_EQ(GetAttributes("C:\\VICTIM.TXT", attributes), kSuccess);
        replaceWith(kind);
        Handle handle = 0;
        // Opened for writing as well, because reading alone would be granted on the read-only
        // file.
        EXPECT_EQ(OpenFile("C:\\VICTIM.TXT", kAccessReadWrite | kShareDenyNone, handle),
                  expected);
        if (expected == kSuccess) {
            EXPECT_EQ(Content(handle), "other");
            static_cast<void>(CloseFile(handle));
        }
        // Both spellings go, whichever this round made. remove_all takes files and directories
        // alike and does not mind a missing name, so the next round starts clean.
        std::filesystem::remove_all(dir.HostPath("victim.txt"));
        std::filesystem::remove_all(dir.HostPath("VICTIM.txt"));
    }
    // Four of the five rounds end in a refusal, and a refused open must not leave its handle
    // taken.
    EXPECT_EQ(OpenHandleCount(), 0u);
}

// An open keeps the handle of the file it judged: reads, writes and the stamp through the DOS
// handle reach that file, whatever is put under its name afterwards (a read or write reopens the
// handle itself, never the name).
TEST_F(Files, AnOpenFileStaysTheFileJudgedWhateverIsPutUnderItsName) {
    dir.Write("KEPT.TXT", "judged");
    dir.Write("OTHER.TXT", "other");
    Handle reader = 0, writer = 0;
    ASSERT_EQ(OpenFile("C:\\KEPT.TXT", kAccessRead | kShareDenyNone, reader), kSuccess);
    ASSERT_EQ(OpenFile("C:\\KEPT.TXT", kAccessWrite | kShareDenyNone, writer), kSuccess);
    // The judged file moves away and, with the next rename, the other one takes over its name, so
    // from here on the name and the open handles lead to different files.
    ASSERT_EQ(::rename(dir.HostPath("KEPT.TXT").c_str(), dir.HostPath("MOVED.TXT").c_str()), 0);
    ASSERT_EQ(::rename(dir.HostPath("OTHER.TXT").c_str(), dir.HostPath("KEPT.TXT").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.HostPath("FIFO").c_str(), 0666), 0);

    std::uint16_t written = 0;
    // The writer stands at the start of the file, so one byte turns "judged" into "Judged". The
    // reader sees it because both handles reach the same file.
    EXPECT_EQ(WriteFile(writer, "J", 1, written), kSuccess);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(Content(reader), "Judged");
    EXPECT_EQ(SetFileDateTime(writer, 0x6000, 0x5D96), kSuccess);  // 12:00:00 on 22 Dec 2026
    // The same valid stamp is refused on the handle opened for reading, as a write would be.
    EXPECT_EQ(SetFileDateTime(reader, 0x6000, 0x5D96), kAccessDenied);
    static_cast<void>(CloseFile(reader));
    static_cast<void>(CloseFile(writer));
    EXPECT_EQ(dir.Read("MOVED.TXT"), "Judged");
    EXPECT_EQ(dir.Read("KEPT.TXT"), "other");
    struct stat moved{}, kept{};
    ASSERT_EQ(::stat(dir.HostPath("MOVED.TXT").c_str(), &moved), 0);
    ASSERT_EQ(::stat(dir.HostPath("KEPT.TXT").c_str(), &kept), 0);
    EXPECT_NE(moved.st_mtime, kept.st_mtime);
    EXPECT_EQ(HostTimeToDosWords(moved.st_mtime), (DosWords{0x6000, 0x5D96}));
}

}  // namespace
}  // namespace dos

namespace dos {
namespace {

// The ways in which a finished file gets its name: written under a temporary name, written without
// a name and then linked, or renamed. None of them may replace an entry.
class PutInPlace : public ::testing::Test {
protected:
    TestMachine machine;
    const testing::TestDirectory& dir = machine.directory;
};

TEST_F(PutInPlace, TemporaryFilesAreUniqueHiddenAndNeverFound) {
    dir.MakeDirectory("Box");
    char first[kTemporaryNameSize] = {}, second[kTemporaryNameSize] = {};
    Handle a = 0, b = 0;
    ASSERT_EQ(CreateTemporaryFile("C:\\BOX", 0, a, first, sizeof first), kSuccess);
    // The directory is taken with or without its closing backslash; in both cases the name
    // returned has one.
    ASSERT_EQ(CreateTemporaryFile("C:\\BOX\\", 0, b, second, sizeof second), kSuccess);
    EXPECT_STRNE(first, second);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // dot after it begins the file's own name and is what makes the file hidden.
    EXPECT_EQ(std::string(first).rfind("C:\\BOX\\.", 0), 0u) << first;
    std::uint16_t written = 0;
    EXPECT_EQ(WriteFile(a, "x", 1, written), kSuccess);
    static_cast<void>(CloseFile(a));
    static_cast<void>(CloseFile(b));
    std::uint16_t attributes = 0;
    ASSERT_EQ(GetAttributes(first, attributes), kSuccess);
    EXPECT_EQ(attributes, kAttrArchive | kAttrHidden);
    FindRecord record{};
    SetDiskTransferArea(&record);
    // The search asks for hidden entries and still gets none, so a program that scans the
    // directory does not pick up a file that is half written.
    EXPECT_EQ(FindFirst("C:\\BOX\\*.*", kAttrHidden), kNoMoreFiles);
    EXPECT_EQ(DeleteFile(first), kSuccess);
    EXPECT_EQ(DeleteFile(second), kSuccess);
    EXPECT_TRUE(std::filesystem::is_empty(dir.HostPath("Box")));
    Handle c = 0;
    char name[kTemporaryNameSize] = {};
    EXPECT_EQ(CreateTemporaryFile("C:\\NOWHERE\\", 0, c, name, sizeof name), kPathNotFound);
    EXPECT_EQ(CreateTemporaryFile("C:\\BOX\\", 0, c, name, 8), kInvalidData);
    EXPECT_EQ(name[0], '\0') << "a failure writes no name";
}

// 5Ah for the making of a name judges the name first, as create does: a name that create
// refuses gets no file at all; one that it takes gets the temporary file in the name's own
// directory, named after the directory part as written.
TEST_F(PutInPlace, TemporaryFileForANameIsMadeOnlyWhenTheNameCouldBe) {
    dir.MakeDirectory("Box");
    struct Case {
        const char* name;
        ErrorCode expected;
        const char* prefix;  // the directory part the temporary name begins with
        const char* hostDirectory;
    };
    // The last case names the drive's root by way of the parent. That directory exists, so it is
    // refused as an entry in the way and not as a bad name.
    const Case cases[] = {
        {"C:\\BOX\\NEW.TXT", kSuccess, "C:\\BOX\\", "Box"},
        {"C:NEW.TXT", kSuccess, "C:", ""},
        {"C:/box/new.txt", kSuccess, "C:/box/", "Box"},
        {"C:\\BOX\\AB:C.TXT", kPathNotFound, "", ""},
        {"C:\\BOX\\X+Y.TXT", kPathNotFound, "", ""},
        {"C:\\BOX\\*.TXT", kPathNotFound, "", ""},
        {"C:\\BOX\\", kPathNotFound, "", ""},
        {"C:\\NOWHERE\\NEW.TXT", kPathNotFound, "", ""},
        {"C:\\BOX\\..", kAccessDenied, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char name[kTemporaryNameSize] = {};
        Handle handle = 0;
        ASSERT_EQ(CreateTemporaryFileFor(c.name, 0, handle, name, sizeof name), c.expected);
        if (c.expected != kSuccess) {
            EXPECT_EQ(name[0], '\0');
            continue;
        }
        EXPECT_EQ(std::string(name).rfind(std::string(c.prefix) + ".", 0), 0u) << name;
        static_cast<void>(CloseFile(handle));
        // Puts the host name together from what follows the directory part: C:\BOX\.abc becomes
        // Box/.abc, and for a file in the root, where the host directory is "", no slash is put in
        // front.
        const std::string hostName =
            std::string(c.hostDirectory) + (*c.hostDirectory ? "/" : "") +
            (std::string(name).substr(std::strlen(c.prefix)));
        EXPECT_TRUE(dir.Exists(hostName)) << hostName;
        EXPECT_EQ(DeleteFile(name), kSuccess);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.HostPath("Box")));
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        static_cast<void>(entry);
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "only Box";
}
// A file made without a name has no entry at all until PlaceUnnamedFile links it, with what was
// written and stamped through the handle; a name that exists by then, in any case, is never
// replaced (80, the file as it was, nothing else left once the handle is closed); a name that
// could never be made gets no file.
TEST_F(PutInPlace, UnnamedFileAppearsOnlyWhenPlacedAndNeverReplaces) {
    dir.MakeDirectory("Box");
    Handle handle = 0;
    const ErrorCode made = CreateUnnamedFileFor("C:\\BOX\\NEW.TXT", 0, handle).Code();
    // Not every file system or kernel can do this. The service answers with this code so that the
    // caller takes the temporary name instead, and the test has nothing to check then.
    if (made == kInvalidFunction) GTEST_SKIP() << dir.Path() << " makes no file without a name";
    ASSERT_EQ(made, kSuccess);
    std::uint16_t written = 0;
    ASSERT_EQ(WriteFile(handle, "data", 4, written), kSuccess);
    const std::uint16_t time = (13 << 11) | (45 << 5) | 15;  // 2024-02-29 13:45:30
    const std::uint16_t date = ((2024 - 1980) << 9) | (2 << 5) | 29;
    // Stamped before the link, so the file has its final time from the moment its name appears.
    ASSERT_EQ(SetFileDateTime(handle, time, date), kSuccess);
    EXPECT_TRUE(std::filesystem::is_empty(dir.HostPath("Box"))) << "an entry before the link";
    ASSERT_EQ(PlaceUnnamedFile(handle), kSuccess);
    // Placing uses up the record of the pending file before the link is tried, so a second call
    // fails although the handle is still open.
    EXPECT_EQ(PlaceUnnamedFile(handle), kInvalidHandle) << "placed twice";
    ASSERT_EQ(CloseFile(handle), kSuccess);
    EXPECT_EQ(dir.Read("Box/NEW.TXT"), "data");
    EXPECT_EQ(dir.ModificationTime("Box/NEW.TXT"), 1709214330);  // UTC

    // For taken.txt the refusal rests on the host name found when the file was made. A link under
    // TAKEN.TXT itself would not collide on a file system that tells the cases apart.
    for (const char* existing : {"TAKEN.TXT", "taken.txt"}) {
        SCOPED_TRACE(existing);
        dir.Write(std::string("Box/") + existing, "old");
        // The entry was written behind the cache's back, and the listing may date from an earlier
        // step; after a second it is checked again.
        machine.AdvanceCacheClock(std::chrono::milliseconds(1000));
        // Making the file succeeds although the name is taken: whether the name is free is decided
        // by the link.
        ASSERT_EQ(CreateUnnamedFileFor("C:\\BOX\\TAKEN.TXT", 0, handle), kSuccess);
        ASSERT_EQ(WriteFile(handle, "new", 3, written), kSuccess);
        EXPECT_EQ(PlaceUnnamedFile(handle), kFileExists);
        ASSERT_EQ(CloseFile(handle), kSuccess);
        EXPECT_EQ(dir.Read(std::string("Box/") + existing), "old");
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(dir.HostPath("Box"))) {
            entries.push_back(entry.path().filename().string());
        }
        // A directory iterator gives entries in no fixed order. Sorted, NEW.TXT comes before
        // either spelling, and a third entry would show up as something left behind.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"NEW.TXT", existing}));
        ::unlink(dir.HostPath(std::string("Box/") + existing).c_str());
    }
    for (const char* never : {"C:\\BOX\\*.TXT", "C:\\BOX\\AB:C.TXT", "C:\\NOWHERE\\X.TXT"}) {
        SCOPED_TRACE(never);
        EXPECT_EQ(CreateUnnamedFileFor(never, 0, handle), kPathNotFound);
    }
    EXPECT_EQ(OpenHandleCount(), 0u);
}

TEST_F(PutInPlace, RenameNeverReplacesAFileInAnyCase) {
    dir.MakeDirectory("sub");
    // A target with exactly the new name, one in another case, and a directory: all three are in
    // the way.
    for (auto [existing, newName] : {std::pair{"TARGET.TXT", "C:\\TARGET.TXT"},
                                     std::pair{"target.txt", "C:\\TARGET.TXT"},
                                     std::pair{"sub", "C:\\SUB"}}) {
        SCOPED_TRACE(newName);
        dir.Write("source.txt", "source");
        if (std::string(existing) != "sub") dir.Write(existing, "target");
        machine.AdvanceCacheClock(std::chrono::milliseconds(1000));
        EXPECT_EQ(RenameFile("C:\\SOURCE.TXT", newName), kAccessDenied);
        EXPECT_EQ(dir.Read("source.txt"), "source");
        if (std::string(existing) != "sub") {
            EXPECT_EQ(dir.Read(existing), "target");
            ::unlink(dir.HostPath(existing).c_str());
        }
    }
    machine.AdvanceCacheClock(std::chrono::milliseconds(1000));
    // The refused renames left source.txt where it was, so the same file now serves for one that
    // succeeds, into another directory and with the case as written.
    ASSERT_EQ(RenameFile("C:\\SOURCE.TXT", "C:\\sub\\Moved.txt"), kSuccess);
    EXPECT_FALSE(dir.Exists("source.txt"));
    EXPECT_EQ(dir.Read("sub/Moved.txt"), "source");
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes("C:\\SUB\\MOVED.TXT", attributes), kSuccess);
    EXPECT_EQ(GetAttributes("C:\\SOURCE.TXT", attributes), kFileNotFound);
    EXPECT_EQ(RenameFile("C:\\SOURCE.TXT", "C:\\OTHER.TXT"), kFileNotFound);
    EXPECT_EQ(RenameFile("C:\\SUB\\MOVED.TXT", "C:\\NODIR\\X.TXT"), kPathNotFound);
    EXPECT_EQ(RenameFile("C:\\SUB", "C:\\SUB2"), kAccessDenied) << "only regular files";
}

}  // namespace
}  // namespace dos

namespace dos {
namespace {

// Drive C with links planted in it: some lead out of the drive to a secret file beside it,
// some stay inside.
class Links : public ::testing::Test {
protected:
    // The links are made on the host directly. Their targets cover an absolute path, relative
    // paths, a whole directory and files within the drive, so that both kinds of test below have
    // something to follow.
    void SetUp() override {
        outside.Write("SECRET.TXT", "secret");
        outside.SetModificationTime("SECRET.TXT", 1000000000);
        // The way from the drive's root to the outside directory, which holds because both test
        // directories lie in the same parent. A link in Sub starts one level deeper and needs one
        // more step up.
        const std::string away = "../" + std::filesystem::path(outside.Path()).filename().string();
        dir.Write("REAL.TXT", "real");
        dir.MakeDirectory("Sub");
        dir.MakeDirectory("UPLOAD");
        dir.MakeDirectory("area");
        Link(outside.HostPath("SECRET.TXT"), "UPLOAD/USERREAD.NOW");
        Link(away + "/SECRET.TXT", "REL.TXT");
        Link(outside.Path(), "LINK");
        Link("../" + away + "/SECRET.TXT", "Sub/HOP.TXT");
        Link("REAL.TXT", "INSIDE.TXT");
        Link("Sub", "SUBLINK");
        Link("../REAL.TXT", "Sub/UP.TXT");
        // Stays inside drive C but leaves area. The tests reach area by its host path, without a
        // drive, and there the directory that holds the name is the limit, so this link counts as
        // leading out.
        Link("../REAL.TXT", "area/UPLINK.TXT");
        Link("../../" + away + "/SECRET.TXT", "area/USERREAD.NOW");
        dir.Write("area/MINE.TXT", "mine");
        Link("MINE.TXT", "area/ALIAS.TXT");
        SetDiskTransferArea(&record);
    }
    // The target is stored as given and is not checked by symlink; a relative one is followed from
    // the directory that holds the link, not from the drive's root.
    void Link(const std::string& target, const std::string& name) {
        ASSERT_EQ(::symlink(target.c_str(), dir.HostPath(name).c_str()), 0) << name;
    }
    // A refusal comes back as a text of its own, so a comparison with the expected content shows
    // it without a separate check of the error.
    std::string Content(const std::string& name) {
        Handle handle = 0;
        if (OpenFile(name, kAccessRead | kShareDenyNone, handle) != kSuccess) return "(refused)";
        char buffer[64] = {};
        std::uint16_t got = 0;
        static_cast<void>(ReadFile(handle, buffer, sizeof buffer, got));
        static_cast<void>(CloseFile(handle));
        return std::string(buffer, got);
    }

    TestMachine machine;
    const testing::TestDirectory& dir = machine.directory;
    testing::TestDirectory outside;
    FindRecord record{};
};

TEST_F(Links, ALinkThatLeadsOutIsRefusedWithFiveAndNotFound) {
    const std::string area = dir.Path() + "/area/";
    for (const std::string& name : std::vector<std::string>{
             "C:\\UPLOAD\\USERREAD.NOW", "C:\\REL.TXT", "C:\\LINK\\SECRET.TXT", "C:\\SUB\\HOP.TXT",
             "C:\\SUBLINK\\HOP.TXT", area + "USERREAD.NOW", area + "UPLINK.TXT"}) {
        SCOPED_TRACE(name);
        std::uint16_t attributes = 0;
        Handle handle = 0;
        EXPECT_EQ(GetAttributes(name, attributes), kAccessDenied);
        EXPECT_EQ(OpenFile(name, kAccessRead, handle), kAccessDenied);
        EXPECT_EQ(OpenFile(name, kAccessReadWrite, handle), kAccessDenied);
        EXPECT_EQ(CreateFile(name, 0, handle), kAccessDenied);
        EXPECT_EQ(DeleteFile(name), kAccessDenied);
        EXPECT_EQ(RenameFile(name, "C:\\TAKEN.TXT"), kAccessDenied);
        // Asks just that nothing is found, because the error need not be the same for a link in
        // the last place and one in the directory part.
        EXPECT_NE(FindFirst(name, 0), kSuccess);
        EXPECT_EQ(OpenHandleCount(), 0u);
    }
    EXPECT_EQ(FindFirst("C:\\LINK\\*.*", 0), kPathNotFound);
    std::vector<std::string> found;
    for (ErrorCode e = FindFirst("C:\\*.*", 0).Code(); e == kSuccess; e = FindNext().Code()) {
        found.emplace_back(record.name);
    }
    // The root also holds REL.TXT and LINK, which lead out and are left out, and directories,
    // which a search with attribute 0 does not ask for.
    EXPECT_EQ(found, (std::vector<std::string>{"INSIDE.TXT", "REAL.TXT"}));
    EXPECT_EQ(outside.Read("SECRET.TXT"), "secret");
    EXPECT_EQ(outside.ModificationTime("SECRET.TXT"), 1000000000);
    // Neither the delete nor the rename touched the link itself.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.HostPath("REL.TXT")));
    EXPECT_FALSE(dir.Exists("TAKEN.TXT"));
}

TEST_F(Links, LinksThatStayInsideKeepWorking) {
    EXPECT_EQ(Content("C:\\INSIDE.TXT"), "real");
    EXPECT_EQ(Content("C:\\SUBLINK\\UP.TXT"), "real");
    EXPECT_EQ(Content("C:\\SUB\\UP.TXT"), "real");
    EXPECT_EQ(Content(dir.Path() + "/area/ALIAS.TXT"), "mine");
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes("C:\\SUBLINK", attributes), kSuccess);
    EXPECT_EQ(attributes, kAttrDirectory);
    Handle handle = 0;
    ASSERT_EQ(CreateFile("C:\\SUBLINK\\NEW.TXT", 0, handle), kSuccess);
    static_cast<void>(CloseFile(handle));
    // The new file is in the directory the link leads to.
    EXPECT_TRUE(dir.Exists("Sub/NEW.TXT"));
    // Sub also holds HOP.TXT, which matches the pattern but leads out of the drive, so the search
    // gives two names and not three.
    ASSERT_EQ(FindFirst("C:\\SUBLINK\\*.TXT", 0), kSuccess);
    EXPECT_STREQ(record.name, "NEW.TXT");
    ASSERT_EQ(FindNext(), kSuccess);
    EXPECT_STREQ(record.name, "UP.TXT");
    EXPECT_EQ(FindNext(), kNoMoreFiles);
    // The host's own links above a drive's root, or above a name without a drive, are the
    // host's business: a drive mapped through one, and a directory reached through one, work.
    ASSERT_EQ(::symlink(dir.Path().c_str(), (outside.Path() + "/via").c_str()), 0);
    MachineConfig config;
    config.drives['D'] = outside.Path() + "/via";
    ConfigureMachine(std::move(config));
    SetDiskTransferArea(&record);
    ASSERT_EQ(CreateFile("D:\\MADE.TXT", 0, handle), kSuccess);
    static_cast<void>(CloseFile(handle));
    EXPECT_TRUE(dir.Exists("MADE.TXT"));
    EXPECT_EQ(Content("D:\\REAL.TXT"), "real");
    // The link via lies above the directory that holds the name, so it does not count as leading
    // out, unlike a link in the last place.
    const std::string hostName = outside.Path() + "/via/area/NEW.TXT";
    ASSERT_EQ(CreateFile(hostName, 0, handle), kSuccess);
    static_cast<void>(CloseFile(handle));
    EXPECT_EQ(Content(hostName), "");
    EXPECT_EQ(Content(outside.Path() + "/via/area/ALIAS.TXT"), "mine");
    EXPECT_EQ(DeleteFile("D:\\MADE.TXT"), kSuccess);
}

}  // namespace
}  // namespace dos

namespace dos {
namespace {

struct PaddedName {
    const char* given;
    const char* created;  // the host name made; "" when the name is refused
};

// GoogleTest prints a parameter through this operator when a case fails. The quotes make blanks at
// the end of a name visible.
std::ostream& operator<<(std::ostream& out, const PaddedName& name) {
    return out << '"' << name.given << '"';
}

class FieldPadding : public ::testing::TestWithParam<PaddedName> {
protected:
    TestMachine machine;
    const testing::TestDirectory& dir = machine.directory;
};

// The name as given, blanks included, must work in every service once the file exists, and the
// host must have it without them.
TEST_P(FieldPadding, BlanksAtTheEndOfAFieldArePaddingOthersRefuseTheName) {
    const PaddedName& name = GetParam();
    dir.MakeDirectory("Sub");
    Handle handle = 0;
    const ErrorCode created = CreateFile(name.given, 0, handle).Code();
    if (std::string(name.created).empty()) {
        EXPECT_NE(created, kSuccess);
        EXPECT_TRUE(std::filesystem::is_empty(dir.HostPath("Sub")));
        // An empty iterator is the end of a directory, so the distance is the number of entries.
        // It catches a file made in the root under a name with the blanks still in it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
            << "nothing made beside Sub";
        return;
    }
    ASSERT_EQ(created, kSuccess);
    static_cast<void>(CloseFile(handle));
    EXPECT_TRUE(dir.Exists(name.created));
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes(name.given, attributes), kSuccess);
    FindRecord record{};
    SetDiskTransferArea(&record);
    EXPECT_EQ(FindFirst(name.given, 0), kSuccess);
    EXPECT_EQ(DeleteFile(name.given), kSuccess);
    EXPECT_FALSE(dir.Exists(name.created));
}

// Blanks at the end of the base, the extension or a directory are dropped: "P1   .TXT" makes
// P1.TXT. A blank in front, in the middle or at the start of the extension refuses the name, and
// so does a component of which nothing is left.
INSTANTIATE_TEST_SUITE_P(
    Names, FieldPadding,
    ::testing::Values(PaddedName{"C:\\P1 ", "P1"}, PaddedName{"C:\\P1   .TXT", "P1.TXT"},
                      PaddedName{"C:\\P1.TXT  ", "P1.TXT"}, PaddedName{"C:\\P1 .T  ", "P1.T"},
                      PaddedName{"C:\\SUB  \\P1.TXT ", "Sub/P1.TXT"},
                      PaddedName{"C:\\ P1", ""}, PaddedName{"C:\\P 1", ""},
                      PaddedName{"C:\\P1. TXT", ""}, PaddedName{"C:\\   ", ""},
                      PaddedName{"C:\\. ", ""}));

}  // namespace
}  // namespace dos
