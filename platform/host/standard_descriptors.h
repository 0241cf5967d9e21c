// Descriptors 0, 1 and 2 as a program expects them to be.
#pragma once

#include "platform/result/result.h"

namespace host {

// What MakeStandardDescriptorsValid found.
struct StandardDescriptors {
    bool outputClosed = false;  // descriptor 1 was closed: the caller's output has nowhere to go
};

// A closed standard descriptor that /dev/null could not be opened on.
struct DescriptorUnusable {
    int fd;
};

// Opens /dev/null on each of 0, 1 and 2 that is closed, so that no file opened later takes
// their place (a log on descriptor 1 would receive the caller's output). Call before anything
// is opened. Fails on the first descriptor it cannot fill; the ones after it are left as found.
platform::Result<StandardDescriptors, DescriptorUnusable> MakeStandardDescriptorsValid();

}  // namespace host
