// The one place where host errors (errno) become DOS error codes.
#pragma once

#include "dos_error.h"

namespace dos {

// What the failed host call was about, where the same errno means different things to DOS.
enum class ErrnoSite {
    FinalName,      // the file itself: a missing entry is "file not found"
    DirectoryPart,  // a directory on the way: a missing entry is "path not found"
    Read,           // reading a handle: an I/O error is a read fault
    Write,          // writing a handle: an I/O error is a write fault
};

// The DOS error code for errno err at site. Never 0.
ErrorCode ErrorFromErrno(int err, ErrnoSite site);

}  // namespace dos
