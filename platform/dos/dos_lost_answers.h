// Answers of the file server lost in flight, for the host: how many host calls have answered
// so (an I/O error, a connection closed or timed out), and the claims whose lost answers were
// not settled in the call (platform/hostpath/hostpath_lost_answers.h), settled under the DOS
// machine's lock so that the directory cache hears of each name put back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace dos {

// How many host calls so far answered that the answer was lost.
std::uint64_t HostAnswersLost();
// Whether the host's error number says that the answer did not come (an I/O error, the
// connection closed, reset or timed out, no route, the host down): an outage, not a refusal.
bool IsAnswerLostError(int hostError);

// How long a call whose answer is lost goes on asking the file server, and where the lines that
// tell each settlement go.
void SetLostAnswerBound(std::chrono::milliseconds bound);
void SetSettlementLog(std::function<void(std::string_view line)> log);

// Settles the claims recorded by earlier events, each where the server answers now; with none
// recorded nothing is called. Returns how many stay recorded.
std::size_t SettleRecordedClaims();

}  // namespace dos
