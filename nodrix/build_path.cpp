#include "nodrix/build_path.h"

#include <cstdint>

#include "platform/host/module/host_services.h"

namespace {

char pathBuffer[kPathBufferSize];

}  // namespace

const char* BuildPath(const char* directory, const char* name) {
    // Measured before anything is copied: a path cut short could be another file's name.
    const std::uint32_t length =
        static_cast<std::uint32_t>(HostTextLength(directory)) + HostTextLength(name);
    if (length > kPathBufferSize - 1) {
        pathBuffer[0] = '\0';
        return nullptr;
    }
    HostCopyText(pathBuffer, directory);
    HostAppendText(pathBuffer, name);
    return pathBuffer;
}
