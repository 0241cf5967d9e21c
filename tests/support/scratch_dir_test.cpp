// The scratch directory's clean-up: everything beneath it goes, even what a test made read-only,
// and nothing a link inside it points to is touched.
#include "tests/support/scratch_dir.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// lstat looks at the path itself and does not follow a link; the mask drops the file type, so the
// result compares directly with a chmod value. If lstat fails, st stays zeroed and the mode is 0.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(ScratchDirCleanUp, RemovesReadOnlyPartsAndLeavesLinkTargetsAlone) {
    bbs_test::ScratchDir outside("scratch-outside");
    const auto target = outside.path() / "kept.txt";
    const auto targetDir = outside.path() / "kept.d";
    std::ofstream(target) << "kept";
    std::filesystem::create_directory(targetDir);
    ASSERT_EQ(::chmod(target.c_str(), 0400), 0);
    ASSERT_EQ(::chmod(targetDir.c_str(), 0500), 0);

    std::filesystem::path inside;
    {
        // The inner scope makes this directory's destructor run before the checks, while outside
        // still exists.
        bbs_test::ScratchDir scratch("scratch-inside");
        inside = scratch.path();
        const auto locked = scratch.path() / "locked";
        std::filesystem::create_directory(locked);
        std::ofstream(locked / "file") << "x";
        std::filesystem::create_symlink(target, scratch.path() / "to-file");
        std::filesystem::create_symlink(targetDir, scratch.path() / "to-dir");
        ASSERT_EQ(::chmod((locked / "file").c_str(), 0400), 0);
        // Without write permission on locked, an ordinary user cannot unlink the file in it until
        // the clean-up adds owner rights.
        ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(inside));
    // Owner rights granted through the links would turn both modes into 0700.
    EXPECT_EQ(ModeOf(target), 0400u);
    EXPECT_EQ(ModeOf(targetDir), 0500u);
    ASSERT_EQ(::chmod(targetDir.c_str(), 0700), 0);
}

}  // namespace
