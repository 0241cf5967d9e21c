// Descriptors 0, 1 and 2 as a program expects them to be.
#pragma once

namespace host {

// Opens /dev/null on each of 0, 1 and 2 that is closed, so that no file opened later takes
// their place (a log on descriptor 1 would receive the caller's output). Call before anything
// is opened. Returns false when one could not be made valid.
bool MakeStandardDescriptorsValid();

}  // namespace host
