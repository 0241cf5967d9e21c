// The kernel's share of stamping one existing file, for several sequences of system calls, on
// the files of a directory: what a sequence costs per file with no user-space work around it.
// It shows how far the per-file figure of vok can fall for each way of stamping, and so which
// targets can be reached at all while a given guarantee holds.
//
//   call_floor DIR COUNT [ROUNDS]
//   call_floor --pass SEQUENCE DIR COUNT
//
// The second form makes one pass of one sequence over the files and nothing else, so that
// bench/paired_runs can alternate it with vok in the same run (both as processes, both with
// their start-up): "pattern" is vok's own calls for a pattern (the directory read once, then per
// file the handle by path, its look, the stamp through it, close), "listfile" the same calls
// without the directory read (each name of a listfile by path), "close-range" the pattern's
// calls with the handles closed by close_range in runs of 64, "create" the four calls that make
// a new name (an O_TMPFILE open in DIR, the stamp, linkat to the name, close: DIR must be
// empty, and the names F0000001.TXT ... are made), "touch" touch's three calls.
//
// DIR must hold F0000001.TXT ... of COUNT (as bench/run_all.sh makes them); the programs are
// run from DIR's parent, so that names are passed as "DIR/F0000001.TXT", as find passes them to
// touch. Each sequence stamps every file ROUNDS times (default 5); prints the median time per
// file in microseconds and the system calls of the sequence.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <dirent.h>
#include <unistd.h>
#include <linux/close_range.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Files {
    std::string dir;
    int dirFd = -1;
    std::vector<std::string> paths;  // "DIR/F0000001.TXT"
    std::vector<std::string> names;  // "F0000001.TXT"
};

const timespec kStamp[2] = {{0, UTIME_OMIT}, {1797900000, 0}};

[[noreturn]] void Fail(const char* what, const std::string& name) {
    std::perror((std::string(what) + " " + name).c_str());
    std::exit(1);
}

// GNU touch: open (creating if missing), stamp through the descriptor, close.
void TouchSequence(const Files& files, std::size_t i) {
    const int fd = openat(AT_FDCWD, files.paths[i].c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) Fail("open", files.paths[i]);
    if (futimens(fd, kStamp) != 0) Fail("futimens", files.paths[i]);
    close(fd);
}

// vok before this round's file-service work: the find's stat, get attributes' stat, a read/write
// open, the fstat that judges the descriptor, the stamp through it, close.
void SixCallSequence(const Files& files, std::size_t i) {
    struct stat st{};
    const char* path = files.paths[i].c_str();
    if (stat(path, &st) != 0 || stat(path, &st) != 0) Fail("stat", files.paths[i]);
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Fail("open", files.paths[i]);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) Fail("fstat", files.paths[i]);
    if (futimens(fd, kStamp) != 0) Fail("futimens", files.paths[i]);
    close(fd);
}

// vok before the handle: the find's fresh stat by name, serving get attributes too; a read/write open of
// the whole path with no link on it (openat2 RESOLVE_NO_SYMLINKS), the fstat that judges the
// descriptor, the stamp through it, close.
void FiveCallSequence(const Files& files, std::size_t i) {
    struct stat st{};
    const char* path = files.paths[i].c_str();
    if (fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0) Fail("fstatat", files.paths[i]);
    open_how how{};
    how.flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
    if (fd < 0) Fail("openat2", files.paths[i]);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) Fail("fstat", files.paths[i]);
    if (futimens(fd, kStamp) != 0) Fail("futimens", files.paths[i]);
    close(fd);
}

// The find's fresh stat relative to the directory, then a handle that opens nothing for reading
// or writing (O_PATH, not following a link), judged by fstat and stamped through itself.
void PathHandleSequence(const Files& files, std::size_t i, bool withFindStat) {
    struct stat st{};
    const char* name = files.names[i].c_str();
    if (withFindStat && fstatat(files.dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) Fail("fstatat", name);
    const int fd = openat(files.dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) Fail("open O_PATH", name);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) Fail("fstat", name);
    if (utimensat(fd, "", kStamp, AT_EMPTY_PATH) != 0) Fail("utimensat AT_EMPTY_PATH", name);
    close(fd);
}

// vok as it is now: a handle to the whole path with no link on it (openat2 O_PATH|O_NOFOLLOW,
// RESOLVE_NO_SYMLINKS) taken by Find Next, its look (statx) serving get attributes and the open,
// the stamp through the handle, close.
// The handle, its look and the stamp through it; returns the handle, still open.
int OpenLookStamp(const Files& files, std::size_t i) {
    const char* path = files.paths[i].c_str();
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
    if (fd < 0) Fail("openat2 O_PATH", files.paths[i]);
    struct statx stx{};
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &stx) != 0 ||
        !S_ISREG(stx.stx_mode)) {
        Fail("statx", files.paths[i]);
    }
    if (utimensat(fd, "", kStamp, AT_EMPTY_PATH) != 0) Fail("utimensat AT_EMPTY_PATH", files.paths[i]);
    return fd;
}

void FourCallSequence(const Files& files, std::size_t i) { close(OpenLookStamp(files, i)); }

// The directory read once, as the find does at its first match: every name of it, d_type and all.
void ReadDirectoryOnce(const Files& files) {
    DIR* dir = opendir(files.dir.c_str());
    if (!dir) Fail("opendir", files.dir);
    std::size_t entries = 0;
    while (readdir(dir) != nullptr) ++entries;
    closedir(dir);
    if (entries < files.paths.size()) Fail("readdir (too few entries)", files.dir);
}

// The pattern's calls with the handles closed together: the open, look and stamp per file, and
// close_range over each run of 64 handles (contiguous: nothing else is opened in between).
constexpr std::size_t kCloseRun = 64;
void CloseRangeSequence(const Files& files, std::size_t i, int* firstOpen) {
    const int fd = OpenLookStamp(files, i);
    if (*firstOpen < 0) *firstOpen = fd;
    if (fd - *firstOpen + 1 == static_cast<int>(kCloseRun) || i + 1 == files.paths.size()) {
        if (syscall(SYS_close_range, static_cast<unsigned>(*firstOpen), static_cast<unsigned>(fd), 0) != 0) {
            Fail("close_range", files.paths[i]);
        }
        *firstOpen = -1;
    }
}

// A new name as vok makes one where the file system allows it: an unnamed file in the
// directory, stamped, then linked under its name (which fails if the name exists), closed.
// The link goes from the descriptor itself where the process may (AT_EMPTY_PATH wants
// CAP_DAC_READ_SEARCH), otherwise through its /proc/self/fd entry, as vok links.
void CreateSequence(const Files& files, std::size_t i) {
    const int fd = openat(files.dirFd, ".", O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) Fail("open O_TMPFILE", files.dir);
    if (futimens(fd, kStamp) != 0) Fail("futimens", files.names[i]);
    static bool byDescriptor = true;
    if (byDescriptor && linkat(fd, "", files.dirFd, files.names[i].c_str(), AT_EMPTY_PATH) != 0) {
        if (errno != EPERM && errno != ENOENT) Fail("linkat AT_EMPTY_PATH", files.names[i]);
        byDescriptor = false;
    }
    if (!byDescriptor) {
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        if (linkat(AT_FDCWD, self, files.dirFd, files.names[i].c_str(), AT_SYMLINK_FOLLOW) != 0) {
            Fail("linkat", files.names[i]);
        }
    }
    close(fd);
}

// Judged by name and stamped by name relative to the directory: whatever stands under the name
// at the second call is stamped, also a file put there after the check.
void ByNameSequence(const Files& files, std::size_t i) {
    struct stat st{};
    const char* name = files.names[i].c_str();
    if (fstatat(files.dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) Fail("fstatat", name);
    if (utimensat(files.dirFd, name, kStamp, AT_SYMLINK_NOFOLLOW) != 0) Fail("utimensat", name);
}

template <typename Sequence>
double MedianMicrosecondsPerFile(const Files& files, int rounds, Sequence sequence) {
    std::vector<double> perFile;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < files.paths.size(); ++i) sequence(files, i);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        perFile.push_back(seconds / static_cast<double>(files.paths.size()) * 1e6);
    }
    std::sort(perFile.begin(), perFile.end());
    return perFile[perFile.size() / 2];
}

}  // namespace

// One pass of one sequence over the files, for bench/paired_runs; returns the exit code.
int OnePass(const char* sequence, Files& files) {
    const std::size_t count = files.paths.size();
    if (std::strcmp(sequence, "pattern") == 0) {
        ReadDirectoryOnce(files);
        for (std::size_t i = 0; i < count; ++i) FourCallSequence(files, i);
    } else if (std::strcmp(sequence, "listfile") == 0) {
        for (std::size_t i = 0; i < count; ++i) FourCallSequence(files, i);
    } else if (std::strcmp(sequence, "close-range") == 0) {
        ReadDirectoryOnce(files);
        int firstOpen = -1;
        for (std::size_t i = 0; i < count; ++i) CloseRangeSequence(files, i, &firstOpen);
    } else if (std::strcmp(sequence, "create") == 0) {
        for (std::size_t i = 0; i < count; ++i) CreateSequence(files, i);
    } else if (std::strcmp(sequence, "touch") == 0) {
        for (std::size_t i = 0; i < count; ++i) TouchSequence(files, i);
    } else {
        std::fprintf(stderr, "call_floor: no sequence %s\n", sequence);
        return 2;
    }
    return 0;
}

Files FilesOf(const char* dir, int count) {
    Files files;
    files.dir = dir;
    files.dirFd = open(files.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (files.dirFd < 0) Fail("open", files.dir);
    char name[32];
    files.names.reserve(static_cast<std::size_t>(count));
    files.paths.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        std::snprintf(name, sizeof name, "F%07d.TXT", i);
        files.names.emplace_back(name);
        files.paths.push_back(files.dir + "/" + name);
    }
    return files;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--pass") == 0) {
        const int count = std::atoi(argv[4]);
        if (count < 1) return 2;
        Files files = FilesOf(argv[3], count);
        return OnePass(argv[2], files);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: call_floor DIR COUNT [ROUNDS]\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (count < 1 || rounds < 1) return 2;
    const Files files = FilesOf(argv[1], count);
    const double touch = MedianMicrosecondsPerFile(files, rounds, TouchSequence);
    const struct {
        const char* label;
        int calls;
        double microseconds;
    } rows[] = {
        {"touch: openat O_CREAT, futimens, close", 3, touch},
        {"six: stat, stat, open O_RDWR, fstat, futimens, close", 6,
         MedianMicrosecondsPerFile(files, rounds, SixCallSequence)},
        {"five: fstatat, openat2 O_RDWR RESOLVE_NO_SYMLINKS, fstat, futimens, close", 5,
         MedianMicrosecondsPerFile(files, rounds, FiveCallSequence)},
        {"path-handle: fstatat, openat O_PATH|O_NOFOLLOW, fstat, utimensat AT_EMPTY_PATH, close", 5,
         MedianMicrosecondsPerFile(files, rounds, [](const Files& f, std::size_t i) { PathHandleSequence(f, i, true); })},
        {"path-handle-no-find-stat: openat O_PATH|O_NOFOLLOW, fstat, utimensat AT_EMPTY_PATH, close", 4,
         MedianMicrosecondsPerFile(files, rounds, [](const Files& f, std::size_t i) { PathHandleSequence(f, i, false); })},
        {"vok now: openat2 O_PATH|O_NOFOLLOW RESOLVE_NO_SYMLINKS by path, statx, utimensat AT_EMPTY_PATH, close", 4,
         MedianMicrosecondsPerFile(files, rounds, FourCallSequence)},
        {"close-range: openat2 O_PATH, statx, utimensat AT_EMPTY_PATH, close_range per 64", 3,
         MedianMicrosecondsPerFile(files, rounds, [](const Files& f, std::size_t i) {
             static int firstOpen = -1;
             CloseRangeSequence(f, i, &firstOpen);
         })},
        {"by-name: fstatat, utimensat by name", 2, MedianMicrosecondsPerFile(files, rounds, ByNameSequence)},
    };
    for (const auto& row : rows) {
        std::printf("%.2f us per file, %d calls, %.2f x touch's sequence: %s\n", row.microseconds, row.calls,
                    row.microseconds / touch, row.label);
    }
    return 0;
}
