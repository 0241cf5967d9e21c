#include "hostpath_judgement.h"

#include "hostpath_network_file_system.h"

namespace hostpath {

ServerAnswer AskServerAgain(const dos::ResolvedName& found, const dos::HostStatus& look) {
    ServerAnswer answer;
    if (!OnNetworkFileSystem(look.device, found.directory)) return answer;
    dos::UniqueFd fd;
    if (const int error = dos::OpenForLookAtServer(found, fd); error != 0) {
        const bool gone = dos::IsNoEntry(error) || dos::IsNotADirectory(error);
        answer.says = gone ? ServerAnswer::Says::nothing : ServerAnswer::Says::failed;
        answer.error = gone ? 0 : error;
        return answer;
    }
    if (const int error = dos::LookAtServer(fd, answer.status); error != 0) {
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
