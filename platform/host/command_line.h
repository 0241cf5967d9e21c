// bbshost's command line, from one table of its options (command_line.cpp): the parser, the
// usage and the help all come from it.
//   bbshost --module FILE --path DIR [--name NAME] [--caller NAME] [--menu NAME]
//           [--config FILE] [--log FILE] [--runs N] [--every SECONDS] [--keys TEXT] [-- ARG...]
//   bbshost --help | --version
// An option's value follows it as the next argument or after '=' (--runs=3). Names are taken
// whole (no abbreviations), in any order; a later option replaces an earlier one; "--" ends the
// options, the rest being the module's arguments.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/host/host_session.h"

namespace host {

struct CommandLineError {
    std::string message;
};

// --help or --version: print and end with 0, running no session.
enum class CommandLineRequest { help, version };

using ParsedCommandLine = std::variant<SessionSettings, CommandLineError, CommandLineRequest>;

// The session settings that args (without the program name) give, a request for the help or
// the version, or what is wrong with them.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage lines (the synopsis), and the help: the usage with a line per option.
std::string Usage();
std::string Help();
// "bbshost VERSION", the version of the build.
std::string VersionText();

}  // namespace host
