/*
 * Passes the settling bound and the log on to hostpath, and settles recorded claims with the
 * machine's mutex held.
 */
#include "dos_lost_answers.h"

#include "dos_machine_state.h"
#include "platform/hostpath/hostpath_lost_answers.h"

namespace dos {

void SetLostAnswerBound(std::chrono::milliseconds bound) { hostpath::SetSettleBound(bound); }

void SetSettlementLog(std::function<void(std::string_view line)> log) {
    hostpath::SetSettlementLog(std::move(log));
}

std::size_t SettleRecordedClaims() {
    // Returns before TheMachine(), which would make the machine on first use.
    if (hostpath::RecordedClaimCount() == 0) return 0;
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    hostpath::SettleRecordedClaims(machine.cache);
    return hostpath::RecordedClaimCount();
}

}  // namespace dos
