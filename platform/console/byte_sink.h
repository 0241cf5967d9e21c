// Where a renderer's bytes go: a file descriptor for programs, a string for tests.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace console {

using ByteSink = std::function<void(std::string_view bytes)>;

// What a descriptor sink learnt about its own delivery: whether some bytes could not be
// written, and the error of the first write that failed. The program reads it at its end.
struct SinkDelivery {
    bool failed = false;
    int error = 0;
};

// Writes every byte to fd, resuming after short writes and interrupts. When the descriptor
// fails (a closed pipe, a full disk) the failure is noted in delivery, if given, and every
// later byte is dropped without another write: lost output must not stop the program's work.
// Ignores SIGPIPE for the whole process, so that a pipe without a reader fails the write
// instead of ending it.
ByteSink FileDescriptorSink(int fd, std::shared_ptr<SinkDelivery> delivery = {});

}  // namespace console
