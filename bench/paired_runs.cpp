// Times two commands against each other in one run: the runs alternate (A B, then B A, ...), so
// that a slow moment of the machine, a warmer cache or a changed CPU clock falls on both
// alike, and each pair gives one ratio A / B. Also takes each command's peak resident memory
// over the measured runs (the largest of the command and the processes it waited for, as wait4
// reports it); warm-up pairs count for neither.
//
//   paired_runs RUNS WARMUP A B
//
// A and B are each "NAME|OUTPUT|PROGRAM ARG ...": the words after the second bar are split at
// blanks (no quoting, no shell) and run directly, so that no shell's start-up is timed with them.
// OUTPUT says where the command's standard output goes: "null" (/dev/null), "file:PATH" (PATH,
// emptied before each run), or "pty:COLSxROWS" (a pseudo terminal of that size with
// TERM=xterm, read to its end as a terminal would, the reading timed with the command).
// Standard input is /dev/null. A command that does not exit with 0 ends the measurement.
// PAIRED_RUNS_BEFORE, when set, is a command (words split at blanks, no shell) run before each
// run of either command and not timed: e.g. one that empties the directory the run fills.
//
// Prints "key value" lines: for each of a and b its name, the min/median/max seconds of a run,
// the median user and system CPU seconds of a run and the peak resident memory in KiB; then the min/median/max of the ratios A / B of the pairs.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string name;
    std::string output;  // "null", "file:PATH" or "pty:COLSxROWS"
    std::vector<std::string> words;
    std::vector<double> seconds;
    std::vector<double> userSeconds;    // CPU time in user space, the waited-for processes included
    std::vector<double> systemSeconds;  // CPU time in the kernel, likewise
    long peakKib = 0;
};

bool ParseCommand(const std::string& text, Command& command) {
    const auto first = text.find('|');
    const auto second = first == std::string::npos ? first : text.find('|', first + 1);
    if (second == std::string::npos) return false;
    command.name = text.substr(0, first);
    command.output = text.substr(first + 1, second - first - 1);
    std::istringstream words(text.substr(second + 1));
    for (std::string word; words >> word;) command.words.push_back(word);
    return !command.words.empty();
}

[[noreturn]] void ExecWords(const Command& command) {
    std::vector<char*> argv;
    for (const auto& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void RedirectInputFromNull() {
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) {
        dup2(null, 0);
        close(null);
    }
}

struct RunFigures {
    double seconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    long peakKib = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// Runs the command once; false when it could not be run or did not exit with 0.
bool RunOnce(const Command& command, RunFigures& figures) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int master = -1;
    if (command.output.rfind("pty:", 0) == 0) {
        winsize size{};
        unsigned cols = 80, rows = 25;
        std::sscanf(command.output.c_str() + 4, "%ux%u", &cols, &rows);
        size.ws_col = static_cast<unsigned short>(cols);
        size.ws_row = static_cast<unsigned short>(rows);
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            setenv("TERM", "xterm", 1);
            unsetenv("NO_COLOR");
            ExecWords(command);
        }
    } else {
        pid = fork();
        if (pid == 0) {
            RedirectInputFromNull();
            const bool toFile = command.output.rfind("file:", 0) == 0;
            const char* path = toFile ? command.output.c_str() + 5 : "/dev/null";
            const int out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0) _exit(126);
            dup2(out, 1);
            close(out);
            ExecWords(command);
        }
    }
    if (pid < 0) return false;
    if (master >= 0) {
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0 || (got < 0 && errno == EINTR)) continue;
            break;  // EIO once the program has closed its side
        }
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (master >= 0) close(master);
    figures.userSeconds = Seconds(usage.ru_utime);
    figures.systemSeconds = Seconds(usage.ru_stime);
    figures.peakKib = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the untimed preparation before a run; false when it failed.
bool Prepare(const Command& before) {
    if (before.words.empty()) return true;
    const pid_t pid = fork();
    if (pid == 0) {
        RedirectInputFromNull();
        ExecWords(before);
    }
    if (pid < 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Report(const char* key, const Command& command) {
    const auto [low, high] = std::minmax_element(command.seconds.begin(), command.seconds.end());
    std::printf("%s.name %s\n%s.min %.6f\n%s.median %.6f\n%s.max %.6f\n%s.user_median %.6f\n"
                "%s.system_median %.6f\n%s.peak_kib %ld\n",
                key, command.name.c_str(), key, *low, key, Median(command.seconds), key, *high, key,
                Median(command.userSeconds), key, Median(command.systemSeconds), key, command.peakKib);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: paired_runs RUNS WARMUP 'NAME|OUTPUT|COMMAND' 'NAME|OUTPUT|COMMAND'\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int warmup = std::atoi(argv[2]);
    Command commands[2];
    for (int i = 0; i < 2; ++i) {
        if (!ParseCommand(argv[3 + i], commands[i])) {
            std::fprintf(stderr, "paired_runs: not NAME|OUTPUT|COMMAND: %s\n", argv[3 + i]);
            return 2;
        }
    }
    if (runs < 1 || warmup < 0) {
        std::fprintf(stderr, "paired_runs: RUNS must be at least 1\n");
        return 2;
    }
    Command before;
    if (const char* text = std::getenv("PAIRED_RUNS_BEFORE")) {
        std::istringstream words(text);
        for (std::string word; words >> word;) before.words.push_back(word);
    }
    std::vector<double> ratios;
    for (int pair = 0; pair < warmup + runs; ++pair) {
        RunFigures figures[2];
        const int first = pair % 2;  // A B, B A, A B, ...
        for (int k = 0; k < 2; ++k) {
            const int i = (first + k) % 2;
            if (!Prepare(before)) {
                std::fprintf(stderr, "paired_runs: PAIRED_RUNS_BEFORE failed\n");
                return 1;
            }
            if (!RunOnce(commands[i], figures[i])) {
                std::fprintf(stderr, "paired_runs: %s did not exit with 0\n", commands[i].name.c_str());
                return 1;
            }
        }
        if (pair < warmup) continue;  // neither its time nor its memory counts
        for (int i = 0; i < 2; ++i) {
            commands[i].seconds.push_back(figures[i].seconds);
            commands[i].userSeconds.push_back(figures[i].userSeconds);
            commands[i].systemSeconds.push_back(figures[i].systemSeconds);
            commands[i].peakKib = std::max(commands[i].peakKib, figures[i].peakKib);
        }
        ratios.push_back(figures[0].seconds / figures[1].seconds);
    }
    Report("a", commands[0]);
    Report("b", commands[1]);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("ratio.min %.3f\nratio.median %.3f\nratio.max %.3f\nruns %d\n", *low, Median(ratios), *high, runs);
    return 0;
}
