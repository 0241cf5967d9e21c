// Asking the file server itself, where a network file system may answer from its cache: the
// find of a plain name beneath a host directory confirms what it found by a look that the
// client must fetch from the server, the delete that follows deletes exactly the file that
// look showed (claimed first by a rename to a name of its own), and a placement whose answer
// was ambiguous is settled by asking about the private name that is still held.
//
// On a local file system none of this runs: its answers are its own.
#pragma once

#include <cstdint>
#include <string>

#include "dos_error.h"
#include "dos_host_files.h"

namespace dos {

struct FindRecord;
struct Machine;
struct ResolvedName;

// What a find beneath a host directory last showed of a plain name, as the server answered:
// the entry's host path (empty: nothing judged) and its stamp and size.
struct ServerJudgement {
    std::string hostPath;
    HostTime modified;
    std::uint64_t size = 0;
};

// True when the directory, on the device a look at an entry in it showed, lies on a network
// file system (FUSE, NFS, SMB/CIFS, 9P, AFS, Ceph, Coda). Asked of the host once per device.
bool OnNetworkFileSystem(std::uint64_t device, const std::string& directory);

// The find of a plain name filled record from look, which a network file system may have
// served from its cache. There, the entry is opened and its attributes fetched through the
// handle from the server: gone there, the find finds nothing; else record gets the server's
// stamp, size and read-only bit, and machine.judged what the server showed. Elsewhere record
// stands as it is and nothing is judged.
ErrorCode ConfirmFoundAtServer(Machine& machine, const ResolvedName& found,
                               const HostStatus& look, FindRecord& record);

// Deletes resolved, the name machine.judged was made of, only when the file under it is still
// the one judged: claimed by a rename to a name of this process's own (the one step that the
// server decides, so of several nodes one alone has it), judged again through a handle, then
// deleted. A claim that is not the judged file is put back without replacing anything that
// stands under the name meanwhile, and the delete answers "file not found".
ErrorCode DeleteJudgedAtServer(Machine& machine, const ResolvedName& resolved);

// What a link that answered linkError (not EEXIST) did: asked of the server through the
// private name source in directory, which this process still holds.
enum class Placement : std::uint8_t { placed, notPlaced, unknown };
Placement PlacementAfterFailedLink(const UniqueFd& directory, const std::string& source,
                                   int linkError);

}  // namespace dos
