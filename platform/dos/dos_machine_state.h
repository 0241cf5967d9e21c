// The state of the process's one DOS machine, shared by the services behind one mutex. Only
// the layer itself and its tests include this.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dos_directory_cache.h"
#include "dos_handle_table.h"
#include "platform/dos/dos_host_files.h"
#include "dos_machine.h"
#include "dos_search_table.h"
#include "find_record.h"

namespace dos {

// The lock around the machine's services: a mutex, for a process whose threads may share the
// machine (the host and the modules it loads). A process that has declared that one thread
// alone calls the services (UseFromOneThreadOnly) takes no lock at all.
class MachineMutex {
public:
    void lock() {
        if (shared_) mutex_.lock();
    }
    void unlock() {
        if (shared_) mutex_.unlock();
    }
    void UseFromOneThreadOnly() { shared_ = false; }

private:
    std::mutex mutex_;
    bool shared_ = true;
};

struct Machine {
    MachineMutex mutex;
    MachineConfig config;
    HandleTable handles;
    SearchTable searches;
    DirectoryCache cache;
    FindRecord* diskTransferArea = nullptr;
    // The search of a Find First of a plain name: its one entry is reported at once, so it is
    // never kept in the table; its storage is used again by the next plain name.
    Search plainNameSearch;
    // Room for the host path of the entry a service looks at or opens, reused from call to call
    // (a find and an open of every file of a directory build one each).
    std::string pathBuffer;
    // The ids by which the host judges this process's opens, read at the first open that needs
    // them (the programs do not change their ids while they run).
    std::optional<HostIdentity> identity;
    // Devices whose file system an open found mounted read-write, and whether it is remote: an
    // open that keeps its handle asks once per device (about a read-only one every time), and
    // a stamp refused as read-only forgets the device again.
    struct KnownMount {
        std::uint64_t device = 0;
        bool remote = false;
    };
    std::vector<KnownMount> writableMounts;
    // Whether an open's handle can be reopened through /proc/self/fd, asked at the first open.
    std::optional<bool> procFdUsable;
    // The directory the last file without a name was made in, held open (O_PATH) from the
    // first name made there to the first name made elsewhere: a run of new names in one
    // directory (a listfile's) judges and opens it once, not per name.
    struct HeldDirectory {
        std::string hostDirectory;
        UniqueFd fd;
    };
    std::optional<HeldDirectory> unnamedFilesDirectory;
    // The file CreateUnnamedFileFor made last, until PlaceUnnamedFile gives it its name: its
    // handle and file, the directory it is to be named in (unnamedFilesDirectory, held since
    // the name was judged) and its name there.
    struct UnnamedFile {
        Handle handle = 0;
        std::uint64_t device = 0, inode = 0;
        std::string hostDirectory, hostName;
    };
    std::optional<UnnamedFile> unnamed;
    // How far files without a name can be used, judged once per run: directories whose file
    // system makes none or cannot name one (a network file system: its own rules of placement
    // hold there), how an unnamed file is linked (by its descriptor, or through /proc), and
    // whether none can be named at all (neither is granted).
    std::vector<std::string> noUnnamedFilesIn;
    enum class UnnamedLink : std::uint8_t { unknown, byDescriptor, throughProc, refused };
    UnnamedLink unnamedLink = UnnamedLink::unknown;
};

// The machine of the process, made on first use with no drives and the host clock.
Machine& TheMachine();

// For tests: how much host work the directory cache has done, and how many handles are open.
DirectoryCacheStatistics CacheStatistics();
std::size_t OpenHandleCount();

}  // namespace dos
