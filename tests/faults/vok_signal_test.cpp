// vok ended by a signal while it makes new names. Where the file system offers files without a
// name (ext4, tmpfs), a new file has no name at all until it is complete, so nothing is left
// whatever ends vok, SIGKILL too. Where it does not (FUSE, NFS, SMB: here O_TMPFILE taken away
// by a preload), vok makes a private hidden file, and every signal whose default action ends a
// process removes it and ends vok by that signal; only SIGKILL can leave it. Either way no name
// ever stands without its final stamp.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/tmpfs_mount.h"
#include "tests/support/host_files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kClock = "DOS_CLOCK=2026-12-22 10:00:00";
// The pinned clock shifted by 60 minutes, the stamp of every name vok makes here.
std::time_t FinalStamp() { return bbs_test::UtcSeconds({2026, 12, 22, 11, 0, 0}); }

struct EndingSignal {
    const char* name;
    int number;
};

// Every signal whose default action ends a process, SIGKILL last.
std::vector<EndingSignal> EndingSignals() {
    return {{"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},
            {"SIGILL", SIGILL},       {"SIGTRAP", SIGTRAP},     {"SIGABRT", SIGABRT},
            {"SIGBUS", SIGBUS},       {"SIGFPE", SIGFPE},       {"SIGUSR1", SIGUSR1},
            {"SIGSEGV", SIGSEGV},     {"SIGUSR2", SIGUSR2},     {"SIGPIPE", SIGPIPE},
            {"SIGALRM", SIGALRM},     {"SIGTERM", SIGTERM},     {"SIGSTKFLT", SIGSTKFLT},
            {"SIGXCPU", SIGXCPU},     {"SIGXFSZ", SIGXFSZ},     {"SIGVTALRM", SIGVTALRM},
            {"SIGPROF", SIGPROF},     {"SIGIO", SIGIO},         {"SIGPWR", SIGPWR},
            {"SIGSYS", SIGSYS},       {"SIGRTMIN", SIGRTMIN},   {"SIGRTMIN+5", SIGRTMIN + 5},
            {"SIGRTMAX", SIGRTMAX},   {"SIGKILL", SIGKILL}};
}

// vok ignores a broken pipe (it reports lost output with an exit code of its own), so SIGPIPE
// does not end it once its console is made.
bool IgnoredByVok(int signal) { return signal == SIGPIPE; }

// Where the new names are made, and how.
struct Place {
    const char* title;
    bool tmpfs;        // a small tmpfs of the test's own (root), else the work tree's file system
    bool privateName;  // O_TMPFILE taken away: vok makes a private file
    bool asNobody;     // vok run as nobody (the link goes through /proc/self/fd then)
};
void PrintTo(const Place& p, std::ostream* out) { *out << p.title; }

// A directory on the work tree's file system (the build tree lies in it), removed at the end.
class WorkTreeDir {
public:
    WorkTreeDir() {
        std::string pattern = (fs::current_path() / "vok-signal-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~WorkTreeDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Whether the child has ended (left to be reaped).
bool HasEnded(pid_t pid) {
    siginfo_t ended{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == pid;
}

// Waits (bounded) until process pid runs vok itself, or has ended already: a signal is to
// reach vok, not the test's fork before its exec (or setpriv).
bool RunsVok(pid_t pid) {
    const fs::path vok = fs::canonical(VOK_PROGRAM);
    const fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        std::error_code error;
        if (fs::read_symlink(exe, error) == vok || HasEnded(pid)) return true;
    }
    return false;
}

bool OffersUnnamedFiles(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// How many entries a directory holds, hidden ones included.
std::size_t EntryCount(const fs::path& directory) {
    std::size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

std::vector<std::string> Entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class VokEndedBySignal : public ::testing::TestWithParam<Place> {
protected:
    static void SetUpTestSuite() {
        // SIGQUIT, SIGABRT, ... dump core by default: no core file is to land among the names.
        const rlimit none{0, 0};
        ASSERT_EQ(::setrlimit(RLIMIT_CORE, &none), 0);
    }

    void SetUp() override {
        const Place& place = GetParam();
        if ((place.tmpfs || place.asNobody) && ::geteuid() != 0) {
            GTEST_SKIP() << "needs root (to mount a tmpfs, or to run vok as nobody)";
        }
        if (place.asNobody && ::access("/usr/bin/setpriv", X_OK) != 0) {
            GTEST_SKIP() << "setpriv is not installed";
        }
        if (place.tmpfs) {
            tmpfs_ = std::make_unique<faults::TmpfsMount>("size=8m");
            if (!tmpfs_->Mounted()) GTEST_SKIP() << tmpfs_->Problem();
            root_ = tmpfs_->path();
        } else {
            ASSERT_FALSE(workTree_.path().empty()) << "no directory in " << fs::current_path();
            root_ = workTree_.path();
        }
        if (!place.privateName && !OffersUnnamedFiles(root_)) {
            GTEST_SKIP() << root_ << " offers no file without a name (O_TMPFILE)";
        }
        fs::permissions(root_, fs::perms::all);
        drive_ = root_ / "bbs";
        lists_ = root_ / "lists";
        fs::create_directory(lists_);
    }

    // A fresh, empty drive directory, writable by nobody too.
    void FreshDrive() {
        fs::remove_all(drive_);
        fs::create_directory(drive_);
        fs::permissions(drive_, fs::perms::all);
    }

    // Starts vok on arguments in the drive F: (lists in G:), with more environment entries.
    pid_t StartVok(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& more = {},
                   const std::vector<std::string>& before = {}) const {
        const Place& place = GetParam();
        std::vector<std::string> command = before;
        if (place.asNobody) {
            for (const char* a : {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                  "--clear-groups"}) {
                command.push_back(a);
            }
        }
        command.push_back(VOK_PROGRAM);
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::string preload;
        for (const std::string& entry : more) {
            if (entry.rfind("LD_PRELOAD=", 0) == 0) preload = entry.substr(11);
        }
        if (place.privateName) {
            preload = std::string(NO_UNNAMED_FILE_PRELOAD) + (preload.empty() ? "" : ":") + preload;
        }
        std::vector<std::string> environment = {
            "TZ=UTC", kClock, "DOS_DRIVES=F=" + drive_.string() + ";G=" + lists_.string(),
            // A signal sent is a signal, not a fault for the sanitizer to report.
            "ASAN_OPTIONS=verify_asan_link_order=0:handle_segv=0:handle_sigbus=0:"
            "handle_sigfpe=0:handle_sigill=0:handle_abort=0:allow_user_segv_handler=1:"
            "detect_leaks=0"};
        for (const std::string& entry : more) {
            if (entry.rfind("LD_PRELOAD=", 0) != 0) environment.push_back(entry);
        }
        if (!preload.empty()) environment.push_back("LD_PRELOAD=" + preload);
        return bbs_test::StartProgramInto(command, root_, environment, root_ / "vok.out",
                                          root_ / "vok.err");
    }

    // Starts vok making F:NEW.SEM (after the commands before) and waits (bounded) until it is
    // held in the stamp of the new name (a preload waits in futimens until LetTheStampGo).
    void StartHeldInTheStamp(pid_t* vok, const std::vector<std::string>& before = {}) const {
        const fs::path started = root_ / "started";
        const fs::path go = root_ / "go";
        fs::remove(started);
        fs::remove(go);
        *vok = StartVok({"F:NEW.SEM", "60"},
                        {std::string("LD_PRELOAD=") + SLOW_STAMP_PRELOAD,
                         "SLOW_STAMP_STARTED=" + started.string(),
                         "SLOW_STAMP_GO=" + go.string()},
                        before);
        ASSERT_GT(*vok, 0);
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (!fs::exists(started)) {
            ASSERT_LT(Clock::now(), deadline) << "vok never stamped";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void LetTheStampGo() const { std::ofstream{root_ / "go"}; }

    std::unique_ptr<faults::TmpfsMount> tmpfs_;
    WorkTreeDir workTree_;
    fs::path root_, drive_, lists_;
};

// vok held in the stamp of the one new name (a preload waits in futimens): what the directory
// holds then, and after each ending signal.
TEST_P(VokEndedBySignal, WhileHeldInTheStampEverySignalLeavesNothingButWhatSigkillMust) {
    const Place& place = GetParam();
    for (const EndingSignal& s : EndingSignals()) {
        SCOPED_TRACE(s.name);
        FreshDrive();
        pid_t vok = 0;
        ASSERT_NO_FATAL_FAILURE(StartHeldInTheStamp(&vok));
        const std::vector<std::string> held = Entries(drive_);
        if (place.privateName) {
            ASSERT_EQ(held.size(), 1u);
            ASSERT_EQ(held[0][0], '.') << held[0];
        } else {
            EXPECT_EQ(held, std::vector<std::string>{}) << "a file without a name has no entry";
        }
        ASSERT_EQ(::kill(vok, s.number), 0);
        if (IgnoredByVok(s.number)) LetTheStampGo();
        int status = 0;
        ASSERT_EQ(::waitpid(vok, &status, 0), vok);
        if (IgnoredByVok(s.number)) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(Entries(drive_), std::vector<std::string>{"NEW.SEM"});
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << "vok ended with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), s.number);
        const bool mayRemain = place.privateName && s.number == SIGKILL;
        EXPECT_EQ(Entries(drive_), mayRemain ? held : std::vector<std::string>{});
    }
}

// Hundreds of runs, each making 40 names from a listfile, each ended by a signal at a random
// moment (every ending signal in turn) while three busy neighbours load the machine: no hidden
// file is ever left, every name that stands is empty and has its final stamp, and vok ended by
// the signal sent, or ran to its end first with every name made.
TEST_P(VokEndedBySignal, AtRandomMomentsUnderLoadNothingHiddenIsLeft) {
    const Place& place = GetParam();
    constexpr int kNames = 40;
    constexpr int kRounds = 312;  // every signal a dozen times
    std::string list;
    for (int i = 0; i < kNames; ++i) list += "F:N" + std::to_string(100 + i) + ".SEM\n";
    bbs_test::WriteFile(lists_ / "LIST.TXT", list);
    fs::permissions(lists_, fs::perms::all);

    // Busy neighbours, as many as leave a core to the test and vok (three at most), niced so that
    // they load the machine without starving the signaller: a neighbour at the test's own
    // priority on a machine of two cores holds one for whole time slices, in which vok's whole
    // run fits, and no moment would ever fall among the creations.
    const long cores = std::max(2L, ::sysconf(_SC_NPROCESSORS_ONLN));
    const int neighbourCount = static_cast<int>(std::min(3L, cores - 1));
    std::vector<std::unique_ptr<bbs_test::ChildProcess>> neighbours;
    for (int i = 0; i < neighbourCount; ++i) {
        neighbours.push_back(std::make_unique<bbs_test::ChildProcess>([] {
            if (::nice(10) == -1) {
            }
            const auto end = Clock::now() + std::chrono::seconds(60);
            volatile std::uint64_t spin = 0;
            while (Clock::now() < end) spin = spin + 1;
        }));
    }

    // How long a whole run takes here, from its start (the middle of three): a name's share of
    // it is how far past a name a moment may fall.
    int status = 0;
    std::vector<long> spans;
    for (int i = 0; i < 3; ++i) {
        FreshDrive();
        const auto before = Clock::now();
        const pid_t whole = StartVok({"@G:LIST.TXT", "60"});
        ASSERT_GT(whole, 0);
        ASSERT_EQ(::waitpid(whole, &status, 0), whole);
        spans.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before).count());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << bbs_test::ReadWholeFile(root_ / "vok.err");
        ASSERT_EQ(Entries(drive_).size(), static_cast<std::size_t>(kNames));
    }
    std::sort(spans.begin(), spans.end());
    const long span = spans[1];
    const double perName = static_cast<double>(span) / kNames;

    std::vector<EndingSignal> signals = EndingSignals();
    // SIGKILL can leave a private file; it is tried where no private file is made.
    if (place.privateName) signals.pop_back();
    // A moment is drawn as a point of vok's own progress, not of the clock: after a drawn
    // number of names stand in the drive, a drawn part of one name's time later. On a machine
    // so busy that the signaller is preempted for longer than a whole run, a moment of the
    // clock would fall after vok's end; vok's progress is preempted with it.
    std::mt19937 random(20270104);
    std::uniform_int_distribution<std::size_t> namesBefore(0, kNames - 1);
    std::uniform_real_distribution<double> partOfAName(0.0, 1.0);
    int cutShort = 0;
    int round = 0;
    // The rounds go on, up to eight times as many, until enough of them have found vok among its
    // creations.
    for (; round < kRounds || (cutShort < kRounds / 10 && round < 8 * kRounds); ++round) {
        const EndingSignal& s = signals[static_cast<std::size_t>(round) % signals.size()];
        SCOPED_TRACE(std::string(s.name) + " in round " + std::to_string(round));
        FreshDrive();
        const std::size_t after = namesBefore(random);
        const auto extra = std::chrono::microseconds(
            static_cast<long>(partOfAName(random) * perName));
        const pid_t vok = StartVok({"@G:LIST.TXT", "60"});
        ASSERT_GT(vok, 0);
        ASSERT_TRUE(RunsVok(vok));
        while (EntryCount(drive_) < after && !HasEnded(vok)) {
        }
        const auto at = Clock::now() + extra;
        while (Clock::now() < at) {
        }
        ::kill(vok, s.number);
        ASSERT_EQ(::waitpid(vok, &status, 0), vok);
        const std::vector<std::string> left = Entries(drive_);
        for (const std::string& name : left) {
            ASSERT_NE(name.front(), '.') << "a hidden file left: " << name;
            const fs::path file = drive_ / name;
            ASSERT_EQ(fs::file_size(file), 0u) << name;
            ASSERT_EQ(bbs_test::ModifiedAt(file), FinalStamp()) << name << " stands unstamped";
        }
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            ASSERT_EQ(left.size(), static_cast<std::size_t>(kNames)) << "ended early with 0";
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            ASSERT_EQ(WTERMSIG(status), s.number);
            if (!left.empty() && left.size() < static_cast<std::size_t>(kNames)) ++cutShort;
        }
    }
    // The moments did fall among the creations, not only before or after them.
    EXPECT_GE(cutShort, kRounds / 10) << "of " << round << " rounds, a run " << span
                                      << " us long";
    std::cout << "[ figures  ] " << place.title << ": " << cutShort << " of " << round
              << " rounds cut short among the names; a whole run " << span
              << " us\n";
}

// A signal that was ignored when vok started (nohup, a shell's background job) stays ignored
// where vok makes a private file: it does not end the run.
TEST_P(VokEndedBySignal, ASignalIgnoredAtTheStartStaysIgnored) {
    FreshDrive();
    pid_t vok = 0;
    ASSERT_NO_FATAL_FAILURE(
        StartHeldInTheStamp(&vok, {"/bin/sh", "-c", "trap '' HUP INT; exec \"$0\" \"$@\""}));
    ASSERT_EQ(::kill(vok, SIGHUP), 0);
    ASSERT_EQ(::kill(vok, SIGINT), 0);
    LetTheStampGo();
    int status = 0;
    ASSERT_EQ(::waitpid(vok, &status, 0), vok);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Entries(drive_), std::vector<std::string>{"NEW.SEM"});
    EXPECT_EQ(bbs_test::ModifiedAt(drive_ / "NEW.SEM"), FinalStamp());
}

INSTANTIATE_TEST_SUITE_P(
    Places, VokEndedBySignal,
    ::testing::Values(Place{"WorkTreeUnnamed", false, false, false},
                      Place{"TmpfsUnnamed", true, false, false},
                      Place{"WorkTreeUnnamedAsNobody", false, false, true},
                      Place{"WorkTreePrivateName", false, true, false},
                      Place{"TmpfsPrivateName", true, true, false},
                      Place{"WorkTreePrivateNameAsNobody", false, true, true}),
    [](const auto& entry) { return std::string(entry.param.title); });

}  // namespace
