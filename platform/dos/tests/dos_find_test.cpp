#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_test_directory.h"
#include "platform/dos/dos_services.h"

namespace dos {
namespace {

using testing::TestMachine;

class Find : public ::testing::Test {
protected:
    TestMachine machine;
    // Bound to a part of machine, so machine has to be declared first.
    const testing::TestDirectory& dir = machine.directory;
    FindRecord record{};

    void SetUp() override { SetDiskTransferArea(&record); }

    // Every name that the search reports, in its order; the first error ends it.
    std::vector<std::string> All(const std::string& pattern, std::uint16_t attributes = 0) {
        // Reads names out of record, so the transfer area must point there. Any error ends the
        // loop, so an empty list does not tell a missing directory from a pattern without matches;
        // tests that care about the code call FindFirst directly.
        std::vector<std::string> names;
        for (ErrorCode e = FindFirst(pattern, attributes).Code(); e == kSuccess;
             e = FindNext().Code()) {
            names.emplace_back(record.name);
        }
        return names;
    }
};

using Names = std::vector<std::string>;

// The record is packed: its fields are read by value, never bound to a reference.
template <typename T>
T Copy(T value) {
    // The gtest macros take their arguments by reference, which a misaligned packed field cannot
    // provide; the by-value parameter gives them an aligned temporary instead.
    return value;
}

TEST_F(Find, ReportsOnlyEightDotThreeNamesUpperCasedAndSorted) {
    for (const char* name : {"zeta.txt", "Alpha.TXT", "beta.txt", "much-too-long.txt", "a.text",
                             "two.dots.txt", "noext", ".TXT"}) {
        dir.Write(name, "");
    }
    EXPECT_EQ(All("C:\\*.*"), (Names{"ALPHA.TXT", "BETA.TXT", "NOEXT", "ZETA.TXT"}));
    EXPECT_EQ(All("C:\\*.TXT"), (Names{"ALPHA.TXT", "BETA.TXT", "ZETA.TXT"}));
    EXPECT_EQ(All("C:\\*"), (Names{"NOEXT"}));
    EXPECT_EQ(All("C:\\?ETA.*"), (Names{"BETA.TXT", "ZETA.TXT"}));
    EXPECT_EQ(All("c:/alpha.txt"), (Names{"ALPHA.TXT"}));
    EXPECT_EQ(All("C:\\much-too-long.txt"), Names{});
    // No name before the dot: not 8.3, though spelt so (and hidden, so asked for as such).
    EXPECT_EQ(All("C:\\.TXT", kAttrHidden), Names{});
}

TEST_F(Find, ReportsOneNameForVariantsThatDifferOnlyInCase) {
    // Needs a host file system that tells case apart. The contents differ in length, so size 2
    // proves that the exact upper-case spelling was chosen over readme.txt.
    dir.Write("readme.txt", "1");
    dir.Write("README.TXT", "22");
    EXPECT_EQ(All("C:\\*.*"), (Names{"README.TXT"}));
    ASSERT_EQ(FindFirst("C:\\*.*", 0), kSuccess);
    EXPECT_EQ(Copy(record.size), 2u) << "the entry that the name resolves to";
}

TEST_F(Find, AttributeZeroSkipsHiddenSystemAndDirectoryEntries) {
    dir.Write("plain.txt", "");
    dir.Write("locked.txt", "");
    dir.MakeReadOnly("locked.txt");
    dir.Write(".hidden", "");
    dir.MakeDirectory("subdir");
    // A FIFO stands in for a host entry that is neither file nor directory; it shows up only when
    // system entries are requested.
    ASSERT_EQ(mkfifo(dir.HostPath("fifo").c_str(), 0666), 0);
    EXPECT_EQ(All("C:\\*.*"), (Names{"LOCKED.TXT", "PLAIN.TXT"}));
    EXPECT_EQ(All("C:\\FIFO"), Names{});
    EXPECT_EQ(All("C:\\SUBDIR"), Names{});
    // The attribute bits widen the search rather than filter it: plain files stay in the list, and
    // read-only ones need no bit at all.
    EXPECT_EQ(All("C:\\*.*", kAttrDirectory), (Names{"LOCKED.TXT", "PLAIN.TXT", "SUBDIR"}));
    EXPECT_EQ(All("C:\\*.*", kAttrSystem), (Names{"FIFO", "LOCKED.TXT", "PLAIN.TXT"}));
    ASSERT_EQ(FindFirst("C:\\LOCKED.TXT", 0), kSuccess);
    EXPECT_EQ(record.attribute, kAttrArchive | kAttrReadOnly);
}

TEST_F(Find, FillsTheRecordWithSizeAndStampAndSetsStampsThatFindReadsBack) {
    dir.MakeDirectory("Semas");
    dir.Write("Semas/nodrix.now", "12345");
    Handle handle = 0;
    ASSERT_EQ(OpenFile("C:\\SEMAS\\NODRIX.NOW", kAccessReadWrite | kShareDenyNone, handle), kSuccess);
    // Hours, minutes and two-second units are packed as 5, 6 and 5 bits, so 29 means 58 seconds
    // and the stamp is 23:59:58.
    const std::uint16_t time = (23 << 11) | (59 << 5) | 29;
    // The year is a 7-bit offset from 1980, so 2107 (offset 127) is the last that fits.
    const std::uint16_t date = ((2107 - 1980) << 9) | (12 << 5) | 31;
    ASSERT_EQ(SetFileDateTime(handle, time, date), kSuccess);
    ASSERT_EQ(CloseFile(handle), kSuccess);

    // A nonzero fill makes sure each field checked below was really written, including the zeros
    // that pad the 10-character name to 13 bytes.
    std::memset(&record, 0xAA, sizeof record);
    ASSERT_EQ(FindFirst("C:\\semas\\NODRIX.NOW", 0), kSuccess);
    EXPECT_EQ(record.attribute, kAttrArchive);
    EXPECT_EQ(Copy(record.time), time);
    EXPECT_EQ(Copy(record.date), date);
    EXPECT_EQ(Copy(record.size), 5u);
    EXPECT_EQ(std::string(record.name, sizeof record.name),
              std::string("NODRIX.NOW\0\0\0", 13));
    EXPECT_EQ(FindNext(), kNoMoreFiles);
}

TEST_F(Find, ShowsOutOfRangeStampsAsZero) {
    dir.Write("future.txt", "");
    // Offset 130 from 1980 does not fit the seven year bits, and both fields must then read zero
    // instead of a wrapped date.
    dir.SetModificationTime("future.txt", 4417977600);  // 2110
    ASSERT_EQ(FindFirst("C:\\FUTURE.TXT", 0), kSuccess);
    EXPECT_EQ(Copy(record.time), 0);
    EXPECT_EQ(Copy(record.date), 0);
}

TEST_F(Find, FailsWithoutTouchingTheRecord) {
    dir.Write("one.txt", "");
    std::memset(&record, 0x5A, sizeof record);
    const FindRecord before = record;
    // No match gives kNoMoreFiles even for a plain name, a missing directory or drive gives
    // kPathNotFound, and a last part that is no valid name or is empty gives kFileNotFound.
    EXPECT_EQ(FindFirst("C:\\NONE.TXT", 0), kNoMoreFiles);
    EXPECT_EQ(FindFirst("C:\\*.BAK", 0), kNoMoreFiles);
    EXPECT_EQ(FindFirst("C:\\NODIR\\*.*", 0), kPathNotFound);
    EXPECT_EQ(FindFirst("X:\\*.*", 0), kPathNotFound);
    EXPECT_EQ(FindFirst("C:\\A.B.C", 0), kFileNotFound);
    EXPECT_EQ(FindFirst("C:\\", 0), kFileNotFound);
    EXPECT_EQ(FindNext(), kNoMoreFiles) << "junk in the reserved bytes";
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

TEST_F(Find, AnswersJunkInTheReservedBytesWithNoMoreFiles) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.Write(name, "");
    ASSERT_EQ(FindFirst("C:\\*.TXT", 0), kSuccess);
    // Flips one bit in a copy, one byte per round, so every reserved byte has to count in
    // recognising the search. The intact record keeps its place, which is why B.TXT still comes
    // next.
    for (std::size_t i = 0; i < sizeof record.reserved; ++i) {
        FindRecord damaged = record;
        damaged.reserved[i] ^= 0x01;
        SetDiskTransferArea(&damaged);
        EXPECT_EQ(FindNext(), kNoMoreFiles) << "byte " << i;
    }
    // The transfer area still points at the last damaged copy, whose lifetime has ended, so it
    // must be moved before the next find call.
    SetDiskTransferArea(&record);
    ASSERT_EQ(FindNext(), kSuccess) << "the search itself goes on";
    EXPECT_STREQ(record.name, "B.TXT");
}

TEST_F(Find, KeepsSearchesApartAndSkipsEntriesDeletedMeanwhile) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "x.dat", "y.dat"}) dir.Write(name, "");
    FindRecord other{};
    ASSERT_EQ(FindFirst("C:\\*.TXT", 0), kSuccess);
    SetDiskTransferArea(&other);
    ASSERT_EQ(FindFirst("C:\\*.DAT", 0), kSuccess);
    // Switching the area back resumes the first search, since the installed record decides which
    // one FindNext continues. The deleted b.txt was still ahead of it and must be passed over.
    SetDiskTransferArea(&record);
    ::unlink(dir.HostPath("b.txt").c_str());
    ASSERT_EQ(FindNext(), kSuccess);
    EXPECT_STREQ(record.name, "C.TXT");
    SetDiskTransferArea(&other);
    ASSERT_EQ(FindNext(), kSuccess);
    EXPECT_STREQ(other.name, "Y.DAT");
    EXPECT_EQ(FindNext(), kNoMoreFiles);
}

// Opens name as a program does after a find (get attributes, then open) and reads it: the
// content, or the first error as text.
std::string AttributesThenRead(const std::string& name) {
    std::uint16_t attributes = 0;
    if (const ErrorCode e = GetAttributes(name, attributes).Code(); e != kSuccess) {
        return "error " + std::to_string(e);
    }
    Handle handle = 0;
    if (const ErrorCode e = OpenFile(name, kAccessRead | kShareDenyNone, handle).Code();
        e != kSuccess) {
        return "error " + std::to_string(e);
    }
    char buffer[64] = {};
    std::uint16_t got = 0;
    const ErrorCode e = ReadFile(handle, buffer, sizeof buffer, got).Code();
    // Closed before the read result is examined, so a failed read leaves no handle open.
    static_cast<void>(CloseFile(handle));
    return e == kSuccess ? std::string(buffer, got) : "error " + std::to_string(e);
}

// The name a program builds from the pattern's directory part and the record is the entry the
// find just looked at only when it is that very name: the exact spelling still wins when the
// host name differs in case, and no other name, directory or spelling of the directory part is
// answered from the find's look.
TEST_F(Find, TheNameBuiltFromARecordFindsItsEntryByTheSameRuleAsAnyName) {
    dir.MakeDirectory("SUB");
    dir.MakeDirectory("OTHER");
    dir.Write("SUB/A.TXT", "a in sub");
    dir.Write("SUB/lower.txt", "lower case");
    dir.Write("TOP.TXT", "top");

    ASSERT_EQ(FindFirst("C:\\SUB\\*.*", 0), kSuccess);
    ASSERT_STREQ(record.name, "A.TXT");
    // Same last part in another directory, then the directory and name run together without a
    // separator; neither may be answered with the entry just found. Error 2 is the DOS code for
    // file not found.
    EXPECT_EQ(AttributesThenRead("C:\\OTHER\\A.TXT"), "error 2");
    EXPECT_EQ(AttributesThenRead("C:\\SUBA.TXT"), "error 2");
    EXPECT_EQ(AttributesThenRead("C:\\SUB\\A.TXT"), "a in sub");

    ASSERT_EQ(FindNext(), kSuccess);
    ASSERT_STREQ(record.name, "LOWER.TXT");
    dir.Write("SUB/LOWER.TXT", "exact case");  // made after the find looked at lower.txt
    EXPECT_EQ(AttributesThenRead("C:\\SUB\\LOWER.TXT"), "exact case");
    // The new file shares its DOS name with the entry already reported, so it adds no further
    // result.
    EXPECT_EQ(FindNext(), kNoMoreFiles);

    ASSERT_EQ(FindFirst("C:\\SUB\\*.*", 0), kSuccess);
    ASSERT_STREQ(record.name, "A.TXT");
    dir.Write("SUB/B.TXT", "b");  // another name than the one found: looked up on its own
    EXPECT_EQ(AttributesThenRead("C:\\SUB\\B.TXT"), "b");
    EXPECT_EQ(AttributesThenRead("C:\\SUB\\A.TXT"), "a in sub");

    // With no backslash the directory part is just the drive, which here leads to the root, so the
    // rebuilt name has no backslash either.
    ASSERT_EQ(FindFirst("C:*.*", 0), kSuccess);
    ASSERT_STREQ(record.name, "TOP.TXT");
    EXPECT_EQ(AttributesThenRead("C:TOP.TXT"), "top");
}

// Once Find First has listed a directory, the entries it reports are those of that directory
// (looked at, read, and so stamped there), though its name is given to another directory in
// between, by a link or a rename: with a drive and without, in the exact case and in another.
TEST_F(Find, TheEntriesOfAWalkAreThoseOfTheDirectoryListed) {
    for (const std::string& pattern : {std::string("C:\\SUB\\*.*"), dir.Path() + "/SUB/*.*"}) {
        SCOPED_TRACE(pattern);
        const std::string dosDirectory = pattern.substr(0, pattern.size() - 3);
        dir.MakeDirectory("SUB");
        dir.MakeDirectory("OTHER");
        for (const char* name : {"A.TXT", "lower.txt"}) {
            dir.Write(std::string("SUB/") + name, std::string("listed ") + name);
            dir.Write(std::string("OTHER/") + name, std::string("other ") + name);
        }
        ASSERT_EQ(FindFirst(pattern, 0), kSuccess);
        // SUB moves away, and its name leads to OTHER from now on.
        std::filesystem::rename(dir.HostPath("SUB"), dir.HostPath("MOVED"));
        std::filesystem::create_directory_symlink("OTHER", dir.HostPath("SUB"));
        EXPECT_STREQ(record.name, "A.TXT");
        EXPECT_EQ(AttributesThenRead(dosDirectory + "A.TXT"), "listed A.TXT");
        ASSERT_EQ(FindNext(), kSuccess);
        EXPECT_STREQ(record.name, "LOWER.TXT");
        EXPECT_EQ(Copy(record.size), std::strlen("listed lower.txt"));
        EXPECT_EQ(AttributesThenRead(dosDirectory + "LOWER.TXT"), "listed lower.txt");
        EXPECT_EQ(FindNext(), kNoMoreFiles);
        // A name looked up on its own goes by its path: to OTHER now.
        EXPECT_EQ(AttributesThenRead(dosDirectory + "A.TXT"), "other A.TXT");
        std::filesystem::remove(dir.HostPath("SUB"));
        std::filesystem::remove_all(dir.HostPath("MOVED"));
        std::filesystem::remove_all(dir.HostPath("OTHER"));
    }
}

TEST_F(Find, NeedsADiskTransferArea) {
    // A matching file exists, so the failure below can come only from the null transfer area.
    dir.Write("a.txt", "");
    SetDiskTransferArea(nullptr);
    EXPECT_EQ(GetDiskTransferArea(), nullptr);
    EXPECT_EQ(FindFirst("C:\\*.*", 0), kInvalidFunction);
    SetDiskTransferArea(&record);
    EXPECT_EQ(GetDiskTransferArea(), &record);
}

}  // namespace
}  // namespace dos
