/*
 * Plays the file server for tests: the dos calls work on one process-wide Host, whose entries a
 * test fills and whose next answers it scripts. A call that changes names checks down first, then
 * takes its scripted answer, and only then touches the entries. A look at a file goes through a
 * descriptor that stands for an inode, so it follows the file through renames and fails once no
 * name carries that inode. State outlives a test case, so each case starts with FreshHost.
 */
#include "host_files_stand_in.h"

#include "platform/dos/dos_resolved_name.h"

namespace stand_in {

namespace {

Host host;
// FreshHost leaves this counter running, so an inode from an earlier case is not given out again.
std::uint64_t nextInode = 1;
// Starts well above kDirectoryDescriptor, so a file's descriptor is never mistaken for the
// directory's.
int nextDescriptor = 100;
// The files open for a look at the server, by descriptor: their inode.
std::map<int, std::uint64_t> opened;
constexpr int kDirectoryDescriptor = 3;

dos::HostError Open(const std::string& name, dos::UniqueFd& out) {
    if (host.down) return dos::HostError::answerLost;
    const auto found = host.entries.find(name);
    if (found == host.entries.end()) return dos::HostError::noEntry;
    const int fd = nextDescriptor++;
    // The inode is kept, not the name: a claim renamed after this open is still found through fd.
    opened[fd] = found->second.inode;
    ++host.openDescriptors;
    out = dos::UniqueFd(fd);
    return dos::HostError::none;
}

// Finds the file by scanning all names for the descriptor's inode and counts the matches in links.
// With A linked as B the count is 2; once A is removed it is 1; with both gone the result is null
// and links is 0. The pointer leads into host.entries, so it must not be used after that entry is
// erased.
const Entry* EntryOf(int fd, std::uint64_t& links) {
    const auto inode = opened.find(fd);
    const Entry* entry = nullptr;
    links = 0;
    if (inode == opened.end()) return nullptr;
    for (const auto& [name, e] : host.entries) {
        if (e.inode == inode->second) {
            entry = &e;
            ++links;
        }
    }
    return entry;
}

// The scripted answer of a call, taken; none when the call is to act as the host would.
std::optional<Scripted> Take(std::optional<Scripted>& next) {
    std::optional<Scripted> scripted = next;
    // Cleared at once, so a scripted answer serves one call and a retry acts as the host would.
    next.reset();
    // The caller has already passed its own check of down, so this call still acts when scripted
    // to; the silence begins with the next one.
    if (scripted && scripted->downAfter) host.down = true;
    return scripted;
}

}  // namespace

void Host::Make(const std::string& name, std::int64_t modifiedSeconds, std::uint64_t size) {
    // A name already present gets a new inode, so a descriptor opened on the old file no longer
    // finds it here.
    entries[name] = Entry{nextInode++, dos::HostTime{modifiedSeconds, 0}, size, true};
}

std::vector<std::string> NamesOf(const Host& h) {
    std::vector<std::string> names;
    for (const auto& [name, entry] : h.entries) names.push_back(name);
    return names;
}

Host& FreshHost() {
    // Assigned in place, so references to host stay valid while names, scripts, down and the
    // descriptor count all start over.
    host = Host{};
    opened.clear();
    return host;
}

}  // namespace stand_in

namespace dos {

using stand_in::host;

int CloseHostDescriptor(int fd) {
    // The directory's descriptor is not in opened, nor is one from before FreshHost, so closing
    // either leaves the count alone.
    if (stand_in::opened.erase(fd) != 0) --host.openDescriptors;
    return 0;
}

std::uint64_t ProcessAndTimeBits() { return 0x5EED; }

HostError FileSystemOf(const std::string&, bool& network) {
    // Makes OnNetworkFileSystem true, without which a sweep returns before reading the directory.
    network = true;
    return HostError::none;
}

HostError StatHostPath(const std::string& path, HostStatus& out) {
    // Only the directory itself is known by path; files are looked at through descriptors.
    if (path != stand_in::kDirectory) return HostError::noEntry;
    out = HostStatus{};
    out.kind = HostEntryKind::directory;
    out.device = 1;
    return HostError::none;
}

HostError ReadHostDirectory(const std::string& path, HostNameSink each, void* context) {
    if (path != stand_in::kDirectory) return HostError::noEntry;
    // Walks the live map, so each must not remove the entry it is being called for.
    for (const auto& [name, entry] : host.entries) each(context, name);
    return HostError::none;
}

HostError OpenDirectoryHandle(const std::string& path, UniqueFd& out) {
    if (host.down) return HostError::answerLost;
    if (path != stand_in::kDirectory) return HostError::noEntry;
    out = UniqueFd(stand_in::kDirectoryDescriptor);
    return HostError::none;
}

HostError LookThrough(const UniqueFd& descriptor, HostStatus& out) {
    if (host.down) return HostError::answerLost;
    if (descriptor.Get() != stand_in::kDirectoryDescriptor) return HostError::badHandle;
    return StatHostPath(stand_in::kDirectory, out);
}

HostError OpenHoldingDirectory(const ResolvedName& resolved, UniqueFd& out) {
    return OpenDirectoryHandle(resolved.directory, out);
}

HostError OpenForLookAtServer(const ResolvedName& resolved, UniqueFd& out) {
    return stand_in::Open(resolved.hostName, out);
}

HostError OpenForLookAtServerIn(const UniqueFd&, const std::string& name, UniqueFd& out) {
    return stand_in::Open(name, out);
}

HostError LookAtServer(const UniqueFd& file, HostStatus& out) {
    if (host.down) return HostError::answerLost;
    std::uint64_t links = 0;
    const stand_in::Entry* entry = stand_in::EntryOf(file.Get(), links);
    if (entry == nullptr) return HostError::staleAtServer;
    out = HostStatus{};
    out.kind = HostEntryKind::regular;
    out.ownerWritable = entry->ownerWritable;
    // The same device that StatHostPath gives the directory.
    out.device = 1;
    out.inode = entry->inode;
    out.size = entry->size;
    out.modified = entry->modified;
    return HostError::none;
}

HostError LinkCountAtServer(const UniqueFd& file, std::uint64_t& links) {
    if (stand_in::EntryOf(file.Get(), links) == nullptr) return HostError::staleAtServer;
    return HostError::none;
}

HostError RemoveEntryIn(const UniqueFd&, const std::string& name) {
    if (host.down) return HostError::answerLost;
    const auto scripted = stand_in::Take(host.nextRemove);
    if (scripted && !scripted->acts) return scripted->error;
    const HostError error = host.entries.erase(name) != 0 ? HostError::none : HostError::noEntry;
    // A scripted error hides the real result: with answerLost and acts, the name is gone though
    // the caller is told only that the answer was lost.
    return scripted ? scripted->error : error;
}

HostError RenameIn(const UniqueFd&, const std::string& from, const std::string& to) {
    if (host.down) return HostError::answerLost;
    const auto scripted = stand_in::Take(host.nextRenameIn);
    if (scripted && !scripted->acts) return scripted->error;
    const auto found = host.entries.find(from);
    if (found == host.entries.end()) return HostError::noEntry;
    // Copied before the erase, which destroys what found points to.
    const stand_in::Entry entry = found->second;
    host.entries.erase(found);
    // Replaces whatever stood under to, and keeps the inode, so open descriptors follow the file
    // to its new name.
    host.entries[to] = entry;
    return scripted ? scripted->error : HostError::none;
}

HostError RenameWithoutReplacing(const UniqueFd&, const std::string& source, const UniqueFd&,
                                 const std::string& target) {
    if (host.down) return HostError::answerLost;
    const auto scripted = stand_in::Take(host.nextRenameWithoutReplacing);
    if (scripted && !scripted->acts) return scripted->error;
    // Checked before the source, so a taken target gives nameTaken even when the source is missing
    // too. Either failure is returned in place of a scripted error, which is reported only after
    // the rename was done.
    if (host.entries.count(target) != 0) return HostError::nameTaken;
    const auto found = host.entries.find(source);
    if (found == host.entries.end()) return HostError::noEntry;
    const stand_in::Entry entry = found->second;
    host.entries.erase(found);
    host.entries[target] = entry;
    return scripted ? scripted->error : HostError::none;
}

HostError LinkWithoutReplacing(const UniqueFd&, const std::string& source, const UniqueFd&,
                               const std::string& target) {
    if (host.down) return HostError::answerLost;
    const auto scripted = stand_in::Take(host.nextLink);
    if (scripted && !scripted->acts) return scripted->error;
    if (host.entries.count(target) != 0) return HostError::nameTaken;
    const auto found = host.entries.find(source);
    if (found == host.entries.end()) return HostError::noEntry;
    // The copy carries the same inode, which is what makes LinkCountAtServer answer 2 until one of
    // the names is removed.
    host.entries[target] = found->second;
    return scripted ? scripted->error : HostError::none;
}

}  // namespace dos
