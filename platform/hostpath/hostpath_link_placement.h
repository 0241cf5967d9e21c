// What a link that failed, or a rename whose answer was lost, did after all, asked of the
// server: a network file system's client may report a placement as failed that the server made.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos_host_files.h"

namespace hostpath {

// What a link that answered linkError (not nameTaken) did: asked of the server through the
// private name source in directory, which this process still holds.
enum class Placement : std::uint8_t { placed, notPlaced, unknown };
Placement PlacementAfterFailedLink(const dos::UniqueFd& directory, const std::string& source,
                                   dos::HostError linkError);

// What a link refused with notPermitted says of its target name, asked of the server through
// target in directory: sshfs answers so a link onto a name that another machine made a moment
// ago while this client still took it for missing (the kernel answers nameTaken only for a name
// its client knows), and smbnetfs every link. Taken when the server holds an entry of that name
// (whatever it is), free when it holds none, unknown when the look's answer was lost.
enum class TargetName : std::uint8_t { taken, free, unknown };
TargetName TargetAfterRefusedLink(const dos::UniqueFd& directory, const std::string& target);

// What a rename of source (in fromDirectory) to target (in toDirectory) whose answer was lost
// did, asked of the server again while it answers within the settle bound
// (hostpath_lost_answers.h): source still there, not placed; source gone and target the file
// that source held (device and inode, as looked at before the rename), placed; anything else
// (source gone and target missing or another file, or no answer) unknown: the file may have
// been renamed and acted on at once, or taken by someone else.
Placement PlacementAfterLostRename(const dos::UniqueFd& fromDirectory, const std::string& source,
                                   const dos::UniqueFd& toDirectory, const std::string& target,
                                   std::uint64_t device, std::uint64_t inode);

}  // namespace hostpath
