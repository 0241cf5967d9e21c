#include "hostpath_judgement.h"

#include "hostpath_network_file_system.h"

namespace hostpath {

using dos::HostError;

ServerAnswer AskServerAgain(const dos::ResolvedName& found, const dos::HostStatus& look) {
    ServerAnswer answer;
    if (!OnNetworkFileSystem(look.device, found.directory)) return answer;
    dos::UniqueFd fd;
    if (const HostError error = dos::OpenForLookAtServer(found, fd); error != HostError::none) {
        const bool gone = dos::IsNoEntry(error) || dos::IsNotADirectory(error);
        answer.says = gone ? ServerAnswer::Says::nothing : ServerAnswer::Says::failed;
        answer.error = gone ? HostError::none : error;
        return answer;
    }
    if (const HostError error = dos::LookAtServer(fd, answer.status); error != HostError::none) {
        answer.says = ServerAnswer::Says::failed;
        answer.error = error;
        return answer;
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
