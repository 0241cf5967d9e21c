// Where a renderer's bytes go: a file descriptor for programs, a string for tests.
#pragma once

#include <functional>
#include <string_view>

namespace console {

using ByteSink = std::function<void(std::string_view bytes)>;

// Writes every byte to fd, resuming after short writes and interrupts; gives up silently when
// the descriptor fails (a closed pipe must not stop the program's work). Ignores SIGPIPE for
// the whole process, so that a pipe without a reader fails the write instead of ending it.
ByteSink FileDescriptorSink(int fd);

}  // namespace console
