// A plug-in module loaded with dlopen, closed when the value goes.
#pragma once

#include <string>

#include "platform/host/host_result.h"
#include "platform/host/plugin_abi.h"

namespace host {

class ModuleLibrary {
public:
    ModuleLibrary() = default;
    ~ModuleLibrary() { Close(); }
    ModuleLibrary(ModuleLibrary&& other) noexcept;
    ModuleLibrary& operator=(ModuleLibrary&& other) noexcept;
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Loads file (RTLD_NOW | RTLD_LOCAL) and looks up its entry; or the loader's message (this
    // value then stays closed). The file must be a regular file, named with a directory part
    // (a bare name would make the loader search the library path). Whatever the module does at
    // its load runs in this process: bbshost loads it in its session's worker.
    Result<void> Open(const std::string& file);
    // Unloads the module (its static data goes with it).
    void Close();

    bool IsOpen() const { return handle_ != nullptr; }
    ModuleEntry Entry() const { return entry_; }

private:
    void* handle_ = nullptr;
    ModuleEntry entry_ = nullptr;
};

}  // namespace host
