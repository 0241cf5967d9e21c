// A look at a module file before it is handed to the dynamic loader.
#pragma once

#include <string>

#include "platform/host/host_result.h"

namespace host {

// Succeeds when the file at path is an ELF shared object built for the machine this host runs
// on whose header, program headers and every loadable segment lie within the file. Otherwise
// says which: the machine its header gives ("built for AArch64 (ELF machine 183), not for
// x86-64"), where the loader would only say that it cannot open the file; or why it is "not a
// complete shared object: …", since the loader maps segments without reading them and a
// cut-off file would otherwise fault (SIGBUS) on the first touch of a page past its end. The
// header is read once for both.
Result<void> CheckElfImage(const std::string& path);

// The name of an ELF machine number ("x86-64", "AArch64"; "ELF machine 4711" when unknown).
std::string ElfMachineName(unsigned machine);

}  // namespace host
