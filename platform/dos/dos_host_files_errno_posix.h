// The host calls of dos_host_files.h as the _posix files make them among themselves: each
// answers 0 or errno, which the call of the same name without "Errno" turns into a HostError
// for the rest of the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos_host_files.h"

namespace dos {

// errno as the layer tells it apart; EXDEV is a link leading out of a walk beneath a base,
// except from a placement (a rename or a link), where it is two file systems.
HostError HostErrorOf(int error);
HostError PlacementErrorOf(int error);

int KernelAllowsErrno(const UniqueFd& handle, bool reads, bool writes);
int StatHostPathErrno(const std::string& path, HostStatus& out);
int LookAtHostEntryErrno(const std::string& path, HostStatus& out);
int OpenHandleErrno(const std::string& path, UniqueFd& handle, HostStatus& out);
int OpenHandleBeneathErrno(const std::string& base, const std::string& relative, UniqueFd& handle,
                           HostStatus& out);
int OpenHandleInErrno(const UniqueFd& directory, const std::string& directoryPath,
                      const std::string& name, UniqueFd& handle, HostStatus& out);
int MountOfErrno(const UniqueFd& handle, HostMount& out);
int LookBeneathErrno(const std::string& base, const std::string& relative, HostStatus& out);
int ReadHostDirectoryErrno(const std::string& path, HostNameSink each, void* context);
int LookAtEntryInErrno(const UniqueFd& directory, const std::string& name, HostStatus& out);
int ReadHeldDirectoryErrno(const UniqueFd& directory, HostStatus& look, HostNameSink each,
                           void* context);
int OpenResolvedFileErrno(const ResolvedName& resolved, HostAccess access, UniqueFd& out);
int CreateNewFileErrno(const ResolvedName& resolved, bool readOnly, UniqueFd& out);
int OpenHoldingDirectoryErrno(const ResolvedName& resolved, UniqueFd& out);
int ReopenHandleErrno(const UniqueFd& handle, HostAccess access, UniqueFd& out);
int OpenPathWithoutLinksErrno(const std::string& path, HostAccess access, UniqueFd& out);
int LookThroughErrno(const UniqueFd& descriptor, HostStatus& out);
int ReadHostErrno(int fd, void* buffer, std::size_t count, std::size_t& done);
int WriteHostErrno(int fd, const void* buffer, std::size_t count, std::size_t& done);
int StampThroughHandleErrno(const UniqueFd& handle, const HostTime& accessed,
                            std::int64_t modified);
int StampOpenFileErrno(const UniqueFd& file, const HostTime& accessed, std::int64_t modified);
int RemoveEntryInErrno(const UniqueFd& directory, const std::string& name);
int RemoveHostFileErrno(const std::string& path);
int RenameWithoutReplacingErrno(const UniqueFd& fromDirectory, const std::string& source,
                                const UniqueFd& toDirectory, const std::string& target);
int LinkWithoutReplacingErrno(const UniqueFd& fromDirectory, const std::string& source,
                              const UniqueFd& toDirectory, const std::string& target);
int CreateUnnamedFileInErrno(const UniqueFd& directory, bool readOnly, UniqueFd& out);
int LinkUnnamedFileErrno(const UniqueFd& file, const UniqueFd& directory,
                         const std::string& target);
int LinkUnnamedFileThroughProcErrno(const UniqueFd& file, const UniqueFd& directory,
                                    const std::string& target);
int LinkCountOfErrno(const UniqueFd& descriptor, std::uint64_t& links);
int FileSystemOfErrno(const std::string& directory, bool& network);
int OpenForLookAtServerErrno(const ResolvedName& resolved, UniqueFd& out);
int OpenForLookAtServerInErrno(const UniqueFd& directory, const std::string& name, UniqueFd& out);
int LookAtServerErrno(const UniqueFd& file, HostStatus& out);
int LinkCountAtServerErrno(const UniqueFd& file, std::uint64_t& links);
int RenameInErrno(const UniqueFd& directory, const std::string& from, const std::string& to);
int OpenDirectoryHandleErrno(const std::string& path, UniqueFd& out);

}  // namespace dos
