// A look at a module file before it is handed to the dynamic loader.
#pragma once

#include <optional>
#include <string>

namespace host {

// Returns why the file cannot be a complete 64-bit ELF shared object, or nothing when its
// header, program headers and every loadable segment lie within the file. The loader maps
// segments without reading them, so a cut-off file would otherwise fault (SIGBUS) on the first
// touch of a page past its end.
std::optional<std::string> IncompleteElfImage(const std::string& path);

}  // namespace host
