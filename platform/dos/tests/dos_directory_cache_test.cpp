#include "platform/dos/dos_directory_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "dos_test_directory.h"
#include "platform/dos/dos_machine_state.h"
#include "platform/dos/dos_services.h"

namespace dos {
namespace {

constexpr int kEntries = 100000;

// One directory of 100,000 files, made once for the suite; drive C is that directory.
class LargeDirectory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        big = std::make_unique<testing::TestDirectory>();
        char name[32];
        for (int i = 0; i < kEntries; ++i) {
            std::snprintf(name, sizeof name, "/File%05d.txt", i);
            const int fd = ::open((big->Path() + name).c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    static void TearDownTestSuite() { big.reset(); }

    void SetUp() override {
        MachineConfig config;
        config.drives['C'] = big->Path();
        ConfigureMachine(std::move(config));
        // A directory last changed long ago: its listing can be trusted while its stamps hold.
        big->SetModificationTime("", 1000000000);
    }
    void TearDown() override { ConfigureMachine(MachineConfig{}); }

    static std::unique_ptr<testing::TestDirectory> big;
};

std::unique_ptr<testing::TestDirectory> LargeDirectory::big;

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
        std::snprintf(name, sizeof name, "c:\\file%05d.TXT", (i * 97) % kEntries);
        ASSERT_EQ(GetAttributes(name, attributes), kSuccess) << name;
    }
    const auto after = CacheStatistics();
    EXPECT_EQ(after.listingReads, warm.listingReads);
    EXPECT_EQ(after.probes, warm.probes) << "a trusted listing needs no check per name";
}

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
        ASSERT_EQ(DeleteFile(name), kSuccess);
        ASSERT_EQ(GetAttributes(name, attributes), kFileNotFound);
    }
    EXPECT_EQ(CacheStatistics().listingReads, warm.listingReads);
}

TEST(DirectoryCache, ReadsAListingAgainOnlyWhenTheDirectoryChanged) {
    testing::TestDirectory dir;
    dir.Write("One.txt", "");
    dir.SetModificationTime("", 1000000000);
    DirectoryCache cache;
    EXPECT_EQ(cache.Find(dir.Path(), "ONE.TXT").hostName, "One.txt");
    EXPECT_FALSE(cache.Find(dir.Path(), "TWO.TXT").hostName);
    EXPECT_EQ(cache.Statistics().listingReads, 1u);
    dir.Write("two.TXT", "");
    EXPECT_EQ(cache.Find(dir.Path(), "Two.txt").hostName, "two.TXT");
    EXPECT_EQ(cache.Statistics().listingReads, 2u);
    EXPECT_EQ(cache.Find(dir.Path() + "/nowhere", "X").error, ENOENT);
    EXPECT_EQ(cache.Find(dir.HostPath("One.txt"), "X").error, ENOTDIR);
}

TEST(DirectoryCache, ChoosesTheExactCaseElseTheSmallestVariant) {
    const NameVariants variants = {"readMe.txt", "README.TXT", "ReadMe.txt"};
    EXPECT_EQ(ChooseVariant(variants, "ReadMe.txt"), "ReadMe.txt");
    EXPECT_EQ(ChooseVariant(variants, "readme.TXT"), "README.TXT");
}

}  // namespace
}  // namespace dos
