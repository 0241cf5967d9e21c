// The touch tool where the file system works against it: a read-only file system, a file that
// vanishes or becomes a directory between the search and the open, a full disk, a listfile
// that is a directory or a FIFO. Each run gives its documented result line and exit code,
// changes no content and ends within its time limit.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console/console_installation.h"
#include "platform/console/text_console.h"
#include "platform/dos/dos_machine.h"
#include "platform/dos/dos_services.h"
#include "tests/faults/tmpfs_mount.h"
#include "tests/support/host_files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/vok_result_lines.h"
#include "vok/touch_file.h"
#include "vok/vok_run_state.h"

namespace {

namespace fs = std::filesystem;
using bbs_test::ReadWholeFile;
using bbs_test::WriteFile;

constexpr const char* kClock = "DOS_CLOCK=2026-12-22 10:00:00";

// The outcome's label ("OK", "failed", "error setting timestamp") and the name.
using ResultLine = bbs_test::VokResult;

// The result lines of plain output: the outcome at column 1, the name from column 20.
std::vector<ResultLine> ResultLines(const std::string& out) { return bbs_test::VokResults(out); }

fs::file_time_type StampOf(const fs::path& path) { return fs::last_write_time(path); }

// Runs the built vok with drive F mapped to drive, the clock pinned and TZ=UTC.
bbs_test::ProgramRun RunVok(const fs::path& directory, const fs::path& drive, const std::string& name,
                          const std::string& minutes = "0") {
    return bbs_test::RunProgram({VOK_PROGRAM, name, minutes}, directory,
                              {"TZ=UTC", kClock, "DOS_DRIVES=F=" + drive.string()});
}

// Fills the file system at directory: files until no inode is left, then one file until no
// block is left. Returns the names of the files it made.
std::vector<std::string> FillFileSystem(const fs::path& directory) {
    std::vector<std::string> made;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "FILL" + std::to_string(i) + ".DAT";
        std::FILE* file = std::fopen((directory / name).c_str(), "wb");
        if (file == nullptr) break;
        std::fclose(file);
        made.push_back(name);
    }
    std::FILE* big = std::fopen((directory / made.front()).c_str(), "wb");
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), big) == block.size() && std::fflush(big) == 0) {
    }
    std::fclose(big);
    return made;
}

TEST(VokFaults, ReadOnlyFileSystemFailsEveryFileAndChangesNothing) {
    faults::TmpfsMount mount("size=256k");
    if (!mount.Mounted()) GTEST_SKIP() << mount.Problem();
    WriteFile(mount.path() / "KEEP.TXT", "keep");
    const auto stampBefore = StampOf(mount.path() / "KEEP.TXT");
    ASSERT_TRUE(mount.RemountReadOnly());
    bbs_test::ScratchDir work;

    for (const std::string name : {"F:KEEP.TXT", "F:NEW.TXT", "F:*.TXT"}) {
        SCOPED_TRACE(name);
        const auto run = RunVok(work.path(), mount.path(), name);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0);
        const auto results = ResultLines(run.out);
        ASSERT_EQ(results.size(), 1u) << run.out;
        EXPECT_EQ(results[0].outcome, "failed");
    }
    EXPECT_EQ(ReadWholeFile(mount.path() / "KEEP.TXT"), "keep");
    EXPECT_EQ(StampOf(mount.path() / "KEEP.TXT"), stampBefore);
    EXPECT_FALSE(fs::exists(mount.path() / "NEW.TXT"));
}

TEST(VokFaults, FullDiskStampsExistingFilesAndFailsOnlyTheNewOne) {
    faults::TmpfsMount mount("size=64k,nr_inodes=8");
    if (!mount.Mounted()) GTEST_SKIP() << mount.Problem();
    const auto filled = FillFileSystem(mount.path());
    ASSERT_GE(filled.size(), 2u);
    const std::string bigContent = ReadWholeFile(mount.path() / filled.front());
    ASSERT_GT(bigContent.size(), 0u);
    bbs_test::ScratchDir work;
    WriteFile(work / "LIST.TXT", "F:" + filled.back() + "\r\nF:NEW.TXT\r\nF:" + filled.front() + "\r\n");

    const auto run = RunVok(work.path(), mount.path(), "@LIST.TXT", "-60");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<ResultLine> expected = {
        {"OK", "F:" + filled.back()}, {"failed", "F:NEW.TXT"}, {"OK", "F:" + filled.front()}};
    EXPECT_EQ(ResultLines(run.out), expected) << run.out;
    EXPECT_FALSE(fs::exists(mount.path() / "NEW.TXT"));
    EXPECT_EQ(ReadWholeFile(mount.path() / filled.front()), bigContent);
}

TEST(VokFaults, ListfileThatIsNotAFileEndsWithCode100WithoutWaiting) {
    bbs_test::ScratchDir work;
    fs::create_directory(work / "LISTDIR");
    ASSERT_EQ(mkfifo((work / "PIPE").c_str(), 0644), 0);
    for (const std::string list : {"@LISTDIR", "@PIPE", "@MISSING.LST"}) {
        SCOPED_TRACE(list);
        const auto run = RunVok(work.path(), work.path(), list);
        ASSERT_FALSE(run.timedOut) << "vok waited on " << list;
        EXPECT_EQ(run.exitCode, 100);
        EXPECT_NE(run.out.find("problems reading file"), std::string::npos) << run.out;
    }
    EXPECT_TRUE(fs::is_directory(work / "LISTDIR"));
}

// In-process: the DOS layer and the touch step, with the file system changed at the exact
// point between the search and the open.
class TouchAfterSearch : public ::testing::Test {
protected:
    void SetUp() override {
        dos::MachineConfig config;
        config.drives['F'] = work_.path().string();
        dos::ConfigureMachine(config);
        ResetVokRun();
        vokRun.shiftedStamp = {0x5000, 0x5D96};  // 10:00:00 on 22 December 2026
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) WriteFile(work_ / name, name);
    }
    void TearDown() override { dos::ConfigureMachine({}); }

    // Starts a search for F:*.TXT in the run's record; the first match is A.TXT.
    void StartSearch() {
        dos::SetDiskTransferArea(&vokRun.findRecord);
        ASSERT_EQ(dos::FindFirst("F:*.TXT", 0), dos::kSuccess);
        ASSERT_STREQ(vokRun.findRecord.name, "A.TXT");
    }
    // Touches F:name as the walk does and returns the screen row it reported on.
    std::string Touch(const std::string& name) {
        console::TextConsole screen(80, 25, 7);
        console::ConsoleInstallation installed(screen);
        std::snprintf(vokRun.nameBuffer, sizeof vokRun.nameBuffer, "F:%s", name.c_str());
        TouchFile(vokRun.nameBuffer);
        return screen.RowText(1);
    }

    bbs_test::ScratchDir work_;
};

TEST_F(TouchAfterSearch, FileDeletedBeforeFindNextReachesItIsSkipped) {
    StartSearch();
    fs::remove(work_ / "B.TXT");
    ASSERT_EQ(dos::FindNext(), dos::kSuccess);
    EXPECT_STREQ(vokRun.findRecord.name, "C.TXT");
    EXPECT_EQ(dos::FindNext(), 18);
}

// The find's look at A.TXT was taken through a handle, and the stamp goes through that handle:
// exactly the file judged gets it, whatever is put under its name since (as if the change came
// after the stamp). Nothing put there is opened, stamped or made.
TEST_F(TouchAfterSearch, FileDeletedAfterTheFindLookedAtItIsTheFileStamped) {
    fs::create_hard_link(work_ / "A.TXT", work_ / "HELD.DAT");  // the judged file's inode
    const std::time_t before = bbs_test::ModifiedAt(work_ / "HELD.DAT");
    StartSearch();
    fs::remove(work_ / "A.TXT");
    EXPECT_EQ(Touch("A.TXT").rfind(bbs_test::kVokOk.text, 0), 0u);
    EXPECT_FALSE(fs::exists(work_ / "A.TXT"));
    EXPECT_NE(bbs_test::ModifiedAt(work_ / "HELD.DAT"), before);
    EXPECT_EQ(ReadWholeFile(work_ / "HELD.DAT"), "A.TXT");
    EXPECT_EQ(ReadWholeFile(work_ / "B.TXT"), "B.TXT");
}

TEST_F(TouchAfterSearch, FileReplacedByADirectoryOrAFifoIsLeftAsItIs) {
    StartSearch();
    fs::remove(work_ / "A.TXT");
    fs::create_directory(work_ / "A.TXT");
    WriteFile(work_ / "A.TXT" / "INSIDE.DAT", "inside");
    const std::time_t directoryStamp = bbs_test::ModifiedAt(work_ / "A.TXT");
    fs::remove(work_ / "B.TXT");
    ASSERT_EQ(mkfifo((work_ / "B.TXT").c_str(), 0644), 0);

    // A.TXT: the file judged, through the find's handle; B.TXT, which the find has not reached,
    // is looked at by its name and refused.
    EXPECT_EQ(Touch("A.TXT").rfind(bbs_test::kVokOk.text, 0), 0u);
    EXPECT_EQ(Touch("B.TXT").rfind(bbs_test::kVokFailed.text, 0), 0u);  // never blocks on the FIFO
    EXPECT_TRUE(fs::is_directory(work_ / "A.TXT"));
    EXPECT_EQ(bbs_test::ModifiedAt(work_ / "A.TXT"), directoryStamp);
    EXPECT_EQ(ReadWholeFile(work_ / "A.TXT" / "INSIDE.DAT"), "inside");
    EXPECT_TRUE(fs::is_fifo(work_ / "B.TXT"));
    EXPECT_EQ(ReadWholeFile(work_ / "C.TXT"), "C.TXT");
}

// vok stamps an existing file through the handle its search took: no file is opened for
// reading or writing, so none can be truncated, and one call each for the handle, its look, the
// stamp and the close.
TEST(VokCalls, StampsExistingFilesWithoutOpeningAnyForReadingOrWriting) {
    constexpr const char* kStrace = "/usr/bin/strace";
    if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    bbs_test::ScratchDir work;
    const fs::path drive = work / "bbs";
    fs::create_directory(drive);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) WriteFile(drive / name, name);
    const fs::path trace = work / "trace.txt";
    const auto run = bbs_test::RunProgram(
        {kStrace, "-f", "-qq", "-e", "trace=open,openat,openat2,creat,statx,utimensat,close", "-o",
         trace.string(), VOK_PROGRAM, "F:*.TXT", "0"},
        work.path(),
        {"TZ=UTC", kClock, "DOS_DRIVES=F=" + drive.string(), "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ResultLines(run.out), (std::vector<ResultLine>{{"OK", "F:A.TXT"}, {"OK", "F:B.TXT"},
                                                             {"OK", "F:C.TXT"}}));
    int handles = 0;
    for (const std::string& line : bbs_test::Lines(ReadWholeFile(trace))) {
        if (line.find(".TXT\"") == std::string::npos) continue;
        SCOPED_TRACE(line);
        EXPECT_NE(line.find("O_PATH"), std::string::npos);
        for (const char* flag : {"O_RDWR", "O_WRONLY", "O_CREAT", "O_TRUNC"}) {
            EXPECT_EQ(line.find(flag), std::string::npos) << flag;
        }
        ++handles;
    }
    EXPECT_EQ(handles, 3);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) EXPECT_EQ(ReadWholeFile(drive / name), name);
}

// Run as another user than root, vok's opens are judged from the find's look (owner, mode,
// the process's ids) as the host would judge an open for reading and writing, and a file the
// process may write but does not own gets no chosen time from the host.
TEST(VokAsAnotherUser, JudgesEachFileAsTheHostWouldAndChangesNothingItMayNot) {
    if (geteuid() != 0) GTEST_SKIP() << "making files of other owners needs root";
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNogroup = 65534;
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        const char* outcome;
    };
    const Case cases[] = {
        {"OWN.TXT", kNobody, kNogroup, 0644, "OK"},
        {"LOCKED.TXT", kNobody, kNogroup, 0444, "failed"},       // read-only to DOS
        {"NOREAD.TXT", kNobody, kNogroup, 0200, "failed"},       // read/write needs both
        {"OTHERS.TXT", 0, 0, 0644, "failed"},                    // may not write
        {"GROUP.TXT", 0, kNogroup, 0664, "error setting timestamp"},  // writes, not the owner
        {"WORLD.TXT", 0, 0, 0666, "error setting timestamp"},
    };
    const std::time_t kBefore = bbs_test::UtcSeconds({2020, 1, 1, 0, 0, 0});
    bbs_test::ScratchDir work;
    fs::permissions(work.path(), fs::perms::all);
    const fs::path drive = work / "bbs";
    fs::create_directory(drive);
    fs::permissions(drive, fs::perms::all);
    std::vector<ResultLine> expected;
    for (const Case& c : cases) {
        WriteFile(drive / c.name, c.name);
        ASSERT_EQ(chown((drive / c.name).c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod((drive / c.name).c_str(), c.mode), 0);
        bbs_test::StampFile(drive / c.name, kBefore);
        expected.push_back({c.outcome, std::string("F:") + c.name});
    }
    std::sort(expected.begin(), expected.end(),
              [](const ResultLine& a, const ResultLine& b) { return a.name < b.name; });
    const auto run = bbs_test::RunProgram(
        {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", VOK_PROGRAM,
         "F:*.TXT", "0"},
        work.path(), {"TZ=UTC", kClock, "DOS_DRIVES=F=" + drive.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ResultLines(run.out), expected) << run.out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool stamped = std::string(c.outcome) == "OK";
        EXPECT_EQ(bbs_test::ModifiedAt(drive / c.name) == kBefore, !stamped);
        struct stat st{};
        ASSERT_EQ(stat((drive / c.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_size, static_cast<off_t>(std::strlen(c.name)));
    }
}

// The host time of 2026-12-22 11:00:00 UTC: the pinned clock shifted by 60 minutes.
std::time_t FinalStampOfSixtyMinutes() { return bbs_test::UtcSeconds({2026, 12, 22, 11, 0, 0}); }

// Counters shared with a child process that looks at one name back to back, as a node polling
// its host path does.
struct PollCounters {
    std::atomic<int> stop{0};
    std::atomic<long> looks{0}, seen{0}, early{0};
};

TEST(VokCreates, ASemaphoreAppearsOnlyWithItsFinalStamp) {
    bbs_test::ScratchDir work;
    fs::create_directory(work / "bbs");
    const fs::path semaphore = work / "bbs" / "NODRIX.NOW";
    const std::time_t finalStamp = FinalStampOfSixtyMinutes();
    void* shared = mmap(nullptr, sizeof(PollCounters), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* counters = new (shared) PollCounters;
    bbs_test::ChildProcess node([&] {
        while (counters->stop.load() == 0) {
            counters->looks.fetch_add(1);
            const std::time_t stamp = bbs_test::ModifiedAt(semaphore);
            if (stamp == -1) continue;
            counters->seen.fetch_add(1);
            if (stamp != finalStamp) counters->early.fetch_add(1);
        }
    });
    int created = 0;
    for (int i = 0; i < 300; ++i) {
        const auto run = RunVok(work.path(), work / "bbs", "F:NODRIX.NOW", "60");
        if (run.exitCode == 0 && ResultLines(run.out) ==
                                     std::vector<ResultLine>{{"OK", "F:NODRIX.NOW"}}) {
            ++created;
        }
        fs::remove(semaphore);
    }
    counters->stop.store(1);
    EXPECT_TRUE(node.WaitFor(std::chrono::seconds(10))) << "the node did not stop";
    EXPECT_EQ(created, 300);
    EXPECT_GT(counters->seen.load(), 0) << "the node saw the semaphore at times";
    EXPECT_EQ(counters->early.load(), 0)
        << "of " << counters->seen.load() << " sightings in " << counters->looks.load() << " looks";
    EXPECT_TRUE(fs::is_empty(work / "bbs")) << "no private file is left behind";
    munmap(shared, sizeof(PollCounters));
}

// A fault injected into vok's system calls by strace while it creates a missing name (or stamps
// an existing one).
struct CreateFault {
    const char* label;
    std::vector<std::string> injections;  // strace -e inject=... arguments
    const char* outcome;                  // the result line's outcome; "" when vok is killed
    bool created;                         // the name is there afterwards, with its final stamp
    bool existing = false;                // the name exists before the run (an empty file)
    // The file system offers no file without a name (O_TMPFILE taken away by a preload): vok
    // makes a private file, which a run killed half-way may leave (hidden, never the name).
    bool privateName = false;
    const char* said = "";  // a line vok writes on standard error, or "" for none
    // LINK_ANSWER of link_answer_preload (which takes O_TMPFILE and renameat2's flags away,
    // as sshfs has neither), or nullptr; and what the name holds afterwards, when it is there.
    const char* linkAnswer = nullptr;
    const char* content = "";
    // RENAME_ANSWER of rename_answer_preload (loaded after no_unnamed_file_preload, so that
    // the private file's rename places), or nullptr.
    const char* renameAnswer = nullptr;
};

std::ostream& operator<<(std::ostream& out, const CreateFault& fault) { return out << fault.label; }

class VokCreateFaults : public ::testing::TestWithParam<CreateFault> {};

TEST_P(VokCreateFaults, LeaveNothingUnderTheNameButTheFinishedFile) {
    const CreateFault& fault = GetParam();
    constexpr const char* kStrace = "/usr/bin/strace";
    if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    bbs_test::ScratchDir work;
    fs::create_directory(work / "bbs");
    if (fault.existing) WriteFile(work / "bbs" / "NODRIX.NOW", "");
    const fs::path trace = work / "trace";
    // Every call traced: strace injects only into the calls it traces.
    std::vector<std::string> command = {kStrace, "-f", "-qq", "-o", trace.string()};
    for (const std::string& injection : fault.injections) {
        command.push_back("-e");
        command.push_back("inject=" + injection);
    }
    for (const char* argument : {VOK_PROGRAM, "F:NODRIX.NOW", "60"}) command.push_back(argument);
    // LeakSanitizer cannot run under ptrace: in the sanitizer build it would fail the run.
    std::vector<std::string> environment = {"TZ=UTC", kClock,
                                            "DOS_DRIVES=F=" + (work / "bbs").string(),
                                            "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
    if (fault.linkAnswer != nullptr) {
        environment.push_back("LD_PRELOAD=" LINK_ANSWER_PRELOAD);
        environment.push_back(std::string("LINK_ANSWER=") + fault.linkAnswer);
    } else if (fault.renameAnswer != nullptr) {
        environment.push_back("LD_PRELOAD=" NO_UNNAMED_FILE_PRELOAD ":" RENAME_ANSWER_PRELOAD);
        environment.push_back(std::string("RENAME_ANSWER=") + fault.renameAnswer);
    } else if (fault.privateName) {
        environment.push_back("LD_PRELOAD=" NO_UNNAMED_FILE_PRELOAD);
    }
    const auto run = bbs_test::RunProgram(command, work.path(), environment);
    ASSERT_FALSE(run.timedOut);
    // vok never opens the name to create it: it appears only by a placement of a finished
    // file (link_answer_preload makes its other machine's file with mknodat, not an open).
    for (const std::string& line : bbs_test::Lines(ReadWholeFile(trace))) {
        EXPECT_FALSE(line.find("NODRIX.NOW\"") != std::string::npos &&
                     line.find("O_CREAT") != std::string::npos)
            << line;
    }
    if (std::string(fault.outcome).empty()) {
        EXPECT_NE(run.exitCode, 0) << run.out;
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ResultLines(run.out),
                  (std::vector<ResultLine>{{fault.outcome, "F:NODRIX.NOW"}}))
            << run.out;
    }
    if (std::string(fault.said).empty()) {
        EXPECT_EQ(run.err.find("vok: "), std::string::npos) << run.err;
    } else {
        EXPECT_NE(run.err.find(fault.said), std::string::npos) << run.err;
    }
    const fs::path semaphore = work / "bbs" / "NODRIX.NOW";
    EXPECT_EQ(fs::exists(semaphore), fault.created);
    if (fault.created) {
        EXPECT_EQ(bbs_test::ModifiedAt(semaphore), FinalStampOfSixtyMinutes());
        EXPECT_EQ(ReadWholeFile(semaphore), fault.content);
    }
    for (const auto& entry : fs::directory_iterator(work / "bbs")) {
        const std::string name = entry.path().filename().string();
        if (name == "NODRIX.NOW") continue;
        // A run killed half-way may leave its private file: hidden, never found, never the name.
        // A file made without a name leaves nothing at all.
        EXPECT_TRUE(fault.privateName && std::string(fault.outcome).empty() &&
                    name.front() == '.')
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Injected, VokCreateFaults,
    ::testing::Values(
        CreateFault{"StampFails", {"utimensat:error=EIO"}, "error setting timestamp", false},
        CreateFault{"KilledBeforeTheStamp", {"utimensat:signal=KILL"}, "", false},
        CreateFault{"KilledBeforeTheName", {"linkat:signal=KILL"}, "", false},
        // A refused link is reported as it is, and leaves nothing.
        CreateFault{"LinkRefused", {"linkat:error=EACCES"}, "failed", false},
        CreateFault{"LinkOnANoSpaceDisk", {"linkat:error=ENOSPC"}, "failed", false},
        // The name taken meanwhile (and gone again when vok looks at it): made anew.
        CreateFault{"LinkFindsTheNameTaken", {"linkat:error=EEXIST:when=1"}, "OK", true},
        // A file system that links no file after all: the private name's way.
        CreateFault{"LinkUnsupported", {"linkat:error=EPERM:when=1"}, "OK", true},
        CreateFault{"PrivateStampFails", {"utimensat:error=EIO"}, "error setting timestamp",
                    false, false, true},
        CreateFault{"PrivateKilledBeforeTheStamp", {"utimensat:signal=KILL"}, "", false, false,
                    true},
        CreateFault{"PrivateKilledBeforeTheName", {"renameat2:signal=KILL"}, "", false, false,
                    true},
        CreateFault{"NoRenameWithoutReplacing", {"renameat2:error=EINVAL"}, "OK", true, false,
                    true},
        // The placement finds the name taken, and the look after it finds it gone (another
        // machine's node acted on it): made anew, as the manual says.
        CreateFault{"PlacementFindsTheNameTakenThenGone", {"renameat2:error=EEXIST:when=1"}, "OK",
                    true, false, true},
        // No placement that never replaces: never made under its name and stamped afterwards
        // (a node could judge it in between); nothing made, and vok says why.
        CreateFault{"NeitherRenameNorLink", {"renameat2:error=EINVAL", "linkat:error=EPERM"},
                    "failed", false, false, true,
                    "vok: F:NODRIX.NOW: not created: this file system can neither link"},
        // A link refused with EPERM (sshfs, through the preload) is judged by the name: another
        // machine's file there is the name taken, stamped as it is with its content kept; made
        // and deleted again before the look, the placement is tried again; refused at every
        // link (smbnetfs), nothing is made.
        CreateFault{.label = "LinkRefusedOntoANameTaken", .injections = {}, .outcome = "OK",
                    .created = true, .privateName = true, .linkAnswer = "taken-eperm",
                    .content = "another machine's\n"},
        CreateFault{.label = "LinkRefusedOntoANameTakenAndGone", .injections = {},
                    .outcome = "OK", .created = true, .privateName = true,
                    .linkAnswer = "taken-deleted-eperm"},
        CreateFault{.label = "EveryLinkRefused", .injections = {}, .outcome = "failed",
                    .created = false, .privateName = true,
                    .said = "vok: F:NODRIX.NOW: not created: this file system can neither link",
                    .linkAnswer = "refused-eperm"},
        // The private file's rename made, its answer lost: asked again, the private name gone
        // and the name the same file is placed (OK); the name gone too (a node acted on it at
        // once) cannot be told from a file taken by someone else: failed, said so, and never
        // placed a second time; not made: the name still free is placed by the next try.
        CreateFault{.label = "RenameMadeItsAnswerLost", .injections = {}, .outcome = "OK",
                    .created = true, .privateName = true, .renameAnswer = "made-eio"},
        CreateFault{.label = "RenameMadeItsAnswerLostTheNameActedOn", .injections = {},
                    .outcome = "failed", .created = false, .privateName = true,
                    .said = "vok: F:NODRIX.NOW: may have been placed all the same",
                    .renameAnswer = "made-deleted-eio"},
        CreateFault{.label = "RenameNotMadeItsAnswerLost", .injections = {}, .outcome = "OK",
                    .created = true, .privateName = true, .renameAnswer = "refused-eio"},
        // The name exists; the stamp through its handle finds it gone (as at a server that
        // stamps by name after another machine deleted it): made anew, never a failed stamp.
        CreateFault{"StampFindsTheFileGone", {"utimensat:error=ENOENT:when=1"}, "OK", true,
                    true}),
    [](const ::testing::TestParamInfo<CreateFault>& tested) {
        return std::string(tested.param.label);
    });

// How vok as nobody gives a file without a name its name: through /proc/self/fd where /proc
// is there; without /proc (an empty tmpfs over it, in a mount namespace of the test's own) by
// the descriptor, which this kernel grants to the file's maker; and where that is refused too
// (ENOENT injected, as kernels before 6.10 answer), by the private name's way. Each time OK,
// the final stamp, and nothing hidden left; the trace shows the way taken.
struct LinkWay {
    const char* label;
    bool withoutProc;
    const char* injection;  // strace -e inject=... argument, or ""
    const char* traced;     // a call of the way taken, as strace shows it
};

std::ostream& operator<<(std::ostream& out, const LinkWay& way) { return out << way.label; }

class VokLinksUnnamedFiles : public ::testing::TestWithParam<LinkWay> {};

TEST_P(VokLinksUnnamedFiles, AsNobodyByTheWayThisProcessIsGranted) {
    const LinkWay& way = GetParam();
    constexpr const char* kStrace = "/usr/bin/strace";
    if (geteuid() != 0) GTEST_SKIP() << "needs root (to become nobody, to hide /proc)";
    for (const char* tool : {kStrace, "/usr/bin/setpriv", "/usr/bin/unshare"}) {
        if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    }
#if defined(__SANITIZE_ADDRESS__)
    if (way.withoutProc) {
        GTEST_SKIP() << "skipped in the sanitizer build: its vok's sanitizer runtime cannot start "
                        "without /proc; the default build runs it";
    }
#endif
    bbs_test::ScratchDir work;
    fs::permissions(work.path(), fs::perms::all);
    const fs::path drive = work / "bbs";
    fs::create_directory(drive);
    fs::permissions(drive, fs::perms::all);
    const fs::path trace = work / "trace";
    std::vector<std::string> vok = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                    "--clear-groups", kStrace, "-f", "-qq", "-o", trace.string()};
    if (std::string(way.injection).size() > 0) {
        vok.push_back("-e");
        vok.push_back(std::string("inject=") + way.injection);
    }
    for (const char* argument : {VOK_PROGRAM, "F:NEW.SEM", "60"}) vok.push_back(argument);
    std::vector<std::string> command;
    if (way.withoutProc) {
        command = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                   "mount -t tmpfs none /proc && exec \"$@\"", "sh"};
    }
    command.insert(command.end(), vok.begin(), vok.end());
    const auto run = bbs_test::RunProgram(command, work.path(),
                                          {"TZ=UTC", kClock, "DOS_DRIVES=F=" + drive.string(),
                                           "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ResultLines(run.out), (std::vector<ResultLine>{{"OK", "F:NEW.SEM"}})) << run.out;
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(drive)) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"NEW.SEM"});
    EXPECT_EQ(bbs_test::ModifiedAt(drive / "NEW.SEM"), FinalStampOfSixtyMinutes());
    EXPECT_NE(ReadWholeFile(trace).find(way.traced), std::string::npos) << ReadWholeFile(trace);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, VokLinksUnnamedFiles,
    ::testing::Values(
        LinkWay{"ThroughProc", false, "", "AT_SYMLINK_FOLLOW) = 0"},
        LinkWay{"ByTheDescriptorWithoutProc", true, "", "AT_EMPTY_PATH) = 0"},
        LinkWay{"PrivateNameWhenBothAreRefused", true, "linkat:error=ENOENT:when=1",
                "RENAME_NOREPLACE) = 0"}),
    [](const ::testing::TestParamInfo<LinkWay>& tested) {
        return std::string(tested.param.label);
    });

// A link planted on the drive that leads out of it: vok stamps nothing outside, with the
// kernel's openat2 and without it (strace takes it away: each component is then opened on its
// own, and no link is followed).
TEST(VokLinks, NoLinkLeadsOutOfTheDrive) {
    bbs_test::ScratchDir work;
    fs::create_directory(work / "bbs");
    fs::create_directory(work / "outside");
    WriteFile(work / "outside" / "SECRET.TXT", "secret");
    WriteFile(work / "bbs" / "REAL.TXT", "real");
    fs::create_symlink(work / "outside", work / "bbs" / "LINK");
    fs::create_symlink("../outside/SECRET.TXT", work / "bbs" / "ESCAPE.TXT");
    fs::create_symlink("REAL.TXT", work / "bbs" / "INSIDE.TXT");
    const auto secretStamp = StampOf(work / "outside" / "SECRET.TXT");
    constexpr const char* kStrace = "/usr/bin/strace";
    const bool haveStrace = access(kStrace, X_OK) == 0;
    for (const bool withoutOpenat2 : {false, true}) {
        if (withoutOpenat2 && !haveStrace) continue;
        for (const std::string name : {"F:LINK\\SECRET.TXT", "F:ESCAPE.TXT", "F:INSIDE.TXT"}) {
            SCOPED_TRACE(name + (withoutOpenat2 ? " without openat2" : ""));
            std::vector<std::string> command;
            if (withoutOpenat2) {
                command = {kStrace, "-f", "-qq", "-o", "/dev/null", "-e",
                           "inject=openat2:error=ENOSYS"};
            }
            for (const std::string& argument : {std::string(VOK_PROGRAM), name, std::string("60")}) {
                command.push_back(argument);
            }
            const auto run = bbs_test::RunProgram(command, work.path(),
                                                {"TZ=UTC", kClock,
                                                 "DOS_DRIVES=F=" + (work / "bbs").string(),
                                                 "ASAN_OPTIONS=detect_leaks=0"});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const auto results = ResultLines(run.out);
            ASSERT_EQ(results.size(), 1u) << run.out;
            // Without openat2 no link is followed, inside or out.
            const bool followed = name == "F:INSIDE.TXT" && !withoutOpenat2;
            EXPECT_EQ(results[0].outcome, followed ? "OK" : "failed");
        }
    }
    EXPECT_EQ(StampOf(work / "outside" / "SECRET.TXT"), secretStamp);
    EXPECT_EQ(ReadWholeFile(work / "outside" / "SECRET.TXT"), "secret");
    EXPECT_TRUE(fs::is_symlink(work / "bbs" / "ESCAPE.TXT"));
}

// Another machine deletes the file between vok's look at it and its open (the look still
// saw the file): vok looks again and makes it anew instead of failing.
TEST(VokRetries, AFileDeletedBetweenTheLookAndTheOpenIsMadeAnew) {
    bbs_test::ScratchDir work;
    fs::create_directories(work / "bbs" / "X");
    for (const std::string name : {"F:F.TXT", "F:X\\F.TXT"}) {
        SCOPED_TRACE(name);
        const fs::path file = name == "F:F.TXT" ? work / "bbs" / "F.TXT" : work / "bbs" / "X" / "F.TXT";
        WriteFile(file, "old");
        const auto run = bbs_test::RunProgram(
            {VOK_PROGRAM, name, "60"}, work.path(),
            {"TZ=UTC", kClock, "DOS_DRIVES=F=" + (work / "bbs").string(),
             std::string("LD_PRELOAD=") + VANISH_PRELOAD, "VANISH_NAME=F.TXT", "VANISH_TIMES=1",
             "ASAN_OPTIONS=verify_asan_link_order=0"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ResultLines(run.out), (std::vector<ResultLine>{{"OK", name}})) << run.out;
        ASSERT_TRUE(fs::exists(file)) << "made anew";
        EXPECT_EQ(fs::file_size(file), 0u) << "the vanished file did not come back";
        EXPECT_EQ(bbs_test::ModifiedAt(file), FinalStampOfSixtyMinutes());
    }
}

// The stamp is set with both times given: the access time the file had when vok judged it,
// never left out (a file system that ignores an omitted time may set nothing at all).
TEST(VokStamps, GiveTheAccessTimeExplicitly) {
    constexpr const char* kStrace = "/usr/bin/strace";
    if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    bbs_test::ScratchDir work;
    fs::create_directory(work / "bbs");
    const fs::path file = work / "bbs" / "OLD.TXT";
    WriteFile(file, "old");
    bbs_test::StampFile(file, std::time_t{1000000000});
    const fs::path trace = work / "trace.txt";
    for (const char* name : {"F:OLD.TXT", "F:NEW.TXT"}) {
        SCOPED_TRACE(name);
        const auto run = bbs_test::RunProgram(
            {kStrace, "-f", "-qq", "-e", "trace=utimensat", "-o", trace.string(), VOK_PROGRAM, name,
             "60"},
            work.path(),
            {"TZ=UTC", kClock, "DOS_DRIVES=F=" + (work / "bbs").string(),
             "ASAN_OPTIONS=detect_leaks=0"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ResultLines(run.out), (std::vector<ResultLine>{{"OK", name}})) << run.out;
        const std::string calls = ReadWholeFile(trace);
        EXPECT_NE(calls.find("utimensat("), std::string::npos) << calls;
        EXPECT_EQ(calls.find("UTIME_OMIT"), std::string::npos) << calls;
    }
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000) << "the access time stays as it was";
    EXPECT_EQ(st.st_mtim.tv_sec, FinalStampOfSixtyMinutes());
    EXPECT_EQ(ReadWholeFile(file), "old");
}

// Blanks that an editor leaves at the end of a listfile line, or that pad a name on the
// command line, are padding to DOS: the file is made without them.
TEST(VokNames, TrailingBlanksArePaddingOnTheCommandLineAndInAListfile) {
    bbs_test::ScratchDir work;
    fs::create_directory(work / "bbs");
    WriteFile(work / "LIST.TXT", "F:P2 \r\nF:P3.TXT  \r\nF:P 4\r\n");
    const auto single = RunVok(work.path(), work / "bbs", "F:P1 ", "0");
    // (Plain output drops the blanks at the end of a row, so the names show without them.)
    EXPECT_EQ(ResultLines(single.out), (std::vector<ResultLine>{{"OK", "F:P1"}})) << single.out;
    const auto list = RunVok(work.path(), work / "bbs", "@LIST.TXT", "0");
    EXPECT_EQ(ResultLines(list.out), (std::vector<ResultLine>{{"OK", "F:P2"},
                                                               {"OK", "F:P3.TXT"},
                                                               {"failed", "F:P 4"}}))
        << list.out;
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(work / "bbs")) {
        made.push_back(entry.path().filename().string());
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"P1", "P2", "P3.TXT"}));
}

}  // namespace
