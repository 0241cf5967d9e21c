// How the host layer reports what went wrong: the platform's Result (platform/result/result.h)
// with the host's Problem as its error, a value or the problem, never both, [[nodiscard]].
//
//   Result<std::string> text = ReadConfigFile(file);
//   if (!text) return Problem{kExitBadConfig, "configuration file: " + text.Error().text};
//
// A problem carries bbshost's exit code where the step that found it decides one (0 where the
// caller does). The plug-in interface keeps its own ways (a long jump to end a call, an
// exception to end a call at an empty slot), as a plug-in's frames must be crossed.
#pragma once

#include <string>

#include "platform/result/result.h"

namespace host {

struct Problem {
    int exitCode = 0;
    std::string text;
};

template <typename T = void>
using Result = platform::Result<T, Problem>;

// The success of a step that gives no value.
inline Result<void> Done() { return {}; }

}  // namespace host
