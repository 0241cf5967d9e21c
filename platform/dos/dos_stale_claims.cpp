// The host's sweep of stale claims, run under the machine's lock so that the directory cache
// hears of every claim put back.
#include "dos_machine_state.h"
#include "dos_stale_claims.h"
#include "platform/hostpath/hostpath_stale_claims.h"

namespace dos {

std::vector<std::string> PutBackStaleClaimsUnder(std::string_view base) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return hostpath::PutBackStaleClaimsUnder(base, machine.cache);
}

}  // namespace dos
