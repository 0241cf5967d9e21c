/*
 * Answers from a HostStatus alone, without asking the host again, what DOS attributes an entry has
 * and whether an identity may open it. IsReadOnly looks only at the owner's write permission,
 * whoever is running, while HostAllows weighs the identity.
 */
#include "dos_attributes.h"

#include <algorithm>

#include "find_record.h"

namespace dos {

bool IsReadOnly(const HostStatus& st) { return !st.ownerWritable; }

bool HostAllows(const HostStatus& st, const HostIdentity& identity, bool reads, bool writes) {
    // Tested before the user 0 shortcut, so that user cannot write such a file either.
    if (writes && st.unchangeable) return false;
    if (identity.user == 0) return true;
    unsigned shift = 0;  // the others' bits
    // The first class that matches decides alone. With permissions 0640 a group member gets shift
    // 3 and bits 4: reading is allowed, writing is not, and the others' bits are never consulted.
    if (st.owner == identity.user) {
        shift = 6;
    } else if (st.group == identity.group ||
               std::find(identity.groups.begin(), identity.groups.end(), st.group) !=
                   identity.groups.end()) {
        shift = 3;
    }
    const unsigned bits = (st.permissions >> shift) & 07u;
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
