/*
 * Runs a program as a child process with its output in a file, and makes sure it is reaped. The
 * constructor forks and executes it; from then on Running() does the polling, and WaitFor(),
 * Stop() and the destructor all go through it, so the exit code is recorded in one place.
 * RunToEnd() puts these steps together for a program that should finish within a limit.
 */
#include "tests/netfs/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace netfs_test {

namespace {

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // The compared lengths take in the equals sign, so a variable such as TZDIR is kept.
        if (std::strncmp(*e, "DOS_CLOCK=", 10) != 0 && std::strncmp(*e, "TZ=", 3) != 0) {
            env.emplace_back(*e);
        }
    }
    env.insert(env.end(), entries.begin(), entries.end());
    return env;
}

// The pointers borrow the strings' own buffers, so texts must stay alive and unchanged until
// execve; the closing null marks the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::filesystem::path& directory,
                           const std::vector<std::string>& environment,
                           const std::filesystem::path& outFile)
    : outFile_(outFile) {
    // Everything the child needs is made before the fork: the child only calls what is safe.
    std::vector<std::string> args = arguments;
    std::vector<std::string> env = EnvironmentWith(environment);
    auto argv = Pointers(args);
    auto envp = Pointers(env);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0) throw std::runtime_error("cannot open the output of " + arguments[0]);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Should the test die, the kernel ends this program with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl took effect would send no signal; the changed parent pid
        // reveals that case.
        if (getppid() != parent) _exit(125);
        dup2(in, 0);
        // The copies made by dup2 lack the close-on-exec flag, so the program keeps just these and
        // not out and in themselves.
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(directory.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(in);
    if (pid < 0) throw std::runtime_error("cannot start " + arguments[0]);
    pid_ = pid;
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Running() {
    // Once reaped, the pid may belong to another process, so it is never waited for or signalled
    // again.
    if (ended_ || pid_ < 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !ended_;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running()) {
        // The limit is tested after Running(), so even a limit of 0 polls once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    if (WaitFor(grace)) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    // exitCode_ stays -1 here, as the status of a killed program is not kept.
    ended_ = true;
}

std::string ChildProcess::Output() const {
    std::ifstream in(outFile_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Finished RunToEnd(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                  const std::vector<std::string>& environment, const std::filesystem::path& outFile,
                  std::chrono::milliseconds limit) {
    ChildProcess child(arguments, directory, environment, outFile);
    Finished finished;
    if (!child.WaitFor(limit)) {
        child.Stop(std::chrono::milliseconds(0));
        finished.timedOut = true;
    }
    finished.exitCode = child.ExitCode();
    finished.output = child.Output();
    return finished;
}

}  // namespace netfs_test
