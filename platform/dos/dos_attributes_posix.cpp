/*
 * Builds the DOS attribute byte straight from a POSIX stat result, taking one type bit from the
 * mode and then adding read-only and hidden independently.
 */
#include "dos_attributes.h"

#include "find_record.h"

namespace dos {

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

std::uint8_t AttributesOf(const struct stat& st, std::string_view hostName) {
    std::uint8_t attributes = 0;
    if (S_ISDIR(st.st_mode)) {
        attributes |= kAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
        attributes |= kAttrArchive;
    } else {
        // A symbolic link also ends here when st describes the link itself.
        attributes |= kAttrSystem;
    }
    if (IsReadOnly(st)) attributes |= kAttrReadOnly;
    if (!hostName.empty() && hostName.front() == '.') attributes |= kAttrHidden;
    return attributes;
}

}  // namespace dos
