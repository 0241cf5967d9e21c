// What a caller keeps of the listings of host directories (the DOS layer's directory cache),
// told of each entry that this part takes away or puts back, at the moment it does so.
#pragma once

#include <string>
#include <string_view>

namespace hostpath {

class ListingNotes {
public:
    virtual void NoteDeleted(const std::string& directory, std::string_view hostName) = 0;
    virtual void NoteCreated(const std::string& directory, std::string_view hostName) = 0;

protected:
    ~ListingNotes() = default;
};

}  // namespace hostpath
