// A look at a module file before it is handed to the dynamic loader.
#pragma once

#include <string>

#include "platform/host/host_result.h"

namespace host {

// Succeeds when the file's header, program headers and every loadable segment lie within the
// file; otherwise says why it cannot be a complete 64-bit ELF shared object. The loader maps
// segments without reading them, so a cut-off file would otherwise fault (SIGBUS) on the first
// touch of a page past its end.
Result<void> CheckElfImageComplete(const std::string& path);

// Succeeds when the ELF file at path is built for the machine this host runs on (or is no
// ELF file at all: CheckElfImageComplete says so); otherwise names the machine its header
// gives ("built for AArch64 (ELF machine 183), not for x86-64"). The loader would only say
// that it cannot open the file.
Result<void> CheckElfMachine(const std::string& path);

// The name of an ELF machine number ("x86-64", "AArch64"; "ELF machine 4711" when unknown).
std::string ElfMachineName(unsigned machine);

}  // namespace host
