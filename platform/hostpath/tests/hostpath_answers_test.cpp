// What the host path's checks make of answers that a real directory gives only under fault
// injection (a lost answer, a rename without its no-replace form, a link refused), over the
// in-memory stand-in of the host interface.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "heard_notes.h"
#include "host_files_stand_in.h"
#include "platform/hostpath/hostpath_claim.h"
#include "platform/hostpath/hostpath_judged_delete.h"

namespace hostpath {
namespace {

using dos::HostError;

// A claim put back where the file system has no rename that refuses to replace: by a link
// and the claim's removal, the link's answer settled by the count of names the server shows.
TEST(PutBackClaimAnswers, ALinkWhoseAnswerIsLostIsSettledByTheServersCount) {
    const std::string claim = ".claimed-ABCDEFGH-NODRIX.NOW";
    struct Case {
        const char* what;
        std::optional<stand_in::Scripted> link;
        PutBack outcome;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"the link made", std::nullopt, PutBack::putBack, {"NODRIX.NOW"}},
        {"the link made, its answer lost", stand_in::Scripted{HostError::answerLost, true},
         PutBack::putBack, {"NODRIX.NOW"}},
        // The server answers the look that follows: the claim still stands, the link is made
        // again.
        {"the link not made, its answer lost", stand_in::Scripted{HostError::answerLost, false},
         PutBack::putBack, {"NODRIX.NOW"}},
        {"the link refused", stand_in::Scripted{HostError::denied, false}, PutBack::leftClaimed,
         {claim}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stand_in::Host& host = stand_in::FreshHost();
        host.Make(claim);
        host.nextRenameWithoutReplacing = stand_in::Scripted{HostError::invalid, false};
        host.nextLink = c.link;
        {
            dos::UniqueFd directory;
            ASSERT_EQ(dos::OpenDirectoryHandle(stand_in::kDirectory, directory), HostError::none);
            EXPECT_EQ(PutBackClaim(directory, stand_in::kDirectory, claim, "NODRIX.NOW"), c.outcome);
        }
        EXPECT_EQ(stand_in::NamesOf(host), c.left);
        EXPECT_EQ(host.openDescriptors, 0) << "every look at the server closed";
    }
}

// The claim is the one step the server decides: when it is refused nothing is deleted and the
// listing is told nothing; when the server has no such name, the listing forgets it.
TEST(JudgedDeleteAnswers, AClaimThatFailsDeletesNothing) {
    struct Case {
        const char* what;
        bool present;
        std::optional<stand_in::Scripted> claim;
        HostError error;
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases = {
        {"the claim refused", true, stand_in::Scripted{HostError::denied, false},
         HostError::denied, {}},
        {"gone at the server", false, std::nullopt, HostError::noEntry, {"deleted NODRIX.NOW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stand_in::Host& host = stand_in::FreshHost();
        if (c.present) host.Make("NODRIX.NOW", 2000, 0);
        host.nextRenameIn = c.claim;
        dos::ResolvedName resolved;
        resolved.directory = stand_in::kDirectory;
        resolved.hostName = "NODRIX.NOW";
        HeardNotes notes;

        const JudgedDelete done = DeleteIfStillJudged(
            resolved, Judgement{resolved.HostPath(), dos::HostTime{2000, 0}, 0}, notes);

        EXPECT_EQ(done.step, JudgedDelete::Step::claimRefused);
        EXPECT_EQ(done.error, c.error);
        EXPECT_EQ(stand_in::NamesOf(host), c.present ? std::vector<std::string>{"NODRIX.NOW"}
                                         : std::vector<std::string>{});
        EXPECT_EQ(notes.heard, c.heard);
    }
}

}  // namespace
}  // namespace hostpath
