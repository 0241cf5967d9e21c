// A plug-in module loaded with dlopen, closed when the value goes.
#pragma once

#include <string>

#include "platform/host/module_trial.h"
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
    // value then stays closed). The file must be a regular
    // file; it is loaded in a trial child process first (see module_trial.h), once for as long
    // as it stays unchanged.
    Result<void> Open(const std::string& file);
    // Unloads the module (its static data goes with it).
    void Close();

    bool IsOpen() const { return handle_ != nullptr; }
    ModuleEntry Entry() const { return entry_; }

private:
    void* handle_ = nullptr;
    ModuleEntry entry_ = nullptr;
    ModuleTrials trials_;
};

}  // namespace host
