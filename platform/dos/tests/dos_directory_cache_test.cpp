/*
 * Checks the directory cache by what it answers and by how often it goes to the host for it. The
 * first tests go through the DOS services over real directories and compare the counters of
 * CacheStatistics before and after the lookups; later ones drive a DirectoryCache or a
 * DirectoryListing directly. Most changes are made on the host behind the cache's back, and then
 * the pinned clock is either left alone or moved by the check interval, which decides whether the
 * old listing may still answer. BusyDirectory alone runs on the real clock.
 */
#include "platform/dos/dos_directory_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "dos_test_directory.h"
#include "platform/dos/dos_machine_state.h"
#include "platform/dos/dos_services.h"
#include "tests/support/run_program.h"

namespace dos {
namespace {

constexpr int kEntries = 100000;

// The names are in mixed case (File00000.txt), so a lookup in upper case matches neither the exact
// spelling nor the upper-case one and has to be answered from the listing. A failing ASSERT leaves
// this function, not the test that called it.
void MakeFiles(const testing::TestDirectory& dir, int count) {
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "/File%05d.txt", i);
        const int fd = ::open((dir.Path() + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
}

// One directory of 100,000 files, made once for the suite; drive C is that directory, and the
// cache's clock stands still.
class LargeDirectory : public ::testing::Test {
protected:
    // The files are shared by the whole suite, so a test must leave the directory as it found it:
    // the one that creates names deletes each of them again.
    static void SetUpTestSuite() {
        big = std::make_unique<testing::TestDirectory>();
        MakeFiles(*big, kEntries);
    }
    static void TearDownTestSuite() { big.reset(); }

    // Each test starts from a machine configured anew. The first test relies on that: it expects
    // exactly one listing read after its first lookup.
    void SetUp() override {
        MachineConfig config;
        config.drives['C'] = big->Path();
        // Taken once and captured by value, so the clock gives the same instant at each call and
        // no check falls due, however slowly the test runs.
        const auto pinned = std::chrono::steady_clock::now();
        config.cacheClock = [pinned] { return pinned; };
        ConfigureMachine(std::move(config));
        // A directory last changed long ago: its listing can be trusted while its stamps hold.
        big->SetModificationTime("", 1000000000);
    }
    void TearDown() override { ConfigureMachine(MachineConfig{}); }

    // Static because SetUpTestSuite runs before there is a fixture object; each test gets a
    // fixture of its own and reaches the same directory through this pointer.
    static std::unique_ptr<testing::TestDirectory> big;
};

std::unique_ptr<testing::TestDirectory> LargeDirectory::big;

// The first lookup pays for the one listing read. The thousand rounds after it mix absent and
// present names, and neither the reads nor the checks of the directory may go up.
TEST_F(LargeDirectory, LooksUpNamesWithoutReadingTheDirectoryAgain) {
    std::uint16_t attributes = 0;
    ASSERT_EQ(GetAttributes("C:\\FILE00001.TXT", attributes), kSuccess);
    const auto warm = CacheStatistics();
    EXPECT_EQ(warm.listingReads, 1u);

    FindRecord record{};
    SetDiskTransferArea(&record);
    char name[32];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "C:\\ABSENT%02d.TXT", i % 100);
        ASSERT_EQ(FindFirst(name, 0), kNoMoreFiles);
        ASSERT_EQ(GetAttributes(name, attributes), kFileNotFound);
        // Neither the host's spelling (File00097.txt) nor all upper case, so the listing has to
        // give the name. The step of 97 spreads the lookups: rounds 0, 1 and 2 ask for 00000,
        // 00097 and 00194, and the last for 96903, so none repeats.
        std::snprintf(name, sizeof name, "c:\\file%05d.TXT", (i * 97) % kEntries);
        ASSERT_EQ(GetAttributes(name, attributes), kSuccess) << name;
    }
    const auto after = CacheStatistics();
    EXPECT_EQ(after.listingReads, warm.listingReads);
    EXPECT_EQ(after.directoryChecks, warm.directoryChecks)
        << "a listing checked less than a second ago needs no stat per name";
}

// The clock stands still, so a name made here can be found in another case without a new read only
// if create puts it into the cached listing and delete takes it out again.
TEST_F(LargeDirectory, CreatesAndDeletesWithoutReadingTheDirectoryAgain) {
    std::uint16_t attributes = 0;
    ASSERT_EQ(GetAttributes("C:\\FILE00001.TXT", attributes), kSuccess);
    const auto warm = CacheStatistics();
    char name[32];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "C:\\New%03d.txt", i);
        Handle handle = 0;
        ASSERT_EQ(CreateFile(name, 0, handle), kSuccess) << name;
        ASSERT_EQ(CloseFile(handle), kSuccess);
        ASSERT_EQ(GetAttributes(name, attributes), kSuccess);
        std::snprintf(name, sizeof name, "C:\\NEW%03d.TXT", i);  // another case: the listing
        ASSERT_EQ(GetAttributes(name, attributes), kSuccess);
        ASSERT_EQ(DeleteFile(name), kSuccess);
        ASSERT_EQ(GetAttributes(name, attributes), kFileNotFound);
    }
    EXPECT_EQ(CacheStatistics().listingReads, warm.listingReads);
}

TEST_F(LargeDirectory, KeepsAListingInAFewBytesPerEntry) {
    std::uint16_t attributes = 0;
    ASSERT_EQ(GetAttributes("C:\\FILE00001.TXT", attributes), kSuccess);
    // A name such as File00001.txt takes 13 bytes by itself, so the limit leaves about 27 for
    // everything else kept per entry. The division drops the fraction: 4,099,999 bytes would still
    // pass as 40.
    const std::size_t bytes = TheMachine().cache.ListingBytes();
    EXPECT_LE(bytes / kEntries, 40u) << bytes << " bytes for " << kEntries << " names";
}

// A directory of files whose names the lookups give in another case, with the machine's cache
// clock pinned: it moves only when the test says so.
class CacheRule : public ::testing::Test {
protected:
    void SetUp() override {
        dir.MakeDirectory("box");
        dir.Write("box/Old.txt", "");
        // Set last, because writing Old.txt moves the directory's stamp to the present.
        dir.SetModificationTime("box", 1000000000);
    }
    // Folds the outcome into one number, so a single comparison checks both the error and the
    // attributes: a plain file gives 0x20, a failure 0xFF00 with the error code in the low byte,
    // which no set of attribute bits can equal.
    std::uint16_t Attributes(const char* name) {
        std::uint16_t attributes = 0;
        const ErrorCode error = GetAttributes(name, attributes).Code();
        return error == kSuccess ? attributes : static_cast<std::uint16_t>(0xFF00 | error);
    }
    static constexpr std::uint16_t kMissing = 0xFF00 | kFileNotFound;

    // Declared before dir, which refers into it: members are initialized in the order of their
    // declaration.
    testing::TestMachine machine;
    const testing::TestDirectory& dir = machine.directory;
};

// The file is made as late.txt and asked for as LATE.TXT. Neither the exact nor the upper-case
// spelling exists on the host, so the answer depends on the listing alone.
TEST_F(CacheRule, ANameMadeInAnotherCaseIsFoundWithinASecond) {
    EXPECT_EQ(Attributes("C:\\BOX\\LATE.TXT"), kMissing);
    const auto read = CacheStatistics().listingReads;
    dir.Write("box/late.txt", "x");
    EXPECT_EQ(Attributes("C:\\BOX\\LATE.TXT"), kMissing) << "the listing holds for a second";
    EXPECT_EQ(CacheStatistics().listingReads, read);
    // One second to the millisecond is enough: the check is due when the interval has been
    // reached, not only once it has been passed.
    machine.AdvanceCacheClock(std::chrono::milliseconds(1000));
    EXPECT_EQ(Attributes("C:\\BOX\\LATE.TXT"), kAttrArchive);
    EXPECT_EQ(CacheStatistics().listingReads, read + 1);
}

// The spelling DOS writes, upper case, is asked of the host right after the exact one: a file
// that vok made on another machine is found at once under a name given in any case, even while
// a lagging mount shows an old listing and an unchanged directory.
TEST_F(CacheRule, ANameInUpperCaseIsFoundAtOnceWhateverTheCaseAskedFor) {
    EXPECT_EQ(Attributes("C:\\box\\late.txt"), kMissing);
    const auto read = CacheStatistics().listingReads;
    dir.Write("box/LATE.TXT", "x");
    // The write moved the directory's stamp on; the old value is put back so that its modification
    // time gives no hint of the new file.
    dir.SetModificationTime("box", 1000000000);
    for (const char* name : {"C:\\box\\late.txt", "C:\\box\\Late.Txt", "C:\\box\\LATE.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Attributes(name), kAttrArchive);
    }
    EXPECT_EQ(CacheStatistics().listingReads, read) << "no listing was needed";
}

TEST_F(CacheRule, ANameTheListingLacksThatTurnsOutToExistReadsItAgainAtOnce) {
    EXPECT_EQ(Attributes("C:\\BOX\\LATE.TXT"), kMissing);
    const auto read = CacheStatistics().listingReads;
    dir.Write("box/Late.txt", "x");
    dir.SetModificationTime("box", 1000000000);  // a stat shows no change (a lagging mount)
    EXPECT_EQ(Attributes("C:\\box\\Late.txt"), kAttrArchive) << "the exact spelling is asked first";
    // Without the lookup before it this name would still be missing, since the clock has not
    // moved. Finding Late.txt by its exact spelling showed that the listing was out of date, and
    // that is what brings on the one new read.
    EXPECT_EQ(Attributes("C:\\BOX\\LATE.TXT"), kAttrArchive);
    EXPECT_EQ(CacheStatistics().listingReads, read + 1);
}

TEST_F(CacheRule, ADeletedFileIsNotSeenThoughTheListingStillHoldsIt) {
    dir.Write("box/Gone.txt", "x");
    machine.AdvanceCacheClock(std::chrono::milliseconds(1000));
    EXPECT_EQ(Attributes("C:\\BOX\\GONE.TXT"), kAttrArchive);
    // Removed with unlink and not with DeleteFile, so the cache is not told, and the clock stays
    // where it is: the listing goes on holding Gone.txt while the host no longer has it.
    ASSERT_EQ(::unlink(dir.HostPath("box/Gone.txt").c_str()), 0);
    FindRecord record{};
    SetDiskTransferArea(&record);
    for (const char* name : {"C:\\BOX\\GONE.TXT", "C:\\box\\Gone.txt", "C:\\BOX\\gone.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Attributes(name), kMissing);
        EXPECT_EQ(FindFirst(name, 0), kNoMoreFiles);
        Handle handle = 0;
        EXPECT_EQ(OpenFile(name, kAccessRead, handle), kFileNotFound);
    }
    ASSERT_EQ(FindFirst("C:\\BOX\\*.*", 0), kSuccess);
    EXPECT_STREQ(record.name, "OLD.TXT");
    EXPECT_EQ(FindNext(), kNoMoreFiles);
}

// A pattern has no single spelling that the host could be asked for, so an entry missing from an
// old listing would go unnoticed. The search therefore reads the directory again even with the
// clock still and the stamp put back.
TEST_F(CacheRule, EachWildcardSearchReadsTheListingAfresh) {
    FindRecord record{};
    SetDiskTransferArea(&record);
    ASSERT_EQ(FindFirst("C:\\BOX\\*.TXT", 0), kSuccess);
    const auto read = CacheStatistics().listingReads;
    dir.Write("box/new.txt", "");
    dir.SetModificationTime("box", 1000000000);
    ASSERT_EQ(FindFirst("C:\\BOX\\*.TXT", 0), kSuccess);
    // The new file sorts before Old.txt, so the first record is enough to show that it was seen.
    EXPECT_STREQ(record.name, "NEW.TXT");
    EXPECT_EQ(CacheStatistics().listingReads, read + 1);
}

// Another process changes a file in the directory every millisecond, the whole time.
void KeepChanging(const std::string& path) {
    // Never returns, so it has to run in a process that something else ends. Making and removing
    // the entry both change the directory's stamps.
    for (;;) {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
        usleep(1000);
    }
}

// No cache clock is configured here, so real time passes and the limits at the end are worked out
// from the time the lookups took.
TEST(BusyDirectory, ReadsTheListingAboutOnceASecondNotPerLookup) {
    testing::TestDirectory dir;
    MakeFiles(dir, 2000);
    MachineConfig config;
    config.drives['C'] = dir.Path();
    ConfigureMachine(std::move(config));
    bbs_test::ChildProcess neighbour([path = dir.HostPath("busy.tmp")] { KeepChanging(path); });
    ASSERT_TRUE(neighbour.Running());

    const auto start = std::chrono::steady_clock::now();
    const auto before = CacheStatistics();
    char name[32];
    std::uint16_t attributes = 0;
    for (int i = 0; i < 2000; ++i) {
        // 7 and 2000 have no common factor, so the 2000 rounds ask for each file once in scattered
        // order: 0, 7, 14 and so on, with round 286 wrapping round to file 2.
        std::snprintf(name, sizeof name, "C:\\FILE%05d.TXT", (i * 7) % 2000);
        ASSERT_EQ(GetAttributes(name, attributes), kSuccess) << name;
        std::snprintf(name, sizeof name, "C:\\NONE%04d.TXT", i);
        ASSERT_EQ(GetAttributes(name, attributes), kFileNotFound) << name;
    }
    const auto after = CacheStatistics();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    ConfigureMachine(MachineConfig{});
    // The cast cuts the time to whole seconds, and the first read counts too, hence the allowance.
    // A run of 1.9 s counts as 1 and may read the listing 4 times, against 4000 lookups.
    EXPECT_LE(after.listingReads - before.listingReads, static_cast<std::uint64_t>(seconds) + 3)
        << "in " << seconds << " s";
    EXPECT_LE(after.directoryChecks - before.directoryChecks,
              static_cast<std::uint64_t>(seconds) + 3);
}

// A cache of its own over a directory of one file, changed long ago; its clock moves only when
// the test says so.
class QuietDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("One.txt", "");
        dir.SetModificationTime("", 1000000000);
        // The clock reads the member now at each call, so adding to now in a test moves the
        // cache's time at once. The cache is declared after now and is destroyed before it.
        cache.SetClock([this] { return now; });
    }
    testing::TestDirectory dir;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    DirectoryCache cache;
};

TEST_F(QuietDirectory, ReadsAListingAgainOnlyWhenTheDirectoryChanged) {
    EXPECT_EQ(cache.Find(dir.Path(), "ONE.TXT").hostName, "One.txt");
    EXPECT_FALSE(cache.Find(dir.Path(), "TWO.TXT").hostName);
    EXPECT_EQ(cache.Statistics().listingReads, 1u);
    now += DirectoryCache::kListingCheckInterval;
    EXPECT_FALSE(cache.Find(dir.Path(), "TWO.TXT").hostName);
    EXPECT_EQ(cache.Statistics().listingReads, 1u) << "the same stat: the listing holds";
    // The stamps move with this write, but the listing is not looked at until the interval has
    // passed again; the check then finds them changed and reads.
    dir.Write("two.TXT", "");
    now += DirectoryCache::kListingCheckInterval;
    EXPECT_EQ(cache.Find(dir.Path(), "Two.txt").hostName, "two.TXT");
    EXPECT_EQ(cache.Statistics().listingReads, 2u);
    // A directory that is missing and a file in its place come back as two different errors, not
    // as a listing without the name.
    EXPECT_EQ(cache.Find(dir.Path() + "/nowhere", "X").error, HostError::noEntry);
    EXPECT_EQ(cache.Find(dir.HostPath("One.txt"), "X").error, HostError::notADirectory);
}

// Names this process linked into a directory are in its listing at once, and the directory's
// new stamps are taken at the listing's next check without reading it again; a change stamped
// after the last of them (another process's) reads it again.
TEST_F(QuietDirectory, TakesItsOwnLinksAtTheNextCheckAndReadsAgainForALaterChange) {
    EXPECT_EQ(cache.Find(dir.Path(), "ONE.TXT").hostName, "One.txt");
    const auto read = cache.Statistics();
    EXPECT_EQ(read.listingReads, 1u);

    for (const char* name : {"made1.txt", "made2.txt", "made3.txt"}) {
        dir.Write(name, "");  // as the link would: the directory's stamps move on
        cache.NoteLinkedHere(dir.Path(), name);
    }
    EXPECT_EQ(cache.Find(dir.Path(), "MADE2.TXT").hostName, "made2.txt") << "in the listing";
    EXPECT_EQ(cache.Statistics().directoryChecks, read.directoryChecks) << "no look per link";
    now += DirectoryCache::kListingCheckInterval;
    // One check serves all three links, though each of them moved the directory's stamps.
    EXPECT_EQ(cache.Find(dir.Path(), "MADE3.TXT").hostName, "made3.txt");
    EXPECT_EQ(cache.Statistics().directoryChecks, read.directoryChecks + 1);
    EXPECT_EQ(cache.Statistics().listingReads, 1u) << "its own links explain the stamps";

    dir.Write("made4.txt", "");
    cache.NoteLinkedHere(dir.Path(), "made4.txt");
    dir.Write("late.txt", "");  // another process, stamped after this process's last link
    // The two writes before this may carry nearly the same stamp. Setting the directory 30 seconds
    // ahead puts the other process's change clearly after the last noted link, so that link can no
    // longer explain it.
    const auto later = std::chrono::system_clock::now() + std::chrono::seconds(30);
    dir.SetModificationTime(
        "", std::chrono::duration_cast<std::chrono::seconds>(later.time_since_epoch()).count());
    now += DirectoryCache::kListingCheckInterval;
    EXPECT_EQ(cache.Find(dir.Path(), "LATE.TXT").hostName, "late.txt");
    EXPECT_EQ(cache.Statistics().listingReads, 2u);
    // The new read replaces what was noted by hand, so this name now comes from the host's own
    // entries.
    EXPECT_EQ(cache.Find(dir.Path(), "MADE4.TXT").hostName, "made4.txt");
}

TEST(DirectoryListing, ChoosesTheExactCaseElseTheSmallestVariant) {
    DirectoryListing listing;
    for (const char* name : {"readMe.txt", "README.TXT", "other", "ReadMe.txt", "a-long-name-1",
                             "A-LONG-NAME-2", "a-long-NAME-1"}) {
        listing.Add(name);
    }
    // Names are first added in any order and then sealed; the lookups, and the single insertions
    // and removals, come after the seal.
    listing.Seal();
    EXPECT_EQ(listing.Find("ReadMe.txt").Choose("ReadMe.txt"), "ReadMe.txt");
    // No variant has exactly this spelling, so the smallest by byte value wins. Capitals come
    // before small letters: README.TXT, then ReadMe.txt, then readMe.txt.
    EXPECT_EQ(listing.Find("readme.TXT").Choose("readme.TXT"), "README.TXT");
    EXPECT_EQ(listing.Find("README.TXT").ChooseOther("README.TXT"), "ReadMe.txt");
    // Names alike in their first eight bytes are told apart by the rest.
    EXPECT_EQ(listing.Find("A-LONG-NAME-1").Choose("A-LONG-NAME-1"), "a-long-NAME-1");
    EXPECT_EQ(listing.Find("a-long-name-2").Choose("a-long-name-2"), "A-LONG-NAME-2");
    // Neither twelve leading characters in common with names held (a-long-name-) nor, in the next
    // lookup, being the beginning of one is a match.
    EXPECT_TRUE(listing.Find("a-long-name-3").Empty());
    EXPECT_TRUE(listing.Find("READ").Empty());

    listing.Insert("readme.TXT");
    EXPECT_EQ(listing.Find("README.txt").Choose("README.txt"), "README.TXT");
    listing.Remove("README.TXT");
    listing.Remove("ReadMe.txt");
    // readMe.txt and readme.TXT are left; they first differ at the fifth letter, where M comes
    // before m.
    EXPECT_EQ(listing.Find("README.txt").Choose("README.txt"), "readMe.txt");
    int groups = 0;
    listing.ForEachGroup([&](const DirectoryListing::Variants&) { ++groups; });
    EXPECT_EQ(groups, 4) << "a-long-name-1, a-long-name-2, other, readme.txt";
}

TEST(DirectoryListing, KeepsEveryNameItHoldsWhenItPacksAfterRemovals) {
    DirectoryListing listing;
    char name[32];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "Name%04d.dat", i);
        listing.Add(name);
    }
    listing.Seal();
    // In each ten, 0 to 6 go and 7 to 9 stay, which leaves 300 of the 1000 names.
    for (int i = 0; i < 1000; i += 10) {  // most of them go: the buffer is packed again
        for (int j = i; j < i + 7; ++j) {
            std::snprintf(name, sizeof name, "Name%04d.dat", j);
            listing.Remove(name);
        }
    }
    EXPECT_EQ(listing.Size(), 300u);
    // A name has 12 characters, so the thousand took at least 12,000 bytes. The limit is 7,996,
    // which a buffer that kept the space of removed names would exceed.
    EXPECT_LT(listing.NameBytes(), 300u * 13 + 4096);
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "NAME%04d.DAT", i);
        const bool kept = i % 10 >= 7;
        const auto variants = listing.Find(name);
        ASSERT_EQ(!variants.Empty(), kept) << name;
        if (kept) {
            std::snprintf(name, sizeof name, "Name%04d.dat", i);
            EXPECT_EQ(variants.First(), name);
        }
    }
}

}  // namespace
}  // namespace dos
