// The state of the process's one DOS machine, shared by the services behind one mutex. Only
// the layer itself and its tests include this.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "dos_directory_cache.h"
#include "dos_handle_table.h"
#include "dos_machine.h"
#include "dos_search_table.h"
#include "dos_server_check.h"
#include "find_record.h"

namespace dos {

struct Machine {
    std::mutex mutex;
    MachineConfig config;
    HandleTable handles;
    SearchTable searches;
    DirectoryCache cache;
    FindRecord* diskTransferArea = nullptr;
    // Room for the host path of the entry a service looks at or opens, reused from call to call
    // (a find and an open of every file of a directory build one each).
    std::string pathBuffer;
    // What the last find beneath a host directory judged at the file server, for the delete
    // that follows it (network file systems only).
    ServerJudgement judged;
};

// The machine of the process, made on first use with no drives and the host clock.
Machine& TheMachine();

// For tests: how much host work the directory cache has done, and how many handles are open.
DirectoryCacheStatistics CacheStatistics();
std::size_t OpenHandleCount();

}  // namespace dos
