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
      entry_(std::exchange(other.entry_, nullptr)) {}

ModuleLibrary& ModuleLibrary::operator=(ModuleLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        entry_ = std::exchange(other.entry_, nullptr);
    }
    return *this;
}

Result<void> ModuleLibrary::Open(const std::string& file) {
    Close();
    // A name without a directory would make dlopen search the library path, and "./" in front
    // would take it from wherever the program was started: neither is the module asked for.
    if (file.find('/') == std::string::npos) {
        return Problem{0, "a module is named by a path (a name with a '/')"};
    }
    const std::string& path = file;
    // Only a regular file: a FIFO would block the checks and the loader, a device never ends.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return Problem{0, std::strerror(errno)};
    if (!S_ISREG(status.st_mode)) {
        return Problem{0, S_ISDIR(status.st_mode) ? "is a directory" : "is not a regular file"};
    }
    if (auto image = CheckElfImage(path); !image) return std::move(image).Error();
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = dlerror();
        return Problem{0, message != nullptr ? message : "cannot be loaded"};
    }
    dlerror();
    void* symbol = dlsym(handle, kModuleEntryName);
    if (symbol == nullptr) {
        dlclose(handle);
        return Problem{0, std::string("has no entry ") + kModuleEntryName};
    }
    handle_ = handle;
    entry_ = reinterpret_cast<ModuleEntry>(symbol);
    return Done();
}

void ModuleLibrary::Close() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
    entry_ = nullptr;
}

}  // namespace host
