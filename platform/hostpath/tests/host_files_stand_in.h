// An in-memory stand-in for the host interface (dos_host_files.h) as the host path's checks use
// it: one directory on a network file system, its entries by name (two names of one file share
// an inode), and answers scripted for the next rename or link, which a real directory gives
// only under fault injection. Linked into a test in place of the POSIX implementation: its
// definitions are the test's own, so the library's are never taken.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_host_files.h"

namespace stand_in {

struct Entry {
    std::uint64_t inode = 0;
    dos::HostTime modified;
    std::uint64_t size = 0;
    bool ownerWritable = true;
};

// What the next call of a kind answers: error, after doing what it was asked (acts) or
// without doing anything.
struct Scripted {
    dos::HostError error = dos::HostError::none;
    bool acts = false;
    bool downAfter = false;  // the server stops answering after this call
};

struct Host {
    std::map<std::string, Entry> entries;  // the directory's names
    std::optional<Scripted> nextRenameWithoutReplacing, nextLink, nextRenameIn, nextRemove;
    // The server does not answer (every call's answer is lost, nothing is done) while down.
    bool down = false;
    int openDescriptors = 0;

    // A new file under name.
    void Make(const std::string& name, std::int64_t modifiedSeconds = 1000,
              std::uint64_t size = 0);
};

// The one directory of the stand-in, emptied.
Host& FreshHost();

// The names in host's directory, in order.
std::vector<std::string> NamesOf(const Host& host);

inline constexpr const char* kDirectory = "/stand-in";

}  // namespace stand_in
