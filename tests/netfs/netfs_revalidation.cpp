// Measures which answers of a mount come from the server and which from a cache, after a change
// made through another mount of the same directory: the stat of a name, the stat of an open
// handle (with and without AT_STATX_FORCE_SYNC), a rename to a private name and the stat of that
// name, an open of a deleted name, link counts, and what a no-replace placement answers. Run by
// hand as root (needs what netfs_tests needs):
//
//     build/default/tests/netfs/netfs_revalidation [trials]
//
// Each probe uses names of its own, so one probe's caches do not feed another. Before the change
// the judging mount looks at the name (as a node does at each event); the change is made through
// the other mount; the probe runs at once, and again after 1.5 s (past the kernel's 1-s entry and
// attribute timeouts of FUSE, within sshfs's own 20 s). ext4 and tmpfs are measured with both
// "mounts" the same directory. The figures go into docs/several-machines.md.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/netfs/loopback_sshd.h"
#include "tests/netfs/sshfs_mount.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr time_t kOld = 1'700'000'000;     // the stamp the judging mount saw
constexpr time_t kNew = 1'700'000'000 + 3600;  // the stamp the other mount gave

void MakeFile(const fs::path& path, time_t stamp) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ::futimens(fd, times);
    ::close(fd);
}

// What one way of asking saw: "new"/"old" for the stamp, a link count, or the errno's name.
std::string StampWord(time_t seen) {
    return seen == kNew ? "server" : seen == kOld ? "CACHE" : "other(" + std::to_string(seen) + ")";
}
std::string ErrnoWord(int error) {
    return std::string("E:") + strerrorname_np(error);
}

using Look = std::function<std::string(const fs::path&)>;

std::string LstatStamp(const fs::path& p) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) return ErrnoWord(errno);
    return StampWord(st.st_mtim.tv_sec);
}
std::string StatxSyncStamp(const fs::path& p) {
    struct statx sx{};
    if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS,
                &sx) != 0) {
        return ErrnoWord(errno);
    }
    return StampWord(sx.stx_mtime.tv_sec);
}
std::string OpenFstatStamp(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ErrnoWord(errno);
    struct stat st{};
    const std::string out = ::fstat(fd, &st) != 0 ? ErrnoWord(errno) : StampWord(st.st_mtim.tv_sec);
    ::close(fd);
    return out;
}
// statx with AT_STATX_FORCE_SYNC of a handle opened with flags.
std::string HandleStatxSyncStamp(const fs::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags);
    if (fd < 0) return ErrnoWord(errno);
    struct statx sx{};
    const std::string out =
        ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx) != 0
            ? ErrnoWord(errno)
            : StampWord(sx.stx_mtime.tv_sec);
    ::close(fd);
    return out;
}
std::string OpenStatxSyncStamp(const fs::path& p) {
    return HandleStatxSyncStamp(p, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
std::string OpathStatxSyncStamp(const fs::path& p) {
    return HandleStatxSyncStamp(p, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

const std::vector<std::pair<std::string, Look>> kLooks = {
    {"lstat", LstatStamp},
    {"statx FORCE_SYNC", StatxSyncStamp},
    {"open+fstat", OpenFstatStamp},
    {"open+statx(fd,SYNC)", OpenStatxSyncStamp},
    {"O_PATH+statx(SYNC)", OpathStatxSyncStamp},
};

int counter = 0;
std::string FreshName(const char* stem) { return std::string(stem) + std::to_string(++counter); }

// The other mount replaced the file the judging mount had seen by one with a new stamp.
std::string Replaced(const fs::path& judge, const fs::path& other, const Look& look, bool wait) {
    const std::string name = FreshName("R");
    MakeFile(other / name, kOld);
    LstatStamp(judge / name);  // seen, as at a node's event
    look(judge / name);
    fs::remove(other / name);
    MakeFile(other / (name + ".t"), kNew);
    fs::rename(other / (name + ".t"), other / name);
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return look(judge / name);
}

// The same after a rename to a private name through the judging mount: the look is of that name.
std::string ClaimedThenLooked(const fs::path& judge, const fs::path& other, const Look& look,
                              bool wait) {
    const std::string name = FreshName("C");
    MakeFile(other / name, kOld);
    LstatStamp(judge / name);
    fs::remove(other / name);
    MakeFile(other / (name + ".t"), kNew);
    fs::rename(other / (name + ".t"), other / name);
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const fs::path claim = judge / ("." + name + ".claim");
    if (::rename((judge / name).c_str(), claim.c_str()) != 0) return "rename " + ErrnoWord(errno);
    return look(claim);
}

// The other mount deleted the file that the judging mount had seen.
std::string DeletedThenLooked(const fs::path& judge, const fs::path& other, const Look& look,
                              bool wait) {
    const std::string name = FreshName("D");
    MakeFile(other / name, kOld);
    LstatStamp(judge / name);
    look(judge / name);
    fs::remove(other / name);
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string seen = look(judge / name);
    return seen == "CACHE" ? "still there" : seen;
}
std::string DeletedThenRenamed(const fs::path& judge, const fs::path& other, bool wait) {
    const std::string name = FreshName("E");
    MakeFile(other / name, kOld);
    LstatStamp(judge / name);
    fs::remove(other / name);
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (::rename((judge / name).c_str(), (judge / ("." + name)).c_str()) != 0) {
        return ErrnoWord(errno);
    }
    return "renamed";
}
std::string DeletedThenUnlinked(const fs::path& judge, const fs::path& other, bool wait) {
    const std::string name = FreshName("U");
    MakeFile(other / name, kOld);
    LstatStamp(judge / name);
    fs::remove(other / name);
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (::unlink((judge / name).c_str()) != 0) return ErrnoWord(errno);
    return "unlinked";
}

// Link counts: the judging mount saw the file; the other mount gave it a second name.
std::string LinkCount(const fs::path& judge, const fs::path& other, bool viaHandle, bool wait) {
    const std::string name = FreshName("L");
    MakeFile(other / name, kOld);
    LstatStamp(judge / name);
    if (::link((other / name).c_str(), (other / (name + "2")).c_str()) != 0) {
        return "link " + ErrnoWord(errno);
    }
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (!viaHandle) {
        struct stat st{};
        if (::lstat((judge / name).c_str(), &st) != 0) return ErrnoWord(errno);
        return "nlink " + std::to_string(st.st_nlink);
    }
    const int fd = ::open((judge / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ErrnoWord(errno);
    struct statx sx{};
    ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx);
    ::close(fd);
    return "nlink " + std::to_string(sx.stx_nlink);
}
// A link made through the judging mount itself: the count its private name shows at once.
std::string OwnLinkCount(const fs::path& judge) {
    const std::string name = FreshName("K");
    MakeFile(judge / name, kOld);
    if (::link((judge / name).c_str(), (judge / (name + "2")).c_str()) != 0) {
        return "link " + ErrnoWord(errno);
    }
    struct stat a{}, b{};
    ::lstat((judge / name).c_str(), &a);
    ::lstat((judge / (name + "2")).c_str(), &b);
    return "nlink " + std::to_string(a.st_nlink) + ", same inode " +
           (a.st_ino == b.st_ino ? "yes" : "no");
}

// What a no-replace placement answers when the name exists on the server, unseen here.
std::string PlacementOverUnseen(const fs::path& judge, const fs::path& other, bool useLink) {
    const std::string name = FreshName("P");
    MakeFile(judge / ("." + name), kNew);
    MakeFile(other / name, kOld);
    const int result =
        useLink ? ::linkat(AT_FDCWD, (judge / ("." + name)).c_str(), AT_FDCWD,
                           (judge / name).c_str(), 0)
                : ::renameat2(AT_FDCWD, (judge / ("." + name)).c_str(), AT_FDCWD,
                              (judge / name).c_str(), RENAME_NOREPLACE);
    return result == 0 ? "done (!)" : ErrnoWord(errno);
}
std::string RenameNoReplaceToFree(const fs::path& judge) {
    const std::string name = FreshName("N");
    MakeFile(judge / ("." + name), kNew);
    if (::renameat2(AT_FDCWD, (judge / ("." + name)).c_str(), AT_FDCWD, (judge / name).c_str(),
                    RENAME_NOREPLACE) != 0) {
        return ErrnoWord(errno);
    }
    return "done";
}

void Row(const std::string& what, const std::function<std::string(bool)>& probe) {
    const std::string now = probe(false);
    const std::string later = probe(true);
    std::printf("  %-44s %-22s %s\n", what.c_str(), now.c_str(), later.c_str());
    std::fflush(stdout);
}

void MeasureOne(const std::string& title, const fs::path& judge, const fs::path& other) {
    struct statfs sf{};
    ::statfs(judge.c_str(), &sf);
    std::printf("%s (f_type 0x%lx)\n  %-44s %-22s %s\n", title.c_str(),
                static_cast<unsigned long>(sf.f_type), "after the change through the other mount",
                "at once", "after 1.5 s");
    for (const auto& [name, look] : kLooks) {
        Row("replaced: " + name, [&](bool w) { return Replaced(judge, other, look, w); });
    }
    for (const auto& [name, look] : kLooks) {
        Row("replaced, renamed to private: " + name,
            [&](bool w) { return ClaimedThenLooked(judge, other, look, w); });
    }
    for (const auto& [name, look] : kLooks) {
        Row("deleted: " + name, [&](bool w) { return DeletedThenLooked(judge, other, look, w); });
    }
    Row("deleted: rename", [&](bool w) { return DeletedThenRenamed(judge, other, w); });
    Row("deleted: unlink", [&](bool w) { return DeletedThenUnlinked(judge, other, w); });
    Row("linked elsewhere: lstat nlink", [&](bool w) { return LinkCount(judge, other, false, w); });
    Row("linked elsewhere: open+statx(SYNC) nlink",
        [&](bool w) { return LinkCount(judge, other, true, w); });
    std::printf("  %-44s %s\n", "own link: lstat of both names", OwnLinkCount(judge).c_str());
    std::printf("  %-44s %s\n", "renameat2 NOREPLACE to a free name",
                RenameNoReplaceToFree(judge).c_str());
    std::printf("  %-44s %s\n", "renameat2 NOREPLACE over an unseen file",
                PlacementOverUnseen(judge, other, false).c_str());
    std::printf("  %-44s %s\n", "linkat over an unseen file",
                PlacementOverUnseen(judge, other, true).c_str());
    std::fflush(stdout);
}

}  // namespace

int main() {
    const bbs_test::ScratchDir scratchDir;
    const fs::path& scratch = scratchDir.path();
    // The local cases first: ext4 (the scratch directory's own, when it is ext4) and tmpfs.
    {
        const fs::path local = scratch / "local";
        fs::create_directory(local);
        MeasureOne("local (" + scratch.string() + ")", local, local);
        const fs::path tmpfs = scratch / "tmpfs";
        fs::create_directory(tmpfs);
        if (::mount("none", tmpfs.c_str(), "tmpfs", 0, "size=1m") == 0) {
            MeasureOne("tmpfs", tmpfs, tmpfs);
            ::umount2(tmpfs.c_str(), MNT_DETACH);
        }
    }
    const fs::path share = scratch / "share";
    fs::create_directory(share);
    netfs_test::LoopbackSshd sshd(scratch);
    if (!sshd.Started()) {
        std::fprintf(stderr, "%s\n", sshd.Problem().c_str());
        return 1;
    }
    netfs_test::SshfsMount other(sshd.Port(), sshd.ClientKey(), share, scratch / "other");
    if (!other.Mounted()) {
        std::fprintf(stderr, "%s\n", other.Problem().c_str());
        return 1;
    }
    int n = 0;
    for (const std::string options : {"", "dir_cache=no", "cache=no"}) {
        netfs_test::SshfsMount judge(sshd.Port(), sshd.ClientKey(), share,
                                     scratch / ("judge" + std::to_string(n++)), options);
        if (!judge.Mounted()) {
            std::fprintf(stderr, "%s\n", judge.Problem().c_str());
            return 1;
        }
        MeasureOne("sshfs " + (options.empty() ? std::string("(default)") : "-o " + options),
                   judge.path(), other.path());
    }
    return 0;
}
