// A trial load of a module file in a child process, before the host loads it itself.
//
// The dynamic loader is not built to survive a broken object: a module file with a few bytes
// changed can end the process that loads it by SIGSEGV, SIGBUS or SIGILL inside the loader. A
// child that loads it first takes that fall instead of the host. A trial costs a fork, so its
// result is remembered for the file as it is (device, inode, size, change time): a finished
// module loaded again at every event is tried once.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

#include "platform/host/host_result.h"

namespace host {

// What makes a file the same file, unchanged.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};

    bool operator==(const FileIdentity& other) const;
};

// Loads path (RTLD_NOW | RTLD_LOCAL) and unloads it in a child process. Fails, saying why the
// host must not load it, when the child was ended by a signal or did not finish within a few
// seconds; succeeds when the loader came back, with the module loaded or with an error of its
// own, which the host's own load then reports.
Result<void> TrialLoad(const std::string& path);

// Remembers the last trial: TrialLoad of a file that is unchanged since is not run again.
class ModuleTrials {
public:
    Result<void> Check(const std::string& path, const FileIdentity& identity);

private:
    struct Trial {
        FileIdentity identity;
        std::string path;
        Result<void> result;
    };
    std::optional<Trial> last_;
};

}  // namespace host
