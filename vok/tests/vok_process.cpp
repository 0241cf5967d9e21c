/*
 * Puts together the command and environment for one run of the vok binary and hands them to
 * RunProgram with a limit of 60 seconds.
 */
#include "vok_process.h"

#include <chrono>

VokProcessRun RunVokProcess(const std::string& directory, const std::vector<std::string>& args,
                            const VokProcessOptions& options) {
    // The tracer's words come first, so vok becomes its argument; without a tracer, vok itself is
    // the program.
    std::vector<std::string> command = options.tracer;
    command.push_back(VOK_BINARY);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> environment = {"TZ=UTC", "DOS_CLOCK=2024-06-15 12:00:00",
                                            "PATH=/usr/bin:/bin"};
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    // LeakSanitizer cannot work in a process that a tracer holds (a sanitizer build only).
    if (!options.tracer.empty()) environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    bbs_test::ProgramStreams streams;
    streams.output = options.output;
    streams.closeInput = options.closeInput;
    // Keeps settings of the calling shell, such as COLUMNS, from changing the result.
    streams.inheritEnvironment = false;
    return bbs_test::RunProgram(command, directory, environment, std::chrono::seconds(60), streams);
}
