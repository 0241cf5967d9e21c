// Asking the file server again about what a find saw, where a network file system may have
// answered the find's look from its cache; and what the server showed, kept as the judgement
// that a later delete of the same name takes (DeleteIfStillJudged).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos_host_files.h"
#include "platform/dos/dos_resolved_name.h"

namespace hostpath {

// What the server showed of a plain name found beneath a host directory: the entry's host path
// (empty: nothing judged) and its stamp and size.
struct Judgement {
    std::string hostPath;
    dos::HostTime modified;
    std::uint64_t size = 0;

    bool Empty() const { return hostPath.empty(); }
};

// What the server answers about an entry that a look showed.
struct ServerAnswer {
    enum class Says : std::uint8_t {
        notAsked,  // a local file system: its answers are its own, the look stands
        nothing,   // gone at the server, or no regular file there, whatever the cache shows
        failed,    // the question failed: error holds what the host answered
        there,     // status is the server's, judgement what a delete may take
    };
    Says says = Says::notAsked;
    dos::HostError error = dos::HostError::none;
    dos::HostStatus status;
    Judgement judgement;
};

// Asks the server about found, which look showed: on a network file system the entry is opened
// and its attributes fetched through the handle from the server.
ServerAnswer AskServerAgain(const dos::ResolvedName& found, const dos::HostStatus& look);

}  // namespace hostpath
