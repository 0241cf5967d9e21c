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

}  // namespace host
