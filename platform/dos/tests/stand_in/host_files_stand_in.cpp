/*
 * Answers the host file calls of namespace dos from memory instead of the operating system. Paths
 * map to inode numbers, inode numbers to files, and descriptor numbers to an inode with an offset
 * and the path it was opened by. A test calls FreshHost, builds a tree with the Host methods, and
 * may queue errors or actions for chosen calls. Calls that do file work go through Serve, which
 * logs them, applies what was queued and otherwise runs the work on the tree. All of it shares one
 * global host, so a test that needs a clean state has to call FreshHost first.
 */
#include "host_files_stand_in.h"

#include <optional>
#include <utility>

#include "platform/dos/dos_resolved_name.h"

namespace stand_in {

namespace {

using dos::HostEntryKind;
using dos::HostError;
using dos::HostStatus;

// The one state behind both namespaces. FreshHost assigns a new value to it in place, so a
// reference to it taken earlier then shows the new host.
Host host;

// path without a doubled or final '/' (but the root's).
std::string Normal(std::string_view path) {
    // Names are compared as plain text, so each path must pass through here before it is looked up
    // or stored. "/a//b/" becomes "/a/b", "//" becomes "/", and an empty path stays empty.
    std::string out;
    for (const char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Expects a path already made normal. "/a/b" gives "/a"; "/a", "/" and a path with no slash all
// give "/", so a loop that climbs with this must stop at "/" itself.
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The root needs no special case: "/" and "x" make "//x", which Normal turns into "/x". An empty
// name gives the directory itself.
std::string Join(const std::string& directory, std::string_view name) {
    return Normal(directory + "/" + std::string(name));
}

// Links are counted from the names on demand, not stored, so they cannot drift from the tree. A
// file that was removed, or not yet named, has 0 links while its inode still exists.
std::uint64_t LinksOf(std::uint64_t inode) {
    std::uint64_t links = 0;
    for (const auto& [path, named] : host.names) links += named == inode ? 1 : 0;
    return links;
}

// What a look at inode shows; through the client (not at the server), a cached look of path
// stands in for the file's own stamp and size.
HostStatus StatusOf(std::uint64_t inode, const std::string& path, bool atServer = false) {
    // The inode must exist, as at() throws otherwise. Removing a name leaves the inode in place,
    // so this also works for an open file whose last name is gone.
    const File& file = host.inodes.at(inode);
    HostStatus out;
    out.kind = file.kind;
    out.permissions = file.permissions;
    out.ownerWritable = (file.permissions & 0200) != 0;
    out.device = file.device;
    out.inode = inode;
    // Directories have no content of their own here, so they report a fixed size.
    out.size = file.kind == HostEntryKind::directory ? 4096 : file.content.size();
    out.accessed = file.accessed;
    out.modified = file.modified;
    // The model keeps no separate change time; it follows the modification time.
    out.changed = file.modified;
    // The cached look is keyed by path, not inode, so two names of one file can show different
    // stamps and sizes. Callers must pass the normal form of the path or the entry is missed. Only
    // the modification time and size are overlaid; the change time keeps the file's own value.
    if (const auto cached = host.cached_.find(path); !atServer && cached != host.cached_.end()) {
        out.modified = cached->second.modified;
        out.size = cached->second.size;
    }
    return out;
}

// The inode path names; noEntry, or notADirectory when a directory on the way is a file.
HostError Find(const std::string& path, std::uint64_t& inode) {
    const std::string normal = Normal(path);
    if (const auto named = host.names.find(normal); named != host.names.end()) {
        inode = named->second;
        return HostError::none;
    }
    // The nearest ancestor that has a name decides the error. With a file at "/a/f", the path
    // "/a/f/x/y" climbs past the unnamed "/a/f/x", meets the file and gives notADirectory; if
    // "/a/f" were a directory it would be noEntry. The caller's inode is left untouched on
    // failure.
    for (std::string up = ParentOf(normal); up != "/"; up = ParentOf(up)) {
        const auto named = host.names.find(up);
        if (named == host.names.end()) continue;
        return host.inodes.at(named->second).kind == HostEntryKind::directory
                   ? HostError::noEntry
                   : HostError::notADirectory;
    }
    return HostError::noEntry;
}

// Leaves out untouched when the path is not found.
HostError Look(const std::string& path, HostStatus& out) {
    std::uint64_t inode = 0;
    if (const HostError error = Find(path, inode); error != HostError::none) return error;
    out = StatusOf(inode, Normal(path));
    return HostError::none;
}

// Descriptor numbers only count up within one host, so a closed number is not handed out again and
// stale use shows as badHandle. The path is kept as text from the time of opening, while reads and
// writes go by inode and so survive a rename or removal.
dos::UniqueFd Open(std::uint64_t inode, bool handle, dos::HostAccess access, std::string path) {
    const int fd = host.nextDescriptor++;
    host.descriptors[fd] = Host::Descriptor{inode, handle, access, 0, std::move(path)};
    return dos::UniqueFd(fd);
}

// Null for a number that is closed or was not opened on this host; callers turn that into
// badHandle.
Host::Descriptor* DescriptorOf(int fd) {
    const auto found = host.descriptors.find(fd);
    return found == host.descriptors.end() ? nullptr : &found->second;
}

// The path of the directory that a directory handle holds.
HostError DirectoryOf(const dos::UniqueFd& directory, std::string& path) {
    // The kind is checked here, at use, because opening a handle accepts files as well as
    // directories. The path given back is the one recorded when the handle was opened.
    const Host::Descriptor* held = DescriptorOf(directory.Get());
    if (held == nullptr) return HostError::badHandle;
    if (host.inodes.at(held->inode).kind != HostEntryKind::directory) {
        return HostError::notADirectory;
    }
    path = held->path;
    return HostError::none;
}

// The common path of the opens by name. A handle only refers to an entry, so it skips the checks
// on kind and on unchangeable files; a real open for writing must pass both. Permission bits are
// not looked at here; KernelAllows judges those.
HostError OpenByPath(const std::string& path, bool handle, dos::HostAccess access,
                     dos::UniqueFd& out, HostStatus* look = nullptr) {
    std::uint64_t inode = 0;
    if (const HostError error = Find(path, inode); error != HostError::none) return error;
    const File& file = host.inodes.at(inode);
    if (!handle && file.kind == HostEntryKind::directory && access != dos::HostAccess::read) {
        return HostError::isADirectory;
    }
    if (!handle && access != dos::HostAccess::read && file.unchangeable) {
        return HostError::notPermitted;
    }
    out = Open(inode, handle, access, Normal(path));
    // Taken only after the open succeeded, so a failed call leaves both the descriptor and the
    // look as the caller had them.
    if (look != nullptr) *look = StatusOf(inode, Normal(path));
    return HostError::none;
}

// A new name for inode: nameTaken when the name exists, noEntry when its directory does not.
HostError Name(std::uint64_t inode, const std::string& path) {
    // An existing name is reported before the directory is examined. Nothing is stored until all
    // checks have passed, so a failure leaves the tree as it was.
    const std::string normal = Normal(path);
    if (host.names.count(normal) != 0) return HostError::nameTaken;
    std::uint64_t directory = 0;
    if (const HostError error = Find(ParentOf(normal), directory); error != HostError::none) {
        return error;
    }
    if (host.inodes.at(directory).kind != HostEntryKind::directory) {
        return HostError::notADirectory;
    }
    host.names[normal] = inode;
    return HostError::none;
}

// Erases the name only. The inode stays, so open descriptors can go on reading and writing, and
// LinksOf drops by one. Directories are refused, as with unlink.
HostError Unname(const std::string& path) {
    std::uint64_t inode = 0;
    if (const HostError error = Find(path, inode); error != HostError::none) return error;
    if (host.inodes.at(inode).kind == HostEntryKind::directory) return HostError::isADirectory;
    host.names.erase(Normal(path));
    return HostError::none;
}

// The new inode has no name yet; the caller either names it or holds it through a descriptor.
std::uint64_t NewInode(File file) {
    const std::uint64_t inode = host.nextInode++;
    host.inodes[inode] = std::move(file);
    return inode;
}

// The scripted answer that the call now made takes, if any.
std::optional<Scripted> Take(Call call) {
    // Only the front entry of the queue counts; later ones wait until it is used up. With skip 1
    // and times 2, the first call runs normally, the second and third take the scripted answer,
    // and the fourth goes to the next entry.
    auto& queue = host.scripted_[call];
    if (queue.empty()) return std::nullopt;
    Scripted& next = queue.front();
    if (next.skip > 0) {
        --next.skip;
        return std::nullopt;
    }
    // Copied before the pop, since next refers to the queue element that pop_front destroys.
    const Scripted taken = next;
    if (next.times == 1) {
        queue.pop_front();
    } else if (next.times > 1) {
        // An entry whose times is 0 or less is neither popped nor counted down, so it answers from
        // then on.
        --next.times;
    }
    return taken;
}

// A call made: logged, and answered as scripted, else as work, the host's own doing, answers.
template <typename Work>
HostError Serve(Call call, Work&& work) {
    // Logged and counted before anything can fail, so a test also sees the calls made while the
    // host is down.
    host.calls.push_back(call);
    ++host.counts_[call];
    // A host that is down returns before Take, so queued answers and actions are not used up.
    // Close is exempt and still gets its normal answer.
    if (host.down && call != Call::close) return host.lastError = HostError::answerLost;
    const std::optional<Scripted> scripted = Take(call);
    // Without acts, the work is not run and the caller's outputs stay untouched. With acts, the
    // work changes the tree but its result is then replaced by the scripted error, which models an
    // operation that took effect although its answer was lost.
    HostError error = scripted && !scripted->acts ? scripted->error : work();
    if (scripted) error = scripted->error;
    // The action runs after the work and before the caller gets its answer, like another process
    // changing the tree between two calls. It is moved out and popped first, so an action that
    // makes the same call does not start itself again.
    if (auto& actions = host.meanwhile_[call]; !actions.empty()) {
        const std::function<void()> action = std::move(actions.front());
        actions.pop_front();
        action();
    }
    if (scripted && scripted->downAfter) host.down = true;
    // Set after the action, because calls made inside it record their own errors and would
    // otherwise overwrite this one.
    host.lastError = error;
    return error;
}

}  // namespace

// The setup methods bypass Serve: they are not logged and take no scripted answers. A local
// directory inherits its parent's device, so everything built below a remote one counts as remote.
// The parent need not exist; the local device is used then.
void Host::MakeDirectory(const std::string& path, bool remote) {
    File directory;
    directory.kind = HostEntryKind::directory;
    directory.permissions = 0755;
    std::uint64_t parent = 0;
    directory.device = remote ? remoteDevice
                       : Find(ParentOf(Normal(path)), parent) == HostError::none
                           ? inodes.at(parent).device
                           : localDevice;
    names[Normal(path)] = NewInode(directory);
}

void Host::MakeFile(const std::string& path, std::string content, std::int64_t modifiedSeconds,
                    std::uint16_t permissions) {
    std::uint64_t parent = 0;
    File file;
    file.content = std::move(content);
    file.modified = file.accessed = dos::HostTime{modifiedSeconds, 0};
    file.permissions = permissions;
    file.device = Find(ParentOf(Normal(path)), parent) == HostError::none
                      ? inodes.at(parent).device
                      : localDevice;
    // Making a file at a name already in use points that name to a new inode. Descriptors opened
    // before keep the old file and its content.
    names[Normal(path)] = NewInode(std::move(file));
}

// The path must name an entry, as At gives null otherwise. Only the file's own stamp changes; a
// cached look of the path goes on showing the old time until the file is looked at through the
// server.
void Host::Stamp(const std::string& path, std::int64_t modifiedSeconds) {
    At(path)->modified = dos::HostTime{modifiedSeconds, 0};
}

// Unlike Unname, this accepts a directory and ignores a missing name. It erases just the one name,
// not those below it.
void Host::Remove(const std::string& path) { names.erase(Normal(path)); }

File* Host::At(const std::string& path) {
    const auto named = names.find(Normal(path));
    return named == names.end() ? nullptr : &inodes.at(named->second);
}

std::vector<std::string> Host::NamesIn(const std::string& path) const {
    const std::string directory = Normal(path);
    std::vector<std::string> out;
    for (const auto& [name, inode] : names) {
        // The first test keeps the root out of its own listing, since ParentOf("/") is "/". For
        // "/a" the entry "/a/b" is cut from position 3, giving "b"; under the root only the single
        // slash is cut. Deeper entries fail the parent test.
        if (name != directory && ParentOf(name) == directory) {
            out.push_back(name.substr(directory == "/" ? 1 : directory.size() + 1));
        }
    }
    return out;
}

// Uses find because operator[] would insert and cannot be called on a const map. A call not made
// yet counts as 0.
int Host::Count(Call call) const {
    const auto found = counts_.find(call);
    return found == counts_.end() ? 0 : found->second;
}

Host& FreshHost() {
    // Outlives each reset so that device numbers do not repeat: the first host gets 3 and 4, the
    // second 5 and 6. Anything remembered by device and inode from an earlier host therefore
    // cannot match the new one, even though the root is inode 1 in both.
    static std::uint64_t hosts = 0;
    host = Host{};
    ++hosts;
    host.localDevice = 2 * hosts + 1;
    host.remoteDevice = 2 * hosts + 2;
    File root;
    root.kind = HostEntryKind::directory;
    root.permissions = 0755;
    root.device = host.localDevice;
    // The root is set by hand, as the lookup of a parent for an entry such as "/x" ends at "/" and
    // needs it to exist.
    host.inodes[1] = root;
    host.names["/"] = 1;
    return host;
}

// For readable test output. There is no default case, so a compiler that warns about unhandled
// enumerators can point to one added later; a value outside the enumeration gives "?".
const char* NameOf(dos::HostError error) {
    switch (error) {
        case HostError::none:
            return "none";
        case HostError::noEntry:
            return "noEntry";
        case HostError::notADirectory:
            return "notADirectory";
        case HostError::nameTooLong:
            return "nameTooLong";
        case HostError::linkOnTheWay:
            return "linkOnTheWay";
        case HostError::leadsOut:
            return "leadsOut";
        case HostError::denied:
            return "denied";
        case HostError::notPermitted:
            return "notPermitted";
        case HostError::isADirectory:
            return "isADirectory";
        case HostError::readOnlyFileSystem:
            return "readOnlyFileSystem";
        case HostError::busy:
            return "busy";
        case HostError::noReader:
            return "noReader";
        case HostError::wouldBlock:
            return "wouldBlock";
        case HostError::tooManyOpen:
            return "tooManyOpen";
        case HostError::diskFull:
            return "diskFull";
        case HostError::nameTaken:
            return "nameTaken";
        case HostError::badHandle:
            return "badHandle";
        case HostError::interrupted:
            return "interrupted";
        case HostError::staleAtServer:
            return "staleAtServer";
        case HostError::invalid:
            return "invalid";
        case HostError::crossDevice:
            return "crossDevice";
        case HostError::notImplemented:
            return "notImplemented";
        case HostError::notSupported:
            return "notSupported";
        case HostError::tooManyLinks:
            return "tooManyLinks";
        case HostError::answerLost:
            return "answerLost";
        case HostError::other:
            return "other";
    }
    return "?";
}


}  // namespace stand_in

namespace dos {

using stand_in::Call;
using stand_in::host;
using stand_in::Serve;

int CloseHostDescriptor(int fd) {
    // Done outside the served work, so even a scripted failure that skips the work cannot leave
    // the descriptor open. Erasing an unknown number does nothing.
    host.descriptors.erase(fd);  // closed, whatever the answer
    return Serve(Call::close, [] { return HostError::none; }) == HostError::none ? 0 : -1;
}

// Each served call overwrites this, including a success or a close, so it must be read before the
// next call.
HostError LastHostError() { return host.lastError; }

// Repeatable from run to run, yet different once another call has been logged. Two requests with
// no served call between them give the same value.
std::uint64_t ProcessAndTimeBits() { return 0x5EED0000u + host.calls.size(); }

// This and the two queries below read plain settings of the host. They do not pass through Serve,
// so they leave the log and the last error alone.
HostIdentity ProcessIdentity() { return host.identity; }

bool CanReopenHandles() { return host.procUsable; }

bool HoldsLinkByDescriptorRight() { return host.linkByDescriptorRight; }

HostError KernelAllows(const UniqueFd& handle, bool, bool writes) {
    return Serve(Call::kernelAllows, [&] {
        const auto* held = stand_in::DescriptorOf(handle.Get());
        if (held == nullptr) return HostError::badHandle;
        const stand_in::File& file = host.inodes.at(held->inode);
        // Writing is denied only if no class has a write bit: 0444 & 0222 is 0, while 0644 & 0222
        // is 0200 and passes. An identity that overrides permissions is allowed regardless. A
        // request that does not write passes for any open handle.
        return writes && (file.permissions & 0222) == 0 && !host.identity.overridesPermissions
                   ? HostError::denied
                   : HostError::none;
    });
}

// Find follows no links, so this and LookAtHostEntry give the same result. They differ in their
// Call value, which lets a test count and script them separately.
HostError StatHostPath(const std::string& path, HostStatus& out) {
    return Serve(Call::statHostPath, [&] { return stand_in::Look(path, out); });
}

HostError LookAtHostEntry(const std::string& path, HostStatus& out) {
    return Serve(Call::lookAtHostEntry, [&] { return stand_in::Look(path, out); });
}

HostError OpenHandle(const std::string& path, UniqueFd& handle, HostStatus& out) {
    return Serve(Call::openHandle, [&] {
        return stand_in::OpenByPath(path, true, HostAccess::read, handle, &out);
    });
}

HostError OpenHandleBeneath(const std::string& base, const std::string& relative,
                            UniqueFd& handle, HostStatus& out) {
    // The model joins the two paths as text. Errors such as leadsOut and linkOnTheWay do not arise
    // from it; a test that wants them has to script them.
    return Serve(Call::openHandleBeneath, [&] {
        return stand_in::OpenByPath(stand_in::Join(base, relative), true, HostAccess::read,
                                    handle, &out);
    });
}

// The path string of the directory is ignored here; the handle alone decides where name is looked
// up.
HostError OpenHandleIn(const UniqueFd& directory, const std::string&, const std::string& name,
                       UniqueFd& handle, HostStatus& out) {
    return Serve(Call::openHandleIn, [&] {
        std::string path;
        if (const HostError error = stand_in::DirectoryOf(directory, path);
            error != HostError::none) {
            return error;
        }
        return stand_in::OpenByPath(stand_in::Join(path, name), true, HostAccess::read, handle,
                                    &out);
    });
}

HostError MountOf(const UniqueFd& handle, HostMount& out) {
    return Serve(Call::mountOf, [&] {
        const auto* held = stand_in::DescriptorOf(handle.Get());
        if (held == nullptr) return HostError::badHandle;
        out = HostMount{false,
                        host.inodes.at(held->inode).device == host.remoteDevice};
        return HostError::none;
    });
}

HostError LookBeneath(const std::string& base, const std::string& relative, HostStatus& out) {
    return Serve(Call::lookBeneath,
                 [&] { return stand_in::Look(stand_in::Join(base, relative), out); });
}

namespace {

HostError ReadDirectoryAt(const std::string& path, HostNameSink each, void* context) {
    std::uint64_t inode = 0;
    if (const HostError error = stand_in::Find(path, inode); error != HostError::none) {
        return error;
    }
    if (host.inodes.at(inode).kind != HostEntryKind::directory) return HostError::notADirectory;
    // NamesIn returns a copy, so the sink may add or remove entries while it is being called
    // without disturbing the loop.
    for (const std::string& name : host.NamesIn(path)) each(context, name);
    return HostError::none;
}

}  // namespace

HostError ReadHostDirectory(const std::string& path, HostNameSink each, void* context) {
    return Serve(Call::readHostDirectory, [&] { return ReadDirectoryAt(path, each, context); });
}

HostError LookAtEntryIn(const UniqueFd& directory, const std::string& name, HostStatus& out) {
    return Serve(Call::lookAtEntryIn, [&] {
        std::string path;
        if (const HostError error = stand_in::DirectoryOf(directory, path);
            error != HostError::none) {
            return error;
        }
        return stand_in::Look(stand_in::Join(path, name), out);
    });
}

HostError ReadHeldDirectory(const UniqueFd& directory, HostStatus& look, HostNameSink each,
                            void* context) {
    return Serve(Call::readHeldDirectory, [&] {
        std::string path;
        if (const HostError error = stand_in::DirectoryOf(directory, path);
            error != HostError::none) {
            return error;
        }
        // The look is taken before any name is handed out, so it shows the directory as it was
        // before the sink ran. The descriptor cannot be null here, as DirectoryOf has just found
        // it.
        look = stand_in::StatusOf(stand_in::DescriptorOf(directory.Get())->inode, path);
        return ReadDirectoryAt(path, each, context);
    });
}

HostError OpenResolvedFile(const ResolvedName& resolved, HostAccess access, UniqueFd& out) {
    return Serve(Call::openResolvedFile, [&] {
        return stand_in::OpenByPath(resolved.HostPath(), false, access, out);
    });
}

HostError CreateNewFile(const ResolvedName& resolved, bool readOnly, UniqueFd& out) {
    return Serve(Call::createNewFile, [&] {
        const std::string path = stand_in::Normal(resolved.HostPath());
        if (host.names.count(path) != 0) return HostError::nameTaken;
        std::uint64_t parent = 0;
        if (const HostError error = stand_in::Find(stand_in::ParentOf(path), parent);
            error != HostError::none) {
            return error;
        }
        stand_in::File file;
        file.permissions = readOnly ? 0444 : 0644;
        file.device = host.inodes.at(parent).device;
        const std::uint64_t inode = stand_in::NewInode(file);
        // Name can still fail after Find succeeded, namely when the parent is a file. The inode is
        // then erased again, so a failed creation leaves nothing behind.
        if (const HostError error = stand_in::Name(inode, path); error != HostError::none) {
            host.inodes.erase(inode);
            return error;
        }
        // Opened for writing even if the file is read-only, as with a POSIX create: the mode bits
        // limit later opens, not the descriptor that made the file.
        out = stand_in::Open(inode, false, HostAccess::readWrite, path);
        return HostError::none;
    });
}

HostError OpenHoldingDirectory(const ResolvedName& resolved, UniqueFd& out) {
    return Serve(Call::openHoldingDirectory, [&] {
        return stand_in::OpenByPath(resolved.directory, true, HostAccess::read, out);
    });
}

// Goes by the held inode, not by name, so it works after the file was renamed or removed. The new
// descriptor has its own offset, starting at 0.
HostError ReopenHandle(const UniqueFd& handle, HostAccess access, UniqueFd& out) {
    return Serve(Call::reopenHandle, [&] {
        const auto* held = stand_in::DescriptorOf(handle.Get());
        if (held == nullptr) return HostError::badHandle;
        const stand_in::File& file = host.inodes.at(held->inode);
        if (access != HostAccess::read && file.unchangeable) return HostError::notPermitted;
        out = stand_in::Open(held->inode, false, access, held->path);
        return HostError::none;
    });
}

HostError OpenPathWithoutLinks(const std::string& path, HostAccess access, UniqueFd& out) {
    return Serve(Call::openPathWithoutLinks,
                 [&] { return stand_in::OpenByPath(path, false, access, out); });
}

HostError LookThrough(const UniqueFd& descriptor, HostStatus& out) {
    return Serve(Call::lookThrough, [&] {
        const auto* held = stand_in::DescriptorOf(descriptor.Get());
        if (held == nullptr) return HostError::badHandle;
        out = stand_in::StatusOf(held->inode, held->path);
        // StatusOf does not fill this field, so of all the looks only this one reports it.
        out.unchangeable = host.inodes.at(held->inode).unchangeable;
        return HostError::none;
    });
}

HostError ReadHost(int fd, void* buffer, std::size_t count, std::size_t& done) {
    return Serve(Call::readHost, [&] {
        auto* held = stand_in::DescriptorOf(fd);
        // A handle opened only to refer to an entry carries no data; it must go through
        // ReopenHandle before it can be read or written.
        if (held == nullptr || held->handle || held->access == HostAccess::write) {
            return HostError::badHandle;
        }
        const std::string& content = host.inodes.at(held->inode).content;
        // The comparison comes first because the subtraction is unsigned and would wrap with an
        // offset past the end. With 10 bytes, offset 8 and count 5, done is 2; at offset 10 it is
        // 0 with no error, which means end of file.
        done = held->offset < content.size() ? std::min(count, content.size() - held->offset) : 0;
        content.copy(static_cast<char*>(buffer), done, held->offset);
        held->offset += done;
        return HostError::none;
    });
}

HostError WriteHost(int fd, const void* buffer, std::size_t count, std::size_t& done) {
    return Serve(Call::writeHost, [&] {
        auto* held = stand_in::DescriptorOf(fd);
        if (held == nullptr || held->handle || held->access == HostAccess::read) {
            return HostError::badHandle;
        }
        // Room is a budget for the whole host. With room 3, a write of 10 succeeds with done 3,
        // and the next one gets diskFull, so callers must handle short writes. Overwriting
        // existing bytes uses up room too.
        if (host.room == 0) return HostError::diskFull;
        done = static_cast<std::size_t>(std::min<std::uint64_t>(count, host.room));
        host.room -= done;
        std::string& content = host.inodes.at(held->inode).content;
        // Grown first because replace throws if the offset lies past the end. With 4 bytes, offset
        // 6 and 2 to write, the content becomes 8 bytes and the gap at 4 and 5 is filled with
        // zeros. Stamps are not moved by a write.
        if (content.size() < held->offset + done) content.resize(held->offset + done);
        content.replace(held->offset, done, static_cast<const char*>(buffer), done);
        held->offset += done;
        return HostError::none;
    });
}

namespace {

// Shared by both stamping calls, since it accepts a handle and an open file alike. The access time
// is taken whole, the modification time in seconds only. The inode is stamped, so every name of
// the file shows it unless a cached look covers it.
HostError StampThrough(const UniqueFd& descriptor, const HostTime& accessed,
                       std::int64_t modified) {
    const auto* held = stand_in::DescriptorOf(descriptor.Get());
    if (held == nullptr) return HostError::badHandle;
    stand_in::File& file = host.inodes.at(held->inode);
    file.accessed = accessed;
    file.modified = HostTime{modified, 0};
    return HostError::none;
}

}  // namespace

HostError StampThroughHandle(const UniqueFd& handle, const HostTime& accessed,
                             std::int64_t modified) {
    return Serve(Call::stampThroughHandle, [&] { return StampThrough(handle, accessed, modified); });
}

HostError StampOpenFile(const UniqueFd& file, const HostTime& accessed, std::int64_t modified) {
    return Serve(Call::stampOpenFile, [&] { return StampThrough(file, accessed, modified); });
}

HostError RemoveEntryIn(const UniqueFd& directory, const std::string& name) {
    return Serve(Call::removeEntryIn, [&] {
        std::string path;
        if (const HostError error = stand_in::DirectoryOf(directory, path);
            error != HostError::none) {
            return error;
        }
        return stand_in::Unname(stand_in::Join(path, name));
    });
}

HostError RemoveHostFile(const std::string& path) {
    return Serve(Call::removeHostFile, [&] { return stand_in::Unname(path); });
}

namespace {

// The entry source of fromDirectory given the name target in toDirectory: replacing one there
// (replaces), else nameTaken; keeping the old name too (keeps: a link).
HostError Place(const UniqueFd& fromDirectory, const std::string& source,
                const UniqueFd& toDirectory, const std::string& target, bool replaces,
                bool keeps) {
    std::string from;
    std::string to;
    // Both directories and the source are resolved before any name changes, so a bad handle or a
    // missing source does not cost an existing target.
    if (const HostError error = stand_in::DirectoryOf(fromDirectory, from);
        error != HostError::none) {
        return error;
    }
    if (const HostError error = stand_in::DirectoryOf(toDirectory, to); error != HostError::none) {
        return error;
    }
    const std::string sourcePath = stand_in::Join(from, source);
    const std::string targetPath = stand_in::Join(to, target);
    std::uint64_t inode = 0;
    if (const HostError error = stand_in::Find(sourcePath, inode); error != HostError::none) {
        return error;
    }
    // Name refuses a path that is taken, so the old target has to go first. Its inode remains for
    // descriptors still open on it.
    if (replaces && sourcePath != targetPath) host.names.erase(targetPath);
    if (const HostError error = stand_in::Name(inode, targetPath); error != HostError::none) {
        return error;
    }
    // The old name goes last: if the new one could not be given, the source is still reachable
    // under its old name.
    if (!keeps) host.names.erase(sourcePath);
    return HostError::none;
}

}  // namespace

HostError RenameWithoutReplacing(const UniqueFd& fromDirectory, const std::string& source,
                                 const UniqueFd& toDirectory, const std::string& target) {
    return Serve(Call::renameWithoutReplacing, [&] {
        return Place(fromDirectory, source, toDirectory, target, false, false);
    });
}

// Adds a second name to the same inode, so the link count of a file goes from 1 to 2, whereas a
// rename leaves it at 1.
HostError LinkWithoutReplacing(const UniqueFd& fromDirectory, const std::string& source,
                               const UniqueFd& toDirectory, const std::string& target) {
    return Serve(Call::linkWithoutReplacing, [&] {
        return Place(fromDirectory, source, toDirectory, target, false, true);
    });
}

HostError RenameIn(const UniqueFd& directory, const std::string& from, const std::string& to) {
    return Serve(Call::renameIn,
                 [&] { return Place(directory, from, directory, to, true, false); });
}

HostError CreateUnnamedFileIn(const UniqueFd& directory, bool readOnly, UniqueFd& out) {
    return Serve(Call::createUnnamedFileIn, [&] {
        std::string path;
        if (const HostError error = stand_in::DirectoryOf(directory, path);
            error != HostError::none) {
            return error;
        }
        stand_in::File file;
        file.permissions = readOnly ? 0444 : 0644;
        file.device = host.inodes.at(stand_in::DescriptorOf(directory.Get())->inode).device;
        // With no name and an empty path, the file has link count 0 and is reachable only through
        // this descriptor until one of the link calls names it. Until then a look at the server
        // answers staleAtServer.
        out = stand_in::Open(stand_in::NewInode(file), false, HostAccess::readWrite, {});
        return HostError::none;
    });
}

namespace {

HostError NameUnnamed(const UniqueFd& file, const UniqueFd& directory, const std::string& target) {
    auto* held = stand_in::DescriptorOf(file.Get());
    std::string path;
    if (held == nullptr) return HostError::badHandle;
    if (const HostError error = stand_in::DirectoryOf(directory, path); error != HostError::none) {
        return error;
    }
    const std::string targetPath = stand_in::Join(path, target);
    if (const HostError error = stand_in::Name(held->inode, targetPath);
        error != HostError::none) {
        return error;
    }
    // Without this the descriptor would keep its empty path, and LookThrough would miss a cached
    // look stored under the new name.
    held->path = targetPath;
    return HostError::none;
}

}  // namespace

HostError LinkUnnamedFile(const UniqueFd& file, const UniqueFd& directory,
                          const std::string& target) {
    return Serve(Call::linkUnnamedFile, [&] { return NameUnnamed(file, directory, target); });
}

// Does the same work as LinkUnnamedFile under its own Call value, so a test can make one way fail
// and let the other succeed.
HostError LinkUnnamedFileThroughProc(const UniqueFd& file, const UniqueFd& directory,
                                     const std::string& target) {
    return Serve(Call::linkUnnamedFileThroughProc,
                 [&] { return NameUnnamed(file, directory, target); });
}

HostError LinkCountOf(const UniqueFd& descriptor, std::uint64_t& links) {
    return Serve(Call::linkCountOf, [&] {
        const auto* held = stand_in::DescriptorOf(descriptor.Get());
        if (held == nullptr) return HostError::badHandle;
        links = stand_in::LinksOf(held->inode);
        return HostError::none;
    });
}

// Goes by the device of the directory at the path. A path that is not found gives the error and
// leaves network unset.
HostError FileSystemOf(const std::string& directory, bool& network) {
    return Serve(Call::fileSystemOf, [&] {
        HostStatus look;
        if (const HostError error = stand_in::Look(directory, look); error != HostError::none) {
            return error;
        }
        network = look.device == host.remoteDevice;
        return HostError::none;
    });
}

namespace {

// An open for a look at the server: a regular file or a directory, for reading.
HostError OpenAtServer(const std::string& path, UniqueFd& out) {
    return stand_in::OpenByPath(path, false, HostAccess::read, out);
}

// The file of an open descriptor as the server has it: staleAtServer once it has no name.
HostError AtServer(const UniqueFd& file, std::uint64_t& inode) {
    const auto* held = stand_in::DescriptorOf(file.Get());
    if (held == nullptr) return HostError::badHandle;
    inode = held->inode;
    // Having no name left is what makes a file stale. LookThrough makes no such check and still
    // answers for the same descriptor.
    return stand_in::LinksOf(inode) == 0 ? HostError::staleAtServer : HostError::none;
}

}  // namespace

HostError OpenForLookAtServer(const ResolvedName& resolved, UniqueFd& out) {
    return Serve(Call::openForLookAtServer, [&] { return OpenAtServer(resolved.HostPath(), out); });
}

HostError OpenForLookAtServerIn(const UniqueFd& directory, const std::string& name,
                                UniqueFd& out) {
    return Serve(Call::openForLookAtServerIn, [&] {
        std::string path;
        if (const HostError error = stand_in::DirectoryOf(directory, path);
            error != HostError::none) {
            return error;
        }
        // Opened as a real descriptor for reading, not as a handle, so a directory passes as well:
        // only other kinds of access are refused for it.
        return OpenAtServer(stand_in::Join(path, name), out);
    });
}

HostError LookAtServer(const UniqueFd& file, HostStatus& out) {
    return Serve(Call::lookAtServer, [&] {
        std::uint64_t inode = 0;
        if (const HostError error = AtServer(file, inode); error != HostError::none) return error;
        // The flag bypasses the cached look. For a file of 10 bytes with a cached size of 4,
        // LookThrough shows 4 and this shows 10.
        out = stand_in::StatusOf(inode, {}, true);
        return HostError::none;
    });
}

HostError LinkCountAtServer(const UniqueFd& file, std::uint64_t& links) {
    return Serve(Call::linkCountAtServer, [&] {
        std::uint64_t inode = 0;
        if (const HostError error = AtServer(file, inode); error != HostError::none) return error;
        // At least 1 here, because AtServer has already turned 0 links into staleAtServer.
        // LinkCountOf reports the 0 instead.
        links = stand_in::LinksOf(inode);
        return HostError::none;
    });
}

// The kind is not checked at this point; a call that later uses the handle as a directory gets
// notADirectory from DirectoryOf if it holds a file.
HostError OpenDirectoryHandle(const std::string& path, UniqueFd& out) {
    return Serve(Call::openDirectoryHandle,
                 [&] { return stand_in::OpenByPath(path, true, HostAccess::read, out); });
}

}  // namespace dos
