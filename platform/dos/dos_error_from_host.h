// The one place where host errors (HostError) become DOS error codes.
#pragma once

#include "dos_error.h"
#include "platform/dos/dos_host_files.h"

namespace dos {

// What the failed host call was about, where the same failure means different things to DOS.
enum class ErrorSite {
    FinalName,      // the file itself: a missing entry is "file not found"
    DirectoryPart,  // a directory on the way: a missing entry is "path not found"
    Read,           // reading a handle: an I/O error is a read fault
    Write,          // writing a handle: an I/O error is a write fault
};

// The DOS error code for the host's answer error at site. Never 0.
ErrorCode ErrorFromHost(HostError error, ErrorSite site);

}  // namespace dos
