#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/support/host_files.h"

extern char** environ;

namespace bbs_test {

namespace {

// The variable that an environment entry sets or removes: the text before '=', or all of it.
std::string VariableOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The child's environment, as the header says: this process's (when inherited), then each
// entry in turn setting or removing a variable.
std::vector<std::string> EnvironmentFor(const std::vector<std::string>& entries, bool inherit) {
    std::vector<std::string> environment;
    if (inherit) {
        for (char** variable = environ; *variable != nullptr; ++variable) {
            environment.emplace_back(*variable);
        }
    }
    for (const std::string& entry : entries) {
        const std::string name = VariableOf(entry);
        std::erase_if(environment, [&](const std::string& e) { return VariableOf(e) == name; });
        if (entry.find('=') != std::string::npos) environment.push_back(entry);
    }
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The descriptor that becomes the child's standard output: outFd, pipeWriter, /dev/full (opened
// here), or -1 for none.
int OutputDescriptor(const ProgramStreams& streams, int outFd, int pipeWriter, int& opened) {
    switch (streams.output) {
        case ProgramOutput::kFile: return outFd;
        case ProgramOutput::kPipeWithoutReader: return pipeWriter;
        case ProgramOutput::kFullDisk: return opened = open("/dev/full", O_WRONLY | O_CLOEXEC);
        case ProgramOutput::kClosed: return -1;
    }
    return -1;
}

// Forks the program with its streams set up; returns its process id, or -1. Everything the
// child needs is made before the fork, so that between fork and exec it only calls what is
// safe there, whatever threads the test runs. Errors go to errFd (which may be outFd).
pid_t Launch(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
             const std::vector<std::string>& environment, const ProgramStreams& streams,
             int outFd, int errFd, int pipeWriter) {
    if (arguments.empty()) return -1;
    std::vector<std::string> args = arguments;
    std::vector<std::string> env = EnvironmentFor(environment, streams.inheritEnvironment);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    const std::string where = directory.string();
    const int in = streams.closeInput ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);
    int opened = -1;
    const int out = OutputDescriptor(streams, outFd, pipeWriter, opened);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Should the test die, the kernel ends the program with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(125);
        // A group of its own: the test can end the program with every process it started.
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        if (streams.closeInput ? close(0) != 0 && errno != EBADF : dup2(in, 0) != 0) _exit(125);
        if (dup2(errFd, 2) != 2) _exit(125);
        if (streams.output == ProgramOutput::kClosed ? close(1) != 0 && errno != EBADF
                                                     : dup2(out, 1) != 1) {
            _exit(125);
        }
        // Descriptors the test itself was given without close-on-exec stay with the test too.
        close_range(3, ~0U, 0);
        if (chdir(where.c_str()) != 0) _exit(126);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (in >= 0) close(in);
    if (opened >= 0) close(opened);
    return pid;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory,
                      const std::vector<std::string>& environment, std::chrono::seconds limit,
                      const ProgramStreams& streams) {
    // Output goes to files rather than pipes, so a child that writes much never blocks on us.
    // Every descriptor made here is close-on-exec: the program gets only its three streams.
    char outName[] = "/tmp/program-run-XXXXXX";
    const int outFd = mkostemp(outName, O_CLOEXEC);
    char errName[] = "/tmp/program-run-XXXXXX";
    const int errFd = mkostemp(errName, O_CLOEXEC);
    ProgramRun run;
    int pipeEnds[2] = {-1, -1};
    if (outFd < 0 || errFd < 0) return run;
    if (streams.output == ProgramOutput::kPipeWithoutReader) {
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
        close(pipeEnds[0]);
    }
    const pid_t pid = Launch(arguments, directory, environment, streams, outFd, errFd, pipeEnds[1]);
    close(outFd);
    close(errFd);
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    if (pid < 0) {
        unlink(outName);
        unlink(errName);
        return run;
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);  // its group: the processes it started end with it
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = ReadWholeFile(outName);
    run.err = ReadWholeFile(errName);
    unlink(outName);
    unlink(errName);
    return run;
}

int StartProgramInto(const std::vector<std::string>& arguments,
                     const std::filesystem::path& directory,
                     const std::vector<std::string>& environment,
                     const std::filesystem::path& outFile, const std::filesystem::path& errFile) {
    const int outFd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t pid = -1;
    if (outFd >= 0 && errFd >= 0) pid = Launch(arguments, directory, environment, {}, outFd, errFd, -1);
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
    return pid;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::filesystem::path& directory,
                           const std::vector<std::string>& environment,
                           const std::filesystem::path& outFile)
    : outFile_(outFile) {
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw std::runtime_error("cannot open " + outFile.string());
    const pid_t pid = Launch(arguments, directory, environment, {}, out, out, -1);
    close(out);
    if (pid < 0) throw std::runtime_error("cannot start " + arguments.at(0));
    pid_ = pid;
}

ChildProcess::ChildProcess(const std::function<void()>& body) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(125);
        try {
            body();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    if (pid < 0) throw std::runtime_error("cannot start a child process");
    pid_ = pid;
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Running() {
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
    ended_ = true;
}

std::string ChildProcess::Output() const {
    return outFile_.empty() ? std::string() : ReadWholeFile(outFile_);
}

}  // namespace bbs_test
