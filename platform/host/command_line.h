// bbshost's command line:
//   bbshost --module FILE --path DIR [--name NAME] [--caller NAME] [--menu NAME]
//           [--config FILE] [--log FILE] [--runs N] [--every SECONDS] [--keys TEXT] [-- ARG...]
// An option's value follows it as the next argument or after '=' (--runs=3).
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/host/host_session.h"

namespace host {

struct CommandLineError {
    std::string message;
};

// The session settings that args (without the program name) give, or what is wrong with them.
std::variant<SessionSettings, CommandLineError> ParseCommandLine(
    const std::vector<std::string>& args);

// The usage text.
std::string Usage();

}  // namespace host
