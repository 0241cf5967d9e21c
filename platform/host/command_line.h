// bbshost's command line, from one table of its options (kOptions, command_line.cpp): the
// parser, the usage (the synopsis) and the help all come from it, and the documents' synopses
// and option lists are checked against it (tests/documents). An option's value follows it as
// the next argument or after '=' (--runs=3). Names are taken whole (no abbreviations), in any
// order; a later option replaces an earlier one; "--" ends the options, the rest being the
// module's arguments.
#pragma once

#include <string>
#include <string_view>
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

// An option as its row of the table spells it: the name without "--", the name of its value
// ("" for an option that takes none), whether a session needs it, and its line of the help.
struct OptionSpelling {
    std::string_view name;
    std::string_view valueName;
    bool required;
    std::string_view meaning;
};

// Every option, in the order of the synopsis.
std::vector<OptionSpelling> OptionSpellings();

// The usage lines (the synopsis), and the help: the usage with a line per option.
std::string Usage();
std::string Help();
// "bbshost VERSION", the version of the build.
std::string VersionText();

}  // namespace host
