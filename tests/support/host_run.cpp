/*
 * Turns a set of options into the host's command line, runs it as a child process and picks
 * results out of its output and log. Starting and waiting are separate steps, so that a test can
 * have several hosts running before it waits for each; RunHost joins the two and then reads the
 * output files. The log and summary readers work on finished text and need no process.
 */
#include "tests/support/host_run.h"

#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/host_files.h"
#include "tests/support/run_program.h"

namespace bbs_test {

namespace {

std::vector<std::string> CommandLine(const HostOptions& o) {
    std::vector<std::string> args = {o.hostProgram.string(), "--module", o.module.string(),
                                     "--path", o.hostPath.string(), "--caller", o.caller,
                                     "--menu", o.menu, "--log", o.logFile.string(),
                                     "--runs", std::to_string(o.runs)};
    if (!o.configFile.empty()) {
        args.insert(args.end(), {"--config", o.configFile.string()});
    }
    if (!o.name.empty()) {
        args.insert(args.end(), {"--name", o.name});
    }
    if (o.every > 0) {
        args.insert(args.end(), {"--every", std::to_string(o.every)});
    }
    if (!o.keys.empty()) {
        args.insert(args.end(), {"--keys", o.keys});
    }
    // The separator goes in even when arguments is empty, and this block stays last, since what
    // follows "--" belongs to the module's arguments and not to the host's options.
    if (o.withArguments) {
        args.push_back("--");
        args.insert(args.end(), o.arguments.begin(), o.arguments.end());
    }
    return args;
}

// The changes to the test's own environment: the clock pinned and the time zone fixed.
std::vector<std::string> Environment(const std::string& clock) {
    return {"TZ=UTC", "DOS_CLOCK=" + clock};
}

// Starts the program in the test's current directory; returns its process id.
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::filesystem::path& outFile, const std::filesystem::path& errFile) {
    const int pid = StartProgramInto(args, std::filesystem::current_path(), env, outFile, errFile);
    // Negative when an output file cannot be opened or the fork fails. A program that cannot be
    // executed still gets a process id and shows up later as exit code 127.
    if (pid < 0) {
        throw std::runtime_error("cannot start " + args[0]);
    }
    return pid;
}

std::filesystem::path ErrFile(const std::filesystem::path& outFile) {
    std::filesystem::path errFile = outFile;
    errFile += ".err";
    return errFile;
}

}  // namespace

int StartHost(const HostOptions& options, const std::filesystem::path& outFile) {
    return Spawn(CommandLine(options), Environment(options.clock), outFile, ErrFile(outFile));
}

int StartProgram(const std::vector<std::string>& arguments, const std::filesystem::path& outFile,
                 const std::string& clock) {
    return Spawn(arguments, Environment(clock), outFile, ErrFile(outFile));
}

int WaitHost(int pid) {
    int status = 0;
    // A child can be collected once; a second wait for the same pid fails and gives -1.
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    // Death by a signal is reported as a shell does: SIGKILL, number 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

HostResult RunHost(const HostOptions& options) {
    const auto dir = options.logFile.parent_path();
    // The name is fixed, so runs that overlap need log files in different directories. A later run
    // overwrites the output of an earlier one.
    const auto outFile = dir / "host.out";
    HostResult result;
    // The wait has no time limit, and the files are read after it because the output is complete
    // only then.
    result.exitCode = WaitHost(StartHost(options, outFile));
    result.out = ReadWholeFile(outFile);
    result.err = ReadWholeFile(ErrFile(outFile));
    return result;
}

std::vector<std::string> AllLogLines(const std::filesystem::path& logFile) {
    std::vector<std::string> lines;
    std::ifstream in(logFile);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> LogLinesOf(const std::filesystem::path& logFile, const std::string& source) {
    // A line reads "YYYY-MM-DD HH:MM:SS [SOURCE] text".
    const std::string tag = "[" + source + "] ";
    std::vector<std::string> texts;
    for (const auto& line : AllLogLines(logFile)) {
        // The date and time take 19 characters and a blank, so the tag starts at 20. With source
        // NODRIX the tag is 9 long and the text begins at 29. The length test comes first because
        // compare throws when 20 lies beyond the end of a short line.
        if (line.size() >= 20 + tag.size() && line.compare(20, tag.size(), tag) == 0) {
            texts.push_back(line.substr(20 + tag.size()));
        }
    }
    return texts;
}

std::string SummaryValue(const std::string& out, const std::string& key) {
    std::istringstream lines(out);
    const std::string prefix = key + ": ";
    std::string value;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) {
            // The search goes on after a match, so the last line with this key wins over earlier
            // output that begins the same way.
            value = line.substr(prefix.size());
        }
    }
    return value;
}

}  // namespace bbs_test
