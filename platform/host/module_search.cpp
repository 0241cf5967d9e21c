/*
 * Turns a bare module name into a path under a directory worked out from the running program's
 * location, probing for regular files.
 */
#include "platform/host/module_search.h"

#include <system_error>

#ifndef BBSHOST_MODULE_DIR_FROM_BIN
#define BBSHOST_MODULE_DIR_FROM_BIN "../lib/semaphore-tools"
#endif

namespace host {

namespace {

bool IsFile(const std::filesystem::path& path) {
    std::error_code ec;
    // With ec, a path that cannot be examined yields false instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string FindModuleFile(const std::string& given, const std::filesystem::path& moduleDir) {
    if (given.find('/') != std::string::npos || given.empty() || moduleDir.empty()) return given;
    const std::filesystem::path installed = moduleDir / given;
    if (IsFile(installed)) return installed.string();
    // "chat" may become "chat.so", but "chat.v2" already has an extension and gets no suffix.
    if (!std::filesystem::path(given).has_extension()) {
        std::filesystem::path withSuffix = installed;
        withSuffix += ".so";
        if (IsFile(withSuffix)) return withSuffix.string();
    }
    return installed.string();
}

std::filesystem::path InstalledModuleDirectory() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // Folds ".." as text, without touching the disk: /opt/bin/bbshost gives
    // /opt/lib/semaphore-tools by default.
    return (self.parent_path() / BBSHOST_MODULE_DIR_FROM_BIN).lexically_normal();
}

}  // namespace host
