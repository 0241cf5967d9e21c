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

using stand_in::Call;
using stand_in::Scripted;

// The one directory of the tests, on a network file system.
constexpr const char* kDirectory = "/stand-in";

stand_in::Host& FreshNetworkDirectory() {
    stand_in::Host& host = stand_in::FreshHost();
    host.MakeDirectory(kDirectory, true);
    return host;
}

// A claim put back where the file system has no rename that refuses to replace: by a link
// and the claim's removal, the link's answer settled by the count of names the server shows.
TEST(PutBackClaimAnswers, ALinkWhoseAnswerIsLostIsSettledByTheServersCount) {
    const std::string claim = ".claimed-ABCDEFGH-NODRIX.NOW";
    struct Case {
        const char* what;
        std::optional<Scripted> link;
        PutBack outcome;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"the link made", std::nullopt, PutBack::putBack, {"NODRIX.NOW"}},
        {"the link made, its answer lost", Scripted{HostError::answerLost, true},
         PutBack::putBack, {"NODRIX.NOW"}},
        // The server answers the look that follows: the claim still stands, the link is made
        // again.
        {"the link not made, its answer lost", Scripted{HostError::answerLost, false},
         PutBack::putBack, {"NODRIX.NOW"}},
        {"the link refused", Scripted{HostError::denied, false}, PutBack::leftClaimed,
         {claim}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stand_in::Host& host = FreshNetworkDirectory();
        host.MakeFile(std::string(kDirectory) + "/" + claim);
        host.Answer(Call::renameWithoutReplacing, Scripted{HostError::invalid, false});
        if (c.link) host.Answer(Call::linkWithoutReplacing, *c.link);
        {
            dos::UniqueFd directory;
            ASSERT_EQ(dos::OpenDirectoryHandle(kDirectory, directory), HostError::none);
            EXPECT_EQ(PutBackClaim(directory, kDirectory, claim, "NODRIX.NOW"), c.outcome);
        }
        EXPECT_EQ(host.NamesIn(kDirectory), c.left);
        EXPECT_EQ(host.OpenDescriptors(), 0u) << "every look and handle closed";
    }
}


// The claim is the one step the server decides: when it is refused nothing is deleted and the
// listing is told nothing; when the server has no such name, the listing forgets it.
TEST(JudgedDeleteAnswers, AClaimThatFailsDeletesNothing) {
    struct Case {
        const char* what;
        bool present;
        std::optional<Scripted> claim;
        HostError error;
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases = {
        {"the claim refused", true, Scripted{HostError::denied, false}, HostError::denied, {}},
        {"gone at the server", false, std::nullopt, HostError::noEntry, {"deleted NODRIX.NOW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stand_in::Host& host = FreshNetworkDirectory();
        if (c.present) host.MakeFile(std::string(kDirectory) + "/NODRIX.NOW", {}, 2000);
        if (c.claim) host.Answer(Call::renameIn, *c.claim);
        dos::ResolvedName resolved;
        resolved.directory = kDirectory;
        resolved.hostName = "NODRIX.NOW";
        HeardNotes notes;

        const JudgedDelete done = DeleteIfStillJudged(
            resolved, Judgement{resolved.HostPath(), dos::HostTime{2000, 0}, 0}, notes);

        EXPECT_EQ(done.step, JudgedDelete::Step::claimRefused);
        EXPECT_EQ(done.error, c.error);
        EXPECT_EQ(host.NamesIn(kDirectory), c.present ? std::vector<std::string>{"NODRIX.NOW"}
                                         : std::vector<std::string>{});
        EXPECT_EQ(notes.heard, c.heard);
    }
}

}  // namespace
}  // namespace hostpath
