// Answers lost in flight. A claim, the delete of a claim or a put-back can reach the file server
// while its answer does not (an I/O error, a connection closed or timed out): the server may have
// done it or not. Each is settled by asking the server again about the claim, whose name is this
// process's own (no other node makes or removes it, but a sweep that takes it over once it has
// stood through two sweeps): while the server answers again within the bound, at once; else the
// claim is recorded and settled at the next event (SettleRecordedClaims), before a sweep of
// another node could take it over. Every settlement is told on the settlement log.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hostpath_listing_notes.h"
#include "platform/dos/dos_host_files.h"

namespace hostpath {

// How long a call whose answer is lost goes on asking the server (default 4 s; the host sets
// it inside the grace that an event has to end in), and the clock it waits by: real time
// unless a test injects one. wait(d) returns after d has passed on that clock.
struct SettleClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> wait;
};
void SetSettleBound(std::chrono::milliseconds bound);
std::chrono::milliseconds SettleBound();
void SetSettleClock(SettleClock clock);  // an empty clock: real time again

// Where the lines that tell a settlement go (the host's log); none: they are dropped.
void SetSettlementLog(std::function<void(std::string_view line)> log);

// What the claim's rename, delete or put-back was, for the record of one not settled in time.
enum class InFlight : std::uint8_t { claim, deleteOfClaim, putBack };

// Makes a call (RenameIn, RemoveEntryIn, a placement) on the claim beneath the directory held
// by handle (path directory): when its answer is lost, asks the server whether the claim stands
// and takes its presence for done (done when present: a rename to the claim) or not done
// (made again), until an answer or the bound. HostError::none when done, the call's own error
// when it was answered, answerLost when the bound passed unsettled. settled tells whether an
// answer was lost and then settled.
class SettledCall {
public:
    SettledCall(const dos::UniqueFd& handle, std::string directory, std::string claim,
                std::string name);

    template <typename Call>
    dos::HostError Make(bool doneWhenPresent, Call&& call) {
        return MakeCall(doneWhenPresent, [&] { return call(); });
    }
    bool Settled() const { return settled_; }
    // Whether entry (of the same directory) stands at the server, asked until it answers or
    // the bound passes (nothing then); a question that is answered counts as settling.
    std::optional<bool> StandsAtServer(const std::string& entry);
    // Whether the bound has time left (true before any answer was lost).
    bool TimeLeft() const;
    // Records the claim for the next event (SettleRecordedClaims), with what was in flight, and
    // tells it on the settlement log.
    void Record(InFlight what);
    // Tells on the settlement log that a lost answer of what was settled.
    void TellSettled(InFlight what, std::string_view outcome) const;

private:
    dos::HostError MakeCall(bool doneWhenPresent, const std::function<dos::HostError()>& call);

    const dos::UniqueFd& handle_;
    std::string directory_, claim_, name_;
    void StartClock();

    bool settled_ = false;
    bool started_ = false;
    std::chrono::steady_clock::time_point deadline_{};
};

// Settles each claim recorded by an earlier event whose directory the server answers for now:
// one not yet deleted is deleted (its caller was logged off when it was recorded), one not yet
// put back, or whose claim is in doubt, is put back under its name (never replacing a file made
// there since). A claim the server still does not answer for stays recorded. With nothing
// recorded no call is made. notes hears of each name put back.
void SettleRecordedClaims(ListingNotes& notes);
// directory without the '/' at its end ("/" stays): the form claims are recorded and looked up in.
std::string WithoutTrailingSeparators(std::string_view directory);
// Whether a claim of that name is recorded (the sweep leaves it to its owner).
bool IsRecordedClaim(std::string_view directory, std::string_view claim);
// How many claims are recorded.
std::size_t RecordedClaimCount();

}  // namespace hostpath
