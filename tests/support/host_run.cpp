#include "tests/support/host_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/host_files.h"

extern char** environ;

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
    if (o.withArguments) {
        args.push_back("--");
        args.insert(args.end(), o.arguments.begin(), o.arguments.end());
    }
    return args;
}

// The test's own environment with the clock pinned and the time zone fixed.
std::vector<std::string> Environment(const std::string& clock) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "DOS_CLOCK=", 10) != 0 && std::strncmp(*e, "TZ=", 3) != 0) {
            env.emplace_back(*e);
        }
    }
    env.push_back("TZ=UTC");
    env.push_back("DOS_CLOCK=" + clock);
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& t : texts) {
        pointers.push_back(t.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

int Spawn(std::vector<std::string> args, std::vector<std::string> env,
          const std::filesystem::path& outFile, const std::filesystem::path& errFile) {
    auto argv = Pointers(args);
    auto envp = Pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The caller's input is not a terminal: the host never waits for Enter.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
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
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

HostResult RunHost(const HostOptions& options) {
    const auto dir = options.logFile.parent_path();
    const auto outFile = dir / "host.out";
    HostResult result;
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
            value = line.substr(prefix.size());
        }
    }
    return value;
}

}  // namespace bbs_test
