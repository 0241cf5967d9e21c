// 56h, rename a file: a regular file only (DOS renames no link), and never over an existing
// name: put in place by a rename that refuses an existing target, else by a second link (which
// refuses one too) and the old name's removal. A placement whose answer is lost is settled by
// asking the server what it did.
#include "dos_error_from_host.h"
#include "dos_confirmed_names.h"
#include "dos_machine_state.h"
#include "platform/hostpath/hostpath_link_placement.h"
#include "dos_services.h"

namespace dos {

ServiceResult RenameFile(std::string_view oldName, std::string_view newName) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    ResolvedName from;
    if (const ErrorCode error = ResolveExistingFile(machine, SplitDosPath(oldName), from);
        error != kSuccess) {
        return error;
    }
    HostStatus st;
    if (const HostError error = LookAtHostEntry(from.HostPath(), st); error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::FinalName);
    }
    if (st.kind != HostEntryKind::regular) return kAccessDenied;
    // A new name that is found is not refused here: DOS never renames over an existing name,
    // and neither does the placement below, which is tried all the same, since a network file
    // system may show from its cache a file that another machine has deleted, and only the
    // server knows.
    ResolvedName to;
    if (const ErrorCode error = ResolveNameToMake(machine, newName, to); error != kSuccess) {
        return error;
    }
    UniqueFd fromDirectory;
    if (const HostError error = OpenHoldingDirectory(from, fromDirectory);
        error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::DirectoryPart);
    }
    UniqueFd toDirectory;
    if (const HostError error = OpenHoldingDirectory(to, toDirectory); error != HostError::none) {
        return ErrorFromHost(error, ErrorSite::DirectoryPart);
    }
    const std::string& source = from.hostName;
    const std::string& target = to.hostName;
    const HostError renameError =
        RenameWithoutReplacing(fromDirectory, source, toDirectory, target);
    if (renameError == HostError::answerLost) {
        // The server may have made the rename: asked again, by the names and the file.
        switch (hostpath::PlacementAfterLostRename(fromDirectory, source, toDirectory, target,
                                                   st.device, st.inode)) {
            case hostpath::Placement::placed:
                break;
            case hostpath::Placement::notPlaced:
                return ErrorFromHost(renameError, ErrorSite::FinalName);
            case hostpath::Placement::unknown:
                return kGeneralFailure;
        }
    } else if (renameError != HostError::none) {
        if (IsAlreadyThere(renameError)) return kAccessDenied;
        if (IsCrossDevice(renameError)) return kNotSameDevice;
        if (!IsRenameUnsupported(renameError)) {
            return ErrorFromHost(renameError, ErrorSite::FinalName);
        }
        if (const HostError linkError =
                LinkWithoutReplacing(fromDirectory, source, toDirectory, target);
            linkError != HostError::none) {
            if (IsAlreadyThere(linkError)) return kAccessDenied;
            // A network file system may answer a link with an error after the server made it:
            // the private name, still held, says what happened.
            switch (hostpath::PlacementAfterFailedLink(fromDirectory, source, linkError)) {
                case hostpath::Placement::placed:
                    break;
                case hostpath::Placement::unknown:
                    return kGeneralFailure;
                case hostpath::Placement::notPlaced:
                    // Refused, and not for want of links alone when the name turns out taken
                    // (sshfs answers a link onto a name another machine has just made so):
                    // taken as the name found taken. A look whose answer was lost says so too,
                    // since nothing was placed: the caller's next look at the name settles it.
                    if (linkError == HostError::notPermitted &&
                        hostpath::TargetAfterRefusedLink(toDirectory, target) !=
                            hostpath::TargetName::free) {
                        return kAccessDenied;
                    }
                    if (AreLinksUnsupported(linkError)) return kInvalidFunction;
                    return ErrorFromHost(linkError, ErrorSite::FinalName);
            }
        }
        static_cast<void>(RemoveEntryIn(fromDirectory, source));
    }
    machine.cache.NoteDeleted(from.directory, from.hostName);
    machine.cache.NoteCreated(to.directory, to.hostName);
    return kSuccess;
}

}  // namespace dos
