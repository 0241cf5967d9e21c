// The process's standard descriptors 0, 1 and 2, made safe before a program opens anything.
#pragma once

namespace console {

// Which of the standard descriptors were closed when the program started.
struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open. A file that the program
// opens later then never takes one of their numbers, so screen output or a message can never
// land in it. Call first thing in main; returns which descriptors were closed.
ClosedStandardStreams OpenMissingStandardStreams();

}  // namespace console
