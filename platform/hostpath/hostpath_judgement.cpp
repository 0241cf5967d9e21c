#include "hostpath_judgement.h"

#include "hostpath_network_file_system.h"

namespace hostpath {

using dos::HostError;

ServerAnswer AskServerAgain(const dos::ResolvedName& found, const dos::HostStatus& look) {
    ServerAnswer answer;
    if (!OnNetworkFileSystem(look.device, found.directory)) return answer;
    // A handle that went stale at the server between its open and the look through it (or the
    // open's own handle) held a file that is gone there, but the name may hold another by now
    // (one put in its place): a fresh open asks about the name again. A file gone at every ask
    // is gone, as a name the server holds no entry for.
    constexpr int kAsks = 3;
    for (int ask = 1;; ++ask) {
        dos::UniqueFd fd;
        HostError error = dos::OpenForLookAtServer(found, fd);
        if (error == HostError::none) error = dos::LookAtServer(fd, answer.status);
        if (error == HostError::staleAtServer && ask < kAsks) continue;
        if (dos::IsGoneAtServer(error) || dos::IsNotADirectory(error)) {
            answer.says = ServerAnswer::Says::nothing;
            return answer;
        }
        if (error != HostError::none) {
            answer.says = ServerAnswer::Says::failed;
            answer.error = error;
            return answer;
        }
        break;
    }
    if (answer.status.kind != dos::HostEntryKind::regular) {
        answer.says = ServerAnswer::Says::nothing;
        return answer;
    }
    answer.says = ServerAnswer::Says::there;
    answer.judgement = Judgement{found.HostPath(), answer.status.modified, answer.status.size};
    return answer;
}

}  // namespace hostpath
