#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/host_files.h"

namespace bbs_test {

ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory,
                      const std::vector<std::string>& environment, std::chrono::seconds limit) {
    // Output goes to files rather than pipes, so a child that writes much never blocks on us.
    char outName[] = "/tmp/fault-run-XXXXXX";
    const int outFd = mkstemp(outName);
    char errName[] = "/tmp/fault-run-XXXXXX";
    const int errFd = mkstemp(errName);
    ProgramRun run;
    if (outFd < 0 || errFd < 0) return run;

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (chdir(directory.c_str()) != 0) _exit(126);
        for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);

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

}  // namespace bbs_test
