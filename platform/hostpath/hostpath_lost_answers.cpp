/*
 * Settles calls on a claim whose answer from the file server was lost, by asking whether the
 * claim's name stands there. A SettledCall makes the call and, on a lost answer, asks with growing
 * pauses, then reports it done or makes it again until its deadline. What stays open the caller
 * hands to Record, which adds it to a process-wide list. SettleRecordedClaims later works through
 * that list and finishes the delete, puts the claim back or keeps the record. Bound, clock and log
 * are shared by the whole process too.
 */
#include "hostpath_lost_answers.h"

#include <thread>
#include <vector>

#include "hostpath_claim.h"
#include "hostpath_network_file_system.h"
#include "platform/dos/dos_resolved_name.h"

namespace hostpath {

using dos::HostError;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

milliseconds bound{4000};
SettleClock clock;
std::function<void(std::string_view)> settlementLog;

// A claim whose lost answer was not settled in time.
struct Record {
    std::string directory, claim, name;
    InFlight what;
};
std::vector<Record> records;

// Each half of the clock falls back to real time on its own, so an injected now needs a wait that
// moves the same clock on, or the deadline is not reached.
Clock::time_point Now() { return clock.now ? clock.now() : Clock::now(); }

void Wait(milliseconds d) {
    if (clock.wait) {
        clock.wait(d);
    } else {
        std::this_thread::sleep_for(d);
    }
}

void Tell(const std::string& line) {
    if (settlementLog) settlementLog(line);
}


const char* WhatText(InFlight what) {
    switch (what) {
        case InFlight::claim: return "the claim";
        case InFlight::deleteOfClaim: return "the delete of the claim";
        case InFlight::putBack: return "the put-back of the claim";
    }
    return "";
}

enum class Presence : std::uint8_t { there, absent, unknown };

// One question to the server: does name stand in directory? An open for a look goes to it.
Presence Ask(const dos::UniqueFd& directory, const std::string& name) {
    dos::UniqueFd fd;
    const HostError error = dos::OpenForLookAtServerIn(directory, name, fd);
    if (error == HostError::none) return Presence::there;
    // Any other error, a refused open included, says nothing certain about the name and must not
    // pass for absent: absence can count as a delete that was done.
    if (dos::IsGoneAtServer(error) || dos::IsNotADirectory(error)) return Presence::absent;
    return Presence::unknown;
}

}  // namespace

std::string WithoutTrailingSeparators(std::string_view directory) {
    std::string d(directory);
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

// Read when a call's clock starts, so a new bound does not move a deadline already running.
void SetSettleBound(milliseconds b) { bound = b; }
milliseconds SettleBound() { return bound; }
void SetSettleClock(SettleClock c) { clock = std::move(c); }
void SetSettlementLog(std::function<void(std::string_view)> log) {
    settlementLog = std::move(log);
}

// The handle is kept by reference and must outlive this object; the strings are its own copies.
SettledCall::SettledCall(const dos::UniqueFd& handle, std::string directory, std::string claim,
                         std::string name)
    : handle_(handle),
      directory_(WithoutTrailingSeparators(directory)),
      claim_(std::move(claim)),
      name_(std::move(name)) {}

// Runs from the first question, not from the call itself, and is set once: later questions and
// repeated calls of the same object share one deadline.
void SettledCall::StartClock() {
    if (started_) return;
    started_ = true;
    deadline_ = Now() + bound;
}

bool SettledCall::TimeLeft() const { return !started_ || Now() < deadline_; }

// The first question is asked even with the deadline past. With a bound of 4000 ms and instant
// failures the pauses are 50, 100, 200 and 400, then six of 500, then the 250 that are left, and
// one last question follows at the deadline.
std::optional<bool> SettledCall::StandsAtServer(const std::string& entry) {
    StartClock();
    milliseconds pause{50};
    Presence presence = Ask(handle_, entry);
    while (presence == Presence::unknown && Now() < deadline_) {
        Wait(std::min(pause, std::chrono::duration_cast<milliseconds>(deadline_ - Now())));
        pause = std::min(pause * 2, milliseconds(500));
        presence = Ask(handle_, entry);
    }
    if (presence == Presence::unknown) return std::nullopt;
    return presence == Presence::there;
}

// A lost rename to the claim passes true: claim present means done, claim absent means it is made
// again. A lost delete passes false, and the two swap.
HostError SettledCall::MakeCall(bool doneWhenPresent, const std::function<HostError()>& call) {
    for (;;) {
        const HostError error = call();
        if (error != HostError::answerLost) return error;
        const std::optional<bool> present = StandsAtServer(claim_);
        if (!present) return HostError::answerLost;
        // Stays set when the call is then made again and refused, which lets a caller tell a
        // refusal after a lost answer from a plain one.
        settled_ = true;
        if (*present == doneWhenPresent) return HostError::none;
        // Not done: made again (its answer may be lost again, and asked about again).
        if (Now() >= deadline_) return HostError::answerLost;
    }
}

void SettledCall::Record(InFlight what) {
    // The first record of a claim stands, with its own what, and a second adds no line to the log.
    // The type is qualified because Record alone names this member function here.
    for (const hostpath::Record& r : records) {
        if (r.directory == directory_ && r.claim == claim_) return;
    }
    records.push_back({directory_, claim_, name_, what});
    std::string line = "[" + dos::JoinHostPath(directory_, name_) + "]: the answer to " + WhatText(what) +
                       " [" + claim_ + "] was lost, and the file server did not answer within " +
                       std::to_string(bound.count()) + " ms; recorded, to be settled at the next event";
    if (what == InFlight::deleteOfClaim) {
        line += " (counted as deleted: the claim is this node's, and is deleted then)";
    }
    Tell(line);
}

void SettledCall::TellSettled(InFlight what, std::string_view outcome) const {
    Tell("[" + dos::JoinHostPath(directory_, name_) + "]: the answer to " + WhatText(what) + " [" + claim_ +
         "] was lost; settled by asking the file server again: " + std::string(outcome));
}

void SettleRecordedClaims(ListingNotes& notes) {
    if (records.empty()) return;
    // Taken out, so that what a settlement records anew (its own lost answers) is kept.
    std::vector<Record> pending = std::move(records);
    // A moved-from vector has no promised content; clearing it makes the list surely empty before
    // records are added again.
    records.clear();
    for (Record& r : pending) {
        dos::UniqueFd directory;
        Presence presence = Presence::unknown;
        dos::HostStatus look;
        // Only the network file system the claim was made on can say: a mount gone since
        // leaves its bare mount point, a directory of this machine's own, which never held it.
        if (dos::OpenDirectoryHandle(r.directory, directory) == HostError::none &&
            dos::LookThrough(directory, look) == HostError::none &&
            OnNetworkFileSystem(look.device, r.directory)) {
            // Asked once, without pauses: a claim still in doubt waits for the next event instead
            // of using up a bound here.
            presence = Ask(directory, r.claim);
        }
        if (presence == Presence::unknown) {
            records.push_back(std::move(r));
            continue;
        }
        const std::string head = "[" + dos::JoinHostPath(r.directory, r.name) + "]: " + WhatText(r.what) +
                                 " [" + r.claim + "], recorded at an earlier event, settled: ";
        if (presence == Presence::absent) {
            // An absent claim means opposite things: a rename to it did not happen, while a delete
            // or put-back of it did.
            Tell(head + (r.what == InFlight::claim ? "it was not made; the file stayed as it was"
                                                   : "it was done then"));
            continue;
        }
        if (r.what == InFlight::deleteOfClaim) {
            SettledCall call(directory, r.directory, r.claim, r.name);
            const HostError error =
                call.Make(false, [&] { return dos::RemoveEntryIn(directory, r.claim); });
            if (error == HostError::answerLost) {
                // Moved back directly, not through Record, so the log does not tell the same claim
                // as newly recorded.
                records.push_back(std::move(r));
            } else if (error == HostError::none || dos::IsGoneAtServer(error)) {
                Tell(head + "it was not done then; the claim is deleted now");
            } else {
                // Not recorded again, so IsRecordedClaim no longer holds a sweep off it.
                Tell(head + "it was not done then, and the claim's delete failed now; it stays "
                            "for the sweep");
            }
            continue;
        }
        // A claim in doubt, or one not put back: put back, as a judged delete does.
        switch (PutBackClaim(directory, r.directory, r.claim, r.name)) {
            case PutBack::putBack:
                // The name was noted as deleted when the claim was made or in doubt, so the
                // listing has to hear that it is back.
                notes.NoteCreated(r.directory, r.name);
                Tell(head + "the claim is put back");
                break;
            case PutBack::superseded:
                Tell(head + "the claim is dropped: [" + dos::JoinHostPath(r.directory, r.name) +
                     "] has been made anew since");
                break;
            case PutBack::leftClaimed:
                Tell(head + "the claim could not be put back; it stays for the sweep");
                break;
            case PutBack::unsettled:
                records.push_back(std::move(r));
                break;
        }
    }
}

// Compares text only: "/srv/a/" finds a claim recorded under "/srv/a", but another spelling of the
// same path does not.
bool IsRecordedClaim(std::string_view directory, std::string_view claim) {
    const std::string wanted = WithoutTrailingSeparators(directory);
    for (const Record& r : records) {
        if (r.claim == claim && r.directory == wanted) return true;
    }
    return false;
}

std::size_t RecordedClaimCount() { return records.size(); }

}  // namespace hostpath
