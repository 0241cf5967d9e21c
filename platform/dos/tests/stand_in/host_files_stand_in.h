// An in-memory stand-in for the host interface (platform/dos/dos_host_files.h), for the tests
// of the DOS rules and of the host path's checks where a real directory adds nothing: a tree
// of directories and files by absolute path (two names of one file share its inode), mounts
// that are local or at a file server, and any call's answer scripted, for the answers a real
// file system gives only under fault injection or not at all (a lost answer after the server
// acted, a stale handle, a refusal the kernel would not make here).
//
// A test links dos_over_stand_in (the DOS rules) or hostpath_over_stand_in (the host path's
// checks): the layer's own objects, with these definitions of the host calls in place of the
// POSIX ones, which are not linked at all (platform/dos/tests/CMakeLists.txt). The stand-in
// has no links between directories: no component of a path is ever a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos_host_files.h"

namespace stand_in {

// The host calls, one for each function of the interface that the stand-in serves.
enum class Call : std::uint8_t {
    statHostPath,
    lookAtHostEntry,
    openHandle,
    openHandleBeneath,
    openHandleIn,
    mountOf,
    lookBeneath,
    readHostDirectory,
    lookAtEntryIn,
    readHeldDirectory,
    openResolvedFile,
    createNewFile,
    openHoldingDirectory,
    reopenHandle,
    openPathWithoutLinks,
    lookThrough,
    readHost,
    writeHost,
    stampThroughHandle,
    stampOpenFile,
    removeEntryIn,
    removeHostFile,
    renameWithoutReplacing,
    linkWithoutReplacing,
    createUnnamedFileIn,
    linkUnnamedFile,
    linkUnnamedFileThroughProc,
    linkCountOf,
    kernelAllows,
    fileSystemOf,
    openForLookAtServer,
    openForLookAtServerIn,
    lookAtServer,
    linkCountAtServer,
    renameIn,
    openDirectoryHandle,
    close,  // CloseHostDescriptor: the descriptor is closed whatever it answers
};

// A scripted answer: the call answers error, after doing what it was asked (acts: the server
// did it, the answer was lost on the way) or without doing anything; it is the answer of the
// call after `skip` calls of its kind, and of `times` calls in a row (0: every call from then).
// With downAfter the host stops answering after it (Host::down).
struct Scripted {
    dos::HostError error = dos::HostError::none;
    bool acts = false;
    int skip = 0;
    int times = 1;
    bool downAfter = false;
};

struct File {
    dos::HostEntryKind kind = dos::HostEntryKind::regular;
    std::string content;
    dos::HostTime modified{1'000'000'000, 0}, accessed{1'000'000'000, 0};
    std::uint16_t permissions = 0644;
    std::uint64_t device = 0;
    bool unchangeable = false;  // immutable: no open for writing, whoever asks
};

// A look that a network file system's client serves from its cache: what the client's own
// looks show of the entry, while the server (LookAtServer) has the file as it is.
struct CachedLook {
    dos::HostTime modified;
    std::uint64_t size = 0;
};

class Host {
public:
    // The device of every entry made beneath a directory made with remote (a mount at a file
    // server: FileSystemOf says network, MountOf says remote), and of the local ones. Each
    // fresh host has devices of its own, since the layer remembers what it learnt of a device
    // for as long as the process runs.
    std::uint64_t localDevice = 1, remoteDevice = 2;

    void MakeDirectory(const std::string& path, bool remote = false);
    // A regular file at path (whose directory exists), stamped modifiedSeconds.
    void MakeFile(const std::string& path, std::string content = {},
                  std::int64_t modifiedSeconds = 1'000'000'000, std::uint16_t permissions = 0644);
    // What another process or machine does to the file at path meanwhile.
    void Stamp(const std::string& path, std::int64_t modifiedSeconds);
    void Remove(const std::string& path);
    void ShowCachedLook(const std::string& path, CachedLook look) { cached_[path] = look; }

    // The file at path, or null.
    File* At(const std::string& path);
    // The names in the directory at path, in byte order.
    std::vector<std::string> NamesIn(const std::string& path) const;

    // Scripts the answer of a call (several for one call are taken in order).
    void Answer(Call call, Scripted scripted) { scripted_[call].push_back(scripted); }
    // What another process or machine does while the next call of a kind is in flight: after
    // the call did what it does, before its answer (several are taken in order).
    void Meanwhile(Call call, std::function<void()> action) {
        meanwhile_[call].push_back(std::move(action));
    }
    // How many calls of a kind were made.
    int Count(Call call) const;

    // The host does not answer: while down, every call but a close answers answerLost and
    // does nothing (a file server gone; a test of it keeps its files at the server).
    bool down = false;

    // Writes take at most this many bytes more in all, then answer diskFull.
    std::uint64_t room = UINT64_MAX;
    // The process: what ProcessIdentity answers, whether it holds the right to link a file by
    // its descriptor and whether it can reopen handles through /proc.
    dos::HostIdentity identity{0, true};
    bool linkByDescriptorRight = true;
    bool procUsable = true;
    // Descriptors open now: handles, files and directories.
    std::size_t OpenDescriptors() const { return descriptors.size(); }

    // For the definitions of the host calls (host_files_stand_in.cpp).
    struct Descriptor {
        std::uint64_t inode = 0;
        bool handle = false;  // O_PATH: neither read nor written through
        dos::HostAccess access = dos::HostAccess::read;
        std::uint64_t offset = 0;
        std::string path;  // the name it was opened by (for a file made unnamed: none)
    };
    std::map<std::string, std::uint64_t> names;  // absolute path -> inode
    std::map<std::uint64_t, File> inodes;
    std::map<int, Descriptor> descriptors;
    std::map<std::string, CachedLook> cached_;
    std::map<Call, std::deque<Scripted>> scripted_;
    std::map<Call, std::deque<std::function<void()>>> meanwhile_;
    std::map<Call, int> counts_;
    std::vector<Call> calls;  // every call made, in order
    dos::HostError lastError = dos::HostError::none;
    std::uint64_t nextInode = 2;  // 1 is the root's
    int nextDescriptor = 100;
};

// The error's name as the interface spells it, for a test's messages.
const char* NameOf(dos::HostError error);

// The stand-in's one host, fresh: the root directory "/" alone, local, nothing scripted.
Host& FreshHost();

}  // namespace stand_in
