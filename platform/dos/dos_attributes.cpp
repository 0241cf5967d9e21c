/*
 * Turns a host entry's status and name into the DOS attribute byte, and judges from such a status
 * alone whether an open would be allowed, without asking the host again.
 */
#include "dos_attributes.h"

#include "find_record.h"

namespace dos {

bool IsReadOnly(const HostStatus& st) { return !st.ownerWritable; }

bool LookDecidesAccess(const HostStatus& st, const HostIdentity& identity) {
    return identity.overridesPermissions || st.owner == identity.user;
}

bool LookAllows(const HostStatus& st, const HostIdentity& identity, bool reads, bool writes) {
    // Tested before the override, which does not lift it: an unchangeable file refuses writing
    // even then, yet may still be read.
    if (writes && st.unchangeable) return false;
    if (identity.overridesPermissions) return true;
    // The owner's three bits: mode 0440 gives 4, so reading passes and writing fails.
    const unsigned bits = (st.permissions >> 6) & 07u;
    return (!reads || (bits & 04u) != 0) && (!writes || (bits & 02u) != 0);
}

std::uint8_t AttributesOf(const HostStatus& st, std::string_view hostName) {
    std::uint8_t attributes = 0;
    switch (st.kind) {
        case HostEntryKind::directory:
            attributes |= kAttrDirectory;
            break;
        case HostEntryKind::regular:
            attributes |= kAttrArchive;
            break;
        case HostEntryKind::link:
        case HostEntryKind::other:
            attributes |= kAttrSystem;
            break;
    }
    if (IsReadOnly(st)) attributes |= kAttrReadOnly;
    if (!hostName.empty() && hostName.front() == '.') attributes |= kAttrHidden;
    return attributes;
}

}  // namespace dos
