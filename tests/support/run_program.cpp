#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "tests/support/host_files.h"

namespace bbs_test {

namespace {

// In the child: puts descriptor 1 where streams says. False when that failed.
bool SetUpOutput(const ProgramStreams& streams, int outFd, int pipeWriter) {
    switch (streams.output) {
        case ProgramOutput::kFile: return dup2(outFd, 1) == 1;
        case ProgramOutput::kPipeWithoutReader: return dup2(pipeWriter, 1) == 1;
        case ProgramOutput::kFullDisk: {
            const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
            return full >= 0 && dup2(full, 1) == 1;
        }
        case ProgramOutput::kClosed: return close(1) == 0 || errno == EBADF;
    }
    return false;
}

// Forks the program with its streams set up; returns its process id, or -1.
pid_t Launch(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
             const std::vector<std::string>& environment, const ProgramStreams& streams,
             int outFd, int errFd, int pipeWriter) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    signal(SIGPIPE, SIG_DFL);
    if (streams.closeInput) {
        close(0);
    } else {
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(in, 0);
    }
    dup2(errFd, 2);
    if (!SetUpOutput(streams, outFd, pipeWriter)) _exit(125);
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (!streams.inheritEnvironment) clearenv();
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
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

}  // namespace bbs_test
