// The DOS services (interrupt 21h) that the programs call, over this machine's POSIX file
// system and clock. Every service answers with a ServiceResult (dos_service_result.h): done
// (kSuccess, carry clear) or the DOS error code of the failure (carry set). None throws,
// blocks, or writes past a buffer. A service that fails leaves its out-parameters untouched.
//
// The services act on one DOS "machine" per process (drive map, clock, handle table, disk
// transfer area, searches, directory cache); dos_machine.h configures it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "dos_error.h"
#include "dos_service_result.h"
#include "find_record.h"
#include "registers.h"

namespace dos {

using Handle = std::uint16_t;

struct SystemTime {
    std::uint8_t hour, minute, second, hundredths;
};
struct SystemDate {
    std::uint16_t year;
    std::uint8_t month, day, weekday;  // weekday 0 = Sunday
};

// Open modes for OpenFile (3Dh, AL): access in bits 0-2, sharing in bits 4-6.
inline constexpr std::uint8_t kAccessRead = 0x00;
inline constexpr std::uint8_t kAccessWrite = 0x01;
inline constexpr std::uint8_t kAccessReadWrite = 0x02;
inline constexpr std::uint8_t kShareCompatibility = 0x00;
inline constexpr std::uint8_t kShareDenyAll = 0x10;
inline constexpr std::uint8_t kShareDenyWrite = 0x20;
inline constexpr std::uint8_t kShareDenyRead = 0x30;
inline constexpr std::uint8_t kShareDenyNone = 0x40;

// 2Ch: the local time of day.
ServiceResult GetSystemTime(SystemTime& out);
// 2Ah: the local date.
ServiceResult GetSystemDate(SystemDate& out);

// 1Ah: points the disk transfer area at record (which Find First and Next fill).
void SetDiskTransferArea(FindRecord* record);
// 2Fh: the current disk transfer area (null until one is set).
FindRecord* GetDiskTransferArea();

// 4Eh: finds the first entry that matches pattern (DOS wildcards ? and * in the name and the
// extension fields) and fills the record at the disk transfer area. attributes 0 returns only
// plain files: never hidden, system, volume-label or directory entries. Errors: 2 or 18 when
// nothing matches, 3 when the directory part does not exist.
ServiceResult FindFirst(std::string_view pattern, std::uint16_t attributes);
// The same beneath a host directory: when pattern begins with the text of base (a host
// directory, with or without its final '/'), base is taken as the host names it (its own
// components are never judged as DOS names) and only the rest of pattern is a DOS pattern; no
// link leads out of base. Any other pattern is taken as FindFirst takes it.
ServiceResult FindFirstUnder(std::string_view base, std::string_view pattern,
                             std::uint16_t attributes);
// 4Fh: the next match of the search held in the record at the disk transfer area; 18 when
// there is none.
ServiceResult FindNext();

// 4300h: the attributes of a name (does it exist?). 2 file not found, 3 path not found.
ServiceResult GetAttributes(std::string_view name, std::uint16_t& attributes);

// 3Ch: creates the file and opens it read/write. Never truncates: a file that exists by the
// time the create runs is opened as it is.
ServiceResult CreateFile(std::string_view name, std::uint16_t attributes, Handle& handle);
// 3Dh: opens an existing file; mode is access | sharing (for instance 0x42, 0x40).
ServiceResult OpenFile(std::string_view name, std::uint8_t mode, Handle& handle);
// 3Dh beneath a host directory, as FindFirstUnder takes its name.
ServiceResult OpenFileUnder(std::string_view base, std::string_view name, std::uint8_t mode,
                            Handle& handle);
// 3Fh: reads up to count bytes into buffer; bytesRead 0 at the end of the file.
ServiceResult ReadFile(Handle handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead);
// 40h: writes count bytes; bytesWritten may fall short on a full disk.
ServiceResult WriteFile(Handle handle, const void* buffer, std::uint16_t count,
                        std::uint16_t& bytesWritten);
// 5700h: reads the file's date and time words through its handle.
ServiceResult GetFileDateTime(Handle handle, std::uint16_t& time, std::uint16_t& date);
// 5701h: sets the file's date and time words through its handle.
ServiceResult SetFileDateTime(Handle handle, std::uint16_t time, std::uint16_t date);
// 3Eh: closes the handle.
ServiceResult CloseFile(Handle handle);
// 41h: deletes the file (never a directory, never a read-only file).
ServiceResult DeleteFile(std::string_view name);
// 41h beneath a host directory, as FindFirstUnder takes its name.
ServiceResult DeleteFileUnder(std::string_view base, std::string_view name);

// The longest name that CreateTemporaryFile writes: a directory part of up to 127 characters,
// a separator, the temporary name and a terminator.
inline constexpr std::size_t kTemporaryNameSize = 128 + 1 + 12 + 1;

// 5Ah: creates a new file under a unique name in directory (a DOS directory part such as
// "C:\BBS\", "C:" or "" for the current directory) and opens it read/write. The name is
// private and hidden: it begins with a dot, so find never returns it. name receives the
// directory part (with a separator added when it has none at its end) and the new name, for
// the services that take a name. Errors: 3 when the directory is missing, 5 when it cannot be
// written, 4, 39 as for create; name too short for the result: 13.
ServiceResult CreateTemporaryFile(std::string_view directory, std::uint16_t attributes,
                                  Handle& handle, char* name, std::size_t nameSize);
// 5Ah for the making of name: name is first judged as create (3Ch) would judge it (3 for a
// missing directory or a name DOS cannot hold, 5 for "." or ".." or a link that leads out), and
// only then is the temporary file made, in the directory that holds name. name receives the
// directory part of name as written (up to its last separator, else its drive) and the new
// name. So nothing is made for a name that could never be given to it.
ServiceResult CreateTemporaryFileFor(std::string_view name, std::uint16_t attributes,
                                     Handle& handle, char* temporaryName, std::size_t nameSize);
// Makes the file name is to become without a name (an extension of this machine, no DOS
// function): judged as CreateTemporaryFileFor judges it, made empty in the directory that
// holds name and opened read/write; it exists only while the handle is open, until
// PlaceUnnamedFile gives it its name, so a program that ends before (even killed) leaves
// nothing. 1 where the file system offers no such file or cannot name one (FUSE, NFS, SMB, no
// /proc where the kernel asks for it): use CreateTemporaryFileFor there. Other errors as 5Ah.
ServiceResult CreateUnnamedFileFor(std::string_view name, std::uint16_t attributes,
                                   Handle& handle);
// Gives the file of handle, made last by CreateUnnamedFileFor, the name it was made for, never
// replacing a file: 80 when the name exists by now (the file stays unnamed), 1 when this file
// system or process cannot name it after all (nothing is left once the handle is closed), 31
// when the link failed and the file's link count cannot be read (it may have been placed), 6
// for any other handle, else the error of the placement as 56h gives it. A failed link is
// settled by the file's own link count. The handle stays open either way.
ServiceResult PlaceUnnamedFile(Handle handle);
// 56h: gives the regular file oldName the name newName, which may lie in another directory of
// the same host file system. Never replaces: when newName exists (in any case) the answer is
// 5 and nothing changes. 17 across file systems; 1 when this file system offers no way to put
// a file in place without the risk of replacing one.
ServiceResult RenameFile(std::string_view oldName, std::string_view newName);

// 4Ch: ends the program with the exit code, closing every handle it has open. The process
// does not end here: the unwinding reaches RunProgram, which returns the code.
[[noreturn]] void Terminate(std::uint8_t exitCode);

// Runs body as a DOS program: returns body's result, or the code given to Terminate. Handles
// still open when it ends are closed.
int RunProgram(const std::function<int()>& body);

// Runs the DOS function numbered in regs.ah() with the other registers as its arguments and
// writes the outcome back into regs (carry in cflag bit 0, error code in ax on failure). On
// this machine a register is 16 bits wide and cannot carry a pointer, so only the functions
// that pass no memory are served: 2Ah, 2Ch, 3Eh, 5700h, 5701h. Any other function answers
// with carry set and error 1 (invalid function).
void RunFunction(Registers& regs);

}  // namespace dos
