// Lost answers settled by asking the server again, over the in-memory stand-in of the host
// interface: a claim, the delete of a claim and a put-back whose request was done or not while
// its answer was lost, the server answering again within the bound or not; the record of one
// not settled, settled at the next event; the sweep leaving a recorded claim to its owner; the
// put-back where no placement refuses to replace. The wait between questions runs on an
// injected clock: no real time passes.
#include "platform/hostpath/hostpath_lost_answers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "heard_notes.h"
#include "host_files_stand_in.h"
#include "platform/hostpath/hostpath_claim.h"
#include "platform/hostpath/hostpath_judged_delete.h"
#include "platform/hostpath/hostpath_stale_claims.h"

namespace hostpath {
namespace {

using dos::HostError;
using stand_in::Call;
using stand_in::Scripted;
using Step = JudgedDelete::Step;
using std::chrono::milliseconds;

constexpr const char* kName = "NODRIX.NOW";
// The one directory of the tests, on a network file system.
constexpr const char* kDirectory = "/stand-in";

std::string InDirectory(const std::string& name) { return std::string(kDirectory) + "/" + name; }

// A lost answer: the call done (acts) or not, the server then silent (Host::down) or not.
Scripted Lost(bool acts, bool silentAfter = false) {
    return Scripted{HostError::answerLost, acts, 0, 1, silentAfter};
}

bool AnyStarts(const std::vector<std::string>& names, const std::string& start) {
    for (const std::string& n : names) {
        if (n.rfind(start, 0) == 0) return true;
    }
    return false;
}

// The settlement's clock and log: waits move the clock on, and the server comes back when
// upAfter has passed (never, when not given).
class LostAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = &stand_in::FreshHost();
        host_->MakeDirectory(kDirectory, true);
        waited_ = milliseconds(0);
        upAfter_.reset();
        SetSettleBound(milliseconds(4000));
        SetSettleClock({[this] { return now_; },
                        [this](milliseconds d) {
                            now_ += d;
                            waited_ += d;
                            if (upAfter_ && waited_ >= *upAfter_) host_->down = false;
                        }});
        SetSettlementLog([this](std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        EXPECT_EQ(RecordedClaimCount(), 0u) << "a record left for the next case";
        EXPECT_EQ(host_->OpenDescriptors(), 0u) << "every look at the server closed";
        SetSettleClock({});
        SetSettlementLog({});
    }

    JudgedDelete Delete(std::int64_t judgedStamp = 2000) {
        dos::ResolvedName resolved;
        resolved.directory = kDirectory;
        resolved.hostName = kName;
        return DeleteIfStillJudged(
            resolved, Judgement{resolved.HostPath(), dos::HostTime{judgedStamp, 0}, 0}, notes_);
    }

    bool Told(const std::string& part) const {
        for (const std::string& line : lines_) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    stand_in::Host* host_ = nullptr;
    std::chrono::steady_clock::time_point now_{};
    milliseconds waited_{0};
    std::optional<milliseconds> upAfter_;
    std::vector<std::string> lines_;
    HeardNotes notes_;
};

// The server answers again within the bound: whatever the lost answer hid, the judged file is
// deleted exactly once, nothing is left claimed, and the log says it was settled.
TEST_F(LostAnswers, AJudgedDeleteWhoseAnswerIsLostIsSettledWhenTheServerAnswersInTime) {
    struct Case {
        const char* what;
        std::optional<Scripted> claim, remove;
    };
    const std::vector<Case> cases = {
        {"the claim made, its answer lost", Lost(true), std::nullopt},
        {"the claim not made, its answer lost", Lost(false),
         std::nullopt},
        {"the delete made, its answer lost", std::nullopt, Lost(true)},
        {"the delete not made, its answer lost", std::nullopt,
         Lost(false)},
        {"the claim made and the server silent for 1.5 s",
         Lost(true, true), std::nullopt},
        {"the delete made and the server silent for 1.5 s", std::nullopt,
         Lost(true, true)},
        {"the delete not made and the server silent for 1.5 s", std::nullopt,
         Lost(false, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        upAfter_ = milliseconds(1500);
        host_->MakeFile(InDirectory(kName), {}, 2000);
        if (c.claim) host_->Answer(Call::renameIn, *c.claim);
        if (c.remove) host_->Answer(Call::removeEntryIn, *c.remove);

        const JudgedDelete done = Delete();

        EXPECT_EQ(done.step, Step::deleted);
        EXPECT_TRUE(host_->NamesIn(kDirectory).empty()) << "the file or its claim left";
        EXPECT_TRUE(Told("settled by asking the file server again")) << ::testing::PrintToString(lines_);
        EXPECT_LE(waited_, SettleBound());
        EXPECT_EQ(notes_.heard, std::vector<std::string>{"deleted NODRIX.NOW"});
        EXPECT_EQ(RecordedClaimCount(), 0u);
        notes_.heard.clear();
        lines_.clear();
    }
}

// The server silent past the bound: the step in flight is recorded, and settled at the next
// event by what the server then holds: a claim's delete is counted as done at once (the claim
// is this node's, out of every find's sight) and finished then; a claim in doubt, or a put-back,
// ends with the file under its name, judged anew by the next find. While the server stays
// silent the record stays and nothing is touched.
TEST_F(LostAnswers, OneNotSettledInTimeIsRecordedAndSettledAtTheNextEvent) {
    struct Case {
        const char* what;
        std::int64_t judged;  // the stamp the find judged (2000: the file as it is)
        std::optional<Scripted> claim, putBack, remove;
        Step step;
        std::vector<std::string> settledNames;  // the directory once settled
        const char* settledLine;
    };
    const std::vector<Case> cases = {
        {"the delete made", 2000, std::nullopt, std::nullopt,
         Lost(true, true), Step::deleted, {}, "it was done then"},
        {"the delete not made", 2000, std::nullopt, std::nullopt,
         Lost(false, true), Step::deleted, {},
         "it was not done then; the claim is deleted now"},
        {"the claim made", 2000, Lost(true, true), std::nullopt,
         std::nullopt, Step::claimRefused, {kName}, "the claim is put back"},
        {"the claim not made", 2000, Lost(false, true), std::nullopt,
         std::nullopt, Step::claimRefused, {kName}, "it was not made"},
        {"a put-back made (the file stamped since the find)", 1998, std::nullopt,
         Lost(true, true), std::nullopt, Step::notTheJudgedFile,
         {kName}, "it was done then"},
        {"a put-back not made", 1998, std::nullopt, Lost(false, true),
         std::nullopt, Step::notTheJudgedFile, {kName}, "the claim is put back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        host_->MakeFile(InDirectory(kName), {}, 2000);
        if (c.claim) host_->Answer(Call::renameIn, *c.claim);
        if (c.putBack) host_->Answer(Call::renameWithoutReplacing, *c.putBack);
        if (c.remove) host_->Answer(Call::removeEntryIn, *c.remove);

        const JudgedDelete done = Delete(c.judged);

        EXPECT_EQ(done.step, c.step);
        EXPECT_EQ(RecordedClaimCount(), 1u);
        EXPECT_TRUE(Told("recorded, to be settled at the next event")) << ::testing::PrintToString(lines_);
        EXPECT_GE(waited_, SettleBound());
        EXPECT_LE(waited_, SettleBound() + milliseconds(500));
        const std::vector<std::string> held = host_->NamesIn(kDirectory);

        SettleRecordedClaims(notes_);  // the next event, the server still silent
        EXPECT_EQ(RecordedClaimCount(), 1u);
        EXPECT_EQ(host_->NamesIn(kDirectory), held);

        host_->down = false;
        SettleRecordedClaims(notes_);  // the event after
        EXPECT_EQ(RecordedClaimCount(), 0u);
        EXPECT_EQ(host_->NamesIn(kDirectory), c.settledNames);
        EXPECT_TRUE(Told(std::string("settled: ") + c.settledLine)) << ::testing::PrintToString(lines_);
        lines_.clear();
        notes_.heard.clear();
    }
}

// A claim of this node's in doubt is its own to settle: the sweep, which takes over a claim it
// sees at two sweeps in a row, leaves it alone; settled, it is put back once.
TEST_F(LostAnswers, TheSweepLeavesARecordedClaimToItsOwner) {
    host_->MakeFile(InDirectory(kName), {}, 2000);
    host_->Answer(Call::renameIn, Lost(true, true));
    ASSERT_EQ(Delete().step, Step::claimRefused);
    ASSERT_EQ(RecordedClaimCount(), 1u);
    host_->down = false;
    const std::vector<std::string> claimed = host_->NamesIn(kDirectory);
    ASSERT_TRUE(AnyStarts(claimed, ".claimed-"));
    for (int sweep = 0; sweep < 3; ++sweep) {
        EXPECT_TRUE(PutBackStaleClaimsUnder(kDirectory, notes_).empty());
    }
    EXPECT_EQ(host_->NamesIn(kDirectory), claimed);

    SettleRecordedClaims(notes_);
    EXPECT_EQ(host_->NamesIn(kDirectory), std::vector<std::string>{kName});
    EXPECT_TRUE(PutBackStaleClaimsUnder(kDirectory, notes_).empty());
    EXPECT_EQ(host_->NamesIn(kDirectory), std::vector<std::string>{kName});
}

// Where the file system has neither a rename that refuses to replace nor links (smbnetfs:
// EINVAL, then EPERM), a claim goes back by a plain rename once the server shows the name free;
// a file made under the name since stays, and the claim is dropped.
TEST_F(LostAnswers, APutBackWithoutANoReplacePlacementGoesBackOnlyOntoAFreeName) {
    const std::string claim = ".claimed-ABCDEFGH-NODRIX.NOW";
    for (const bool madeSince : {false, true}) {
        SCOPED_TRACE(madeSince ? "a file made under the name since" : "the name free");
        SetUp();
        host_->MakeFile(InDirectory(claim), {}, 2000);
        if (madeSince) host_->MakeFile(InDirectory(kName), {}, 2222);
        host_->Answer(Call::renameWithoutReplacing, Scripted{HostError::invalid, false});
        host_->Answer(Call::linkWithoutReplacing, Scripted{HostError::notPermitted, false});
        dos::UniqueFd directory;
        ASSERT_EQ(dos::OpenDirectoryHandle(kDirectory, directory), HostError::none);

        EXPECT_EQ(PutBackClaim(directory, kDirectory, claim, kName),
                  madeSince ? PutBack::superseded : PutBack::putBack);
        EXPECT_EQ(host_->NamesIn(kDirectory), std::vector<std::string>{kName});
        EXPECT_EQ(host_->At(InDirectory(kName))->modified.seconds, madeSince ? 2222 : 2000);
    }
}

}  // namespace
}  // namespace hostpath
