// Descriptors 0, 1 and 2 as a program expects them to be.
#pragma once

namespace host {

// What MakeStandardDescriptorsValid found and did.
struct StandardDescriptors {
    bool valid = true;          // false: one of them could not be opened on /dev/null
    bool outputClosed = false;  // descriptor 1 was closed: the caller's output has nowhere to go
};

// Opens /dev/null on each of 0, 1 and 2 that is closed, so that no file opened later takes
// their place (a log on descriptor 1 would receive the caller's output). Call before anything
// is opened.
StandardDescriptors MakeStandardDescriptorsValid();

}  // namespace host
