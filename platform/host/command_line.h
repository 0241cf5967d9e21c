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
#include <vector>

#include "platform/host/host_session.h"
#include "platform/result/result.h"

namespace host {

struct CommandLineError {
    std::string message;
};

// What a command line asks for: a session, or the help or the version (print and end with 0,
// running no session).
enum class CommandLineRequest { session, help, version };

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::session;
    SessionSettings settings;  // for a session; the defaults with help or version
};

using ParsedCommandLine = platform::Result<CommandLine, CommandLineError>;

// What args (without the program name) ask for: a session with its settings, the help or the
// version; or what is wrong with them.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage lines (the synopsis), and the help: the usage with a line per option.
std::string Usage();
std::string Help();
// "bbshost VERSION", the version of the build.
std::string VersionText();

}  // namespace host
