// Runs a program on a pseudo terminal of a given size and counts every byte it writes to the
// terminal, as a terminal would receive them.
//
//   pty_bytes COLUMNS ROWS PROGRAM [ARG...]
//
// Prints "bytes N" and "exit C". The program runs in the current directory with TERM=xterm.
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pty_bytes COLUMNS ROWS PROGRAM [ARG...]\n");
        return 2;
    }
    winsize size{};
    size.ws_col = static_cast<unsigned short>(std::atoi(argv[1]));
    size.ws_row = static_cast<unsigned short>(std::atoi(argv[2]));
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        std::perror("forkpty");
        return 2;
    }
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        unsetenv("NO_COLOR");
        execv(argv[3], argv + 3);
        _exit(127);
    }
    long long total = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
            total += got;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program has closed its side
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::printf("bytes %lld\nexit %d\n", total, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
