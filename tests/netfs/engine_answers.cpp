// What a file system answers to the calls vok and NODRIX make, one line per question, measured
// on the directory it is given:
//
//     engine_answers DIR [OTHER]
//
// OTHER is another view of the same directory (another machine's mount of it, or the server's
// own directory): what "another machine" does is done through it, and how soon DIR's
// statx(AT_STATX_FORCE_SYNC) sees a change made there is measured. Without OTHER, DIR is both.
// The questions:
//   O_TMPFILE           an unnamed file in DIR
//   linkat taken        a link from a private name onto a name another machine has just made
//                       (this machine having found the name missing just before, as vok does)
//   linkat free         the same onto a free name
//   noreplace taken     renameat2(RENAME_NOREPLACE) onto a name another machine has just made
//   noreplace free      the same onto a free name
//   UTIME_OMIT          utimensat with the access time omitted: set, ignored, or refused
//   openat2 beneath     openat2 RESOLVE_BENEATH of a name in DIR, and of "../" (EXDEV expected)
//   force-sync replaced how long statx(FORCE_SYNC) in DIR goes on answering for a file that
//                       another machine replaced as it was before: when the last call that did
//                       so started (0 ms: none did, it reaches the server)
//   force-sync deleted  the same for a file another machine deleted
//   fd-sync replaced    the same through a handle opened on the name, as the host's find asks
//   fd-sync deleted     (open, then statx(fd, AT_STATX_FORCE_SYNC))
// ENGINE_ANSWERS_TRIALS (default 5) force-sync trials are made of each; the line gives the
// longest and each trial's figure.
// Each question uses names of its own. The files it makes are removed at the end.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string dir, other;
int run = 0;

std::string Name(const char* what) { return ".ea" + std::to_string(getpid()) + "-" + std::to_string(run) + what; }

std::string Answer(int result) {
    if (result >= 0) return "ok";
    return std::string(strerrordesc_np(errno)) + " (" + strerrorname_np(errno) + ")";
}

void Say(const char* question, const std::string& answer) { std::printf("%-20s %s\n", question, answer.c_str()); }

bool Make(const std::string& path, const char* content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, content, std::strlen(content)) == static_cast<ssize_t>(std::strlen(content));
    return close(fd) == 0 && written;
}

// Another machine makes name; this one then places a file of its own onto it.
void Placements() {
    const std::string taken = Name("taken"), privateName = Name("private"), free = Name("free");
    // This machine found the name missing first, as vok does before it makes it.
    struct stat st{};
    stat((dir + "/" + taken).c_str(), &st);
    if (!Make(other + "/" + taken, "theirs") || !Make(dir + "/" + privateName, "ours")) {
        Say("linkat taken", "set-up failed: " + Answer(-1));
        return;
    }
    Say("linkat taken", Answer(linkat(AT_FDCWD, (dir + "/" + privateName).c_str(), AT_FDCWD,
                                      (dir + "/" + taken).c_str(), 0)));
    Say("linkat free", Answer(linkat(AT_FDCWD, (dir + "/" + privateName).c_str(), AT_FDCWD,
                                     (dir + "/" + free).c_str(), 0)));
    unlink((dir + "/" + free).c_str());
    Say("noreplace taken", Answer(static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, (dir + "/" + privateName).c_str(),
                                                           AT_FDCWD, (dir + "/" + taken).c_str(), RENAME_NOREPLACE))));
    Say("noreplace free", Answer(static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, (dir + "/" + privateName).c_str(),
                                                          AT_FDCWD, (dir + "/" + free).c_str(), RENAME_NOREPLACE))));
    for (const auto& name : {taken, privateName, free}) unlink((dir + "/" + name).c_str());
}

void Unnamed() {
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    Say("O_TMPFILE", Answer(fd));
    if (fd >= 0) close(fd);
}

void OmittedTime() {
    const std::string path = dir + "/" + Name("omit");
    if (!Make(path, "x")) return Say("UTIME_OMIT", "set-up failed: " + Answer(-1));
    const timespec first[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    utimensat(AT_FDCWD, path.c_str(), first, 0);
    const timespec omitted[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};
    const int result = utimensat(AT_FDCWD, path.c_str(), omitted, 0);
    struct stat st{};
    stat(path.c_str(), &st);
    if (result != 0) {
        Say("UTIME_OMIT", "refused: " + Answer(result));
    } else if (st.st_mtime == 1'700'000'000 && st.st_atime == 1'600'000'000) {
        Say("UTIME_OMIT", "honoured (modification time set, access time kept)");
    } else {
        Say("UTIME_OMIT", "answered 0, modification time " + std::to_string(st.st_mtime) + " (wanted 1700000000), access time " +
                              std::to_string(st.st_atime) + " (wanted 1600000000)");
    }
    unlink(path.c_str());
}

void Beneath() {
    const std::string name = Name("beneath");
    const int d = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (d < 0 || !Make(dir + "/" + name, "x")) return Say("openat2 beneath", "set-up failed: " + Answer(-1));
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int inside = static_cast<int>(syscall(SYS_openat2, d, name.c_str(), &how, sizeof how));
    const std::string insideAnswer = Answer(inside);
    const int outside = static_cast<int>(syscall(SYS_openat2, d, "../", &how, sizeof how));
    Say("openat2 beneath", insideAnswer + "; \"../\": " + Answer(outside));
    if (inside >= 0) close(inside);
    if (outside >= 0) close(outside);
    close(d);
    unlink((dir + "/" + name).c_str());
}

// How long statx(FORCE_SYNC) on DIR goes on giving the old answer after change ran on OTHER:
// the moment, from the change's end, at which the last call that still gave the old answer
// started (0: the first call already gave the new one), so that the calls' own round trips do
// not count. seen tells the new answer. Polls every 5 ms for 10 s at most; -1 past that.
// The forced stat by name, or (as the host's find asks) through a handle opened on the name,
// an open that fails answering as the stat would.
int ForcedStat(const std::string& path, bool handle, struct statx& sx) {
    if (!handle) return statx(AT_FDCWD, path.c_str(), AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int result = statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx);
    const int error = errno;
    close(fd);
    errno = error;
    return result;
}

long Window(const std::string& path, bool handle, void (*change)(const std::string&),
            bool (*seen)(int, const struct statx&)) {
    struct statx before{};
    ForcedStat(path, handle, before);
    change(path.substr(dir.size()));
    const auto start = Clock::now();
    long lastStale = 0;
    for (;;) {
        const auto asked = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        struct statx now{};
        const int result = ForcedStat(path, handle, now);
        if (seen(result == 0 ? 0 : errno, now)) return lastStale;
        lastStale = static_cast<long>(asked);
        if (asked > 10'000) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Replace(const std::string& relative) {
    const std::string fresh = other + relative + ".new";
    Make(fresh, "a longer content, another size");
    rename(fresh.c_str(), (other + relative).c_str());
}

void Delete(const std::string& relative) { unlink((other + relative).c_str()); }

void ForceSync(bool handle) {
    const char* trialsText = std::getenv("ENGINE_ANSWERS_TRIALS");
    const int trials = trialsText != nullptr && std::atoi(trialsText) > 0 ? std::atoi(trialsText) : 5;
    for (const char* what : {"replaced", "deleted"}) {
        const bool replaced = std::strcmp(what, "replaced") == 0;
        std::string each;
        long longest = 0;
        for (int trial = 0; trial < trials; ++trial, ++run) {
            const std::string path = dir + "/" + Name(what);
            if (!Make(path, "x")) return Say("force-sync", "set-up failed: " + Answer(-1));
            // The other side sees it before the change, as a node's look would have.
            struct stat st{};
            stat((other + "/" + Name(what)).c_str(), &st);
            const long window = replaced
                ? Window(path, handle, Replace, [](int error, const struct statx& sx) { return error == 0 && sx.stx_size > 1; })
                : Window(path, handle, Delete, [](int error, const struct statx&) { return error == ENOENT; });
            longest = longest < 0 || window < 0 ? -1 : std::max(longest, window);
            each += (each.empty() ? "" : " ") + (window < 0 ? std::string(">10000") : std::to_string(window));
            unlink(path.c_str());
        }
        const std::string question = std::string(handle ? "fd-sync " : "force-sync ") + what;
        Say(question.c_str(),
            (longest < 0 ? std::string("more than 10 s") : std::to_string(longest) + " ms") + " (trials: " + each + ")");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: engine_answers DIR [OTHER]\n");
        return 2;
    }
    dir = argv[1];
    other = argc == 3 ? argv[2] : argv[1];
    Unnamed();
    ++run;
    Placements();
    ++run;
    OmittedTime();
    ++run;
    Beneath();
    ++run;
    ForceSync(false);
    ForceSync(true);
    return 0;
}
