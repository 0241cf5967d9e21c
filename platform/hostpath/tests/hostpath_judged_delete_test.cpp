// The judged delete on a local directory: exactly the file judged is deleted, any other is put
// back as it is, and the caller's listing hears of each change in the order it happens.
#include "platform/hostpath/hostpath_judged_delete.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/hostpath/hostpath_stale_claims.h"
#include "platform/dos/dos_host_files.h"
#include "tests/support/scratch_dir.h"
#include "heard_notes.h"

namespace hostpath {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> EntriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(JudgedDelete, DeletesOnlyTheFileAsItWasJudged) {
    using Step = JudgedDelete::Step;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> since;  // what happens to the file after the look
        Step step;
        bool remains;
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](const fs::path&) {}, Step::deleted, false, {"deleted NODRIX.NOW"}},
        {"stamped again",
         [](const fs::path& file) {
             fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
         },
         Step::notTheJudgedFile, true, {"deleted NODRIX.NOW", "created NODRIX.NOW"}},
        {"grown", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; },
         Step::notTheJudgedFile, true, {"deleted NODRIX.NOW", "created NODRIX.NOW"}},
        {"made read-only",
         [](const fs::path& file) {
             fs::permissions(file, fs::perms::owner_write | fs::perms::group_write |
                                       fs::perms::others_write,
                             fs::perm_options::remove);
         },
         Step::notTheJudgedFile, true, {"deleted NODRIX.NOW", "created NODRIX.NOW"}},
        {"deleted by another", [](const fs::path& file) { fs::remove(file); }, Step::claimRefused,
         false, {"deleted NODRIX.NOW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_test::ScratchDir dir;
        const fs::path file = dir / "NODRIX.NOW";
        std::ofstream(file) << "sema";
        dos::HostStatus look;
        ASSERT_EQ(dos::StatHostPath(file.string(), look), dos::HostError::none);
        dos::ResolvedName resolved;
        resolved.directory = dir.path().string();
        resolved.hostName = "NODRIX.NOW";
        const Judgement judged{resolved.HostPath(), look.modified, look.size};
        c.since(file);
        HeardNotes notes;

        const JudgedDelete done = DeleteIfStillJudged(resolved, judged, notes);

        EXPECT_EQ(done.step, c.step);
        EXPECT_EQ(done.error != dos::HostError::none, c.step == Step::claimRefused);
        if (c.step == Step::claimRefused) {
            EXPECT_TRUE(dos::IsNoEntry(done.error));
        }
        EXPECT_EQ(fs::exists(file), c.remains);
        // No claim is left behind, and nothing else is made.
        EXPECT_EQ(EntriesOf(dir.path()),
                  c.remains ? std::vector<std::string>{"NODRIX.NOW"} : std::vector<std::string>{});
        EXPECT_EQ(notes.heard, c.heard);
    }
}

// Claims are made on network file systems alone, so a sweep elsewhere touches nothing, even a
// name that looks like a claim left by a node that ended (two sweeps: it is seen twice).
TEST(StaleClaims, ASweepOfALocalDirectoryTouchesNothing) {
    bbs_test::ScratchDir dir;
    const std::string claim = ".claimed-ABCDEFGH-NODRIX.NOW";
    std::ofstream(dir / claim) << "left";
    HeardNotes notes;
    for (int sweep = 0; sweep < 2; ++sweep) {
        EXPECT_TRUE(PutBackStaleClaimsUnder(dir.path().string(), notes).empty());
    }
    EXPECT_EQ(EntriesOf(dir.path()), std::vector<std::string>{claim});
    EXPECT_TRUE(notes.heard.empty());
}

}  // namespace
}  // namespace hostpath
