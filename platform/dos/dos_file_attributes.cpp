// 4300h, get a file's attributes: of the entry a find has just handed over from the find's own
// look (or none, for a plain name the find has just found missing), of any other name from a
// look at it.
#include "dos_attributes.h"
#include "dos_confirmed_names.h"
#include "dos_machine_state.h"
#include "dos_services.h"

namespace dos {

ServiceResult GetAttributes(std::string_view name, std::uint16_t& attributes) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if (const FoundEntry* found = HandedOver(machine, name)) {
        // The entry a find has just reported and looked at, by the name the caller built from
        // the pattern and the record; still held for the open that follows.
        attributes = AttributesOf(found->status, found->resolved.hostName);
        return kSuccess;
    }
    // The name a find of it has just found missing, by the same rule.
    if (machine.cache.Missing(name)) return kFileNotFound;
    ResolvedName resolved;
    const DosPath path = SplitDosPath(name);
    const Resolution resolution =
        ResolvePath(path, machine.config.drives, machine.cache, resolved, Verification::byCaller);
    switch (resolution) {
        case Resolution::BadDirectory:
            return kPathNotFound;
        case Resolution::BadName:
        case Resolution::Absent:
            return kFileNotFound;
        case Resolution::LeadsOut:
            return kAccessDenied;
        case Resolution::Found:
        case Resolution::DirectoryItself:
            break;
    }
    HostStatus st;
    if (const ErrorCode error = StatResolved(machine, path, resolved, st); error != kSuccess) {
        return error;
    }
    attributes = AttributesOf(st, resolved.hostName);
    return kSuccess;
}

}  // namespace dos
