// Claim names and the put-back of a claim, on a local directory (the calls are the same ones a
// network file system gets).
#include "platform/hostpath/hostpath_claim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/dos/dos_host_files.h"
#include "tests/support/scratch_dir.h"

namespace hostpath {
namespace {

namespace fs = std::filesystem;

TEST(ClaimName, IsHiddenUniqueAndGivesBackTheNameItClaims) {
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i) {
        const std::string claim = ClaimName("NODRIX.NOW");
        EXPECT_EQ(claim.front(), '.') << claim;
        EXPECT_EQ(ClaimedName(claim), "NODRIX.NOW") << claim;
        names.insert(claim);
    }
    EXPECT_EQ(names.size(), 100u);
}

TEST(ClaimName, OtherNamesAreNoClaims) {
    for (const char* name : {"NODRIX.NOW", ".claimed-", ".claimed-ABCDEFGH", ".claimed-ABCDEFGH-",
                             ".claimed-ABCDEFGHxNODRIX.NOW", ".claimes-ABCDEFGH-NODRIX.NOW",
                             "claimed-ABCDEFGH-NODRIX.NOW"}) {
        EXPECT_EQ(ClaimedName(name), "") << name;
    }
    EXPECT_EQ(ClaimedName(".claimed-ABCDEFGH-A"), "A");
}

std::string Content(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A claim goes back under its name when the name is free; a file made under the name since the
// claim is newer and stays, and the claim is dropped. Neither way is anything replaced.
TEST(PutBackClaim, NeverReplacesAFileMadeUnderTheNameSince) {
    for (const bool madeSince : {false, true}) {
        SCOPED_TRACE(madeSince ? "a file made under the name since" : "the name free");
        bbs_test::ScratchDir dir;
        const std::string claim = ClaimName("NODRIX.NOW");
        std::ofstream(dir / claim) << "claimed";
        if (madeSince) std::ofstream(dir / "NODRIX.NOW") << "newer";
        dos::UniqueFd directory;
        ASSERT_EQ(dos::OpenDirectoryHandle(dir.path().string(), directory), dos::HostError::none);

        const PutBack outcome = PutBackClaim(directory, dir.path().string(), claim, "NODRIX.NOW");

        EXPECT_EQ(outcome, madeSince ? PutBack::superseded : PutBack::putBack);
        EXPECT_EQ(Content(dir / "NODRIX.NOW"), madeSince ? "newer" : "claimed");
        EXPECT_FALSE(fs::exists(dir / claim));
    }
}

}  // namespace
}  // namespace hostpath
