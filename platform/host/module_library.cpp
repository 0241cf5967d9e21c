#include "platform/host/module_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/host/elf_image_check.h"

#include <utility>

namespace host {

ModuleLibrary::ModuleLibrary(ModuleLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      entry_(std::exchange(other.entry_, nullptr)),
      trials_(std::move(other.trials_)) {}

ModuleLibrary& ModuleLibrary::operator=(ModuleLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        entry_ = std::exchange(other.entry_, nullptr);
        trials_ = std::move(other.trials_);
    }
    return *this;
}

bool ModuleLibrary::Open(const std::string& file, std::string& error) {
    Close();
    // A name without a directory would make dlopen search the library path instead.
    const std::string path = file.find('/') == std::string::npos ? "./" + file : file;
    // Only a regular file: a FIFO would block the checks and the loader, a device never ends.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? "is a directory" : "is not a regular file";
        return false;
    }
    if (const auto problem = IncompleteElfImage(path)) {
        error = "not a complete shared object: " + *problem;
        return false;
    }
    const FileIdentity identity{status.st_dev, status.st_ino, status.st_size, status.st_ctim};
    if (const auto problem = trials_.ProblemOf(path, identity)) {
        error = *problem;
        return false;
    }
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = dlerror();
        error = message != nullptr ? message : "cannot be loaded";
        return false;
    }
    dlerror();
    void* symbol = dlsym(handle, kModuleEntryName);
    if (symbol == nullptr) {
        error = std::string("has no entry ") + kModuleEntryName;
        dlclose(handle);
        return false;
    }
    handle_ = handle;
    entry_ = reinterpret_cast<ModuleEntry>(symbol);
    return true;
}

void ModuleLibrary::Close() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
    entry_ = nullptr;
}

}  // namespace host
