// Where a DOS name led on the host, as a host path: the value that the host calls take.
#include "dos_resolved_name.h"

namespace dos {

std::string JoinHostPath(const std::string& directory, std::string_view name) {
    std::string out = directory;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string ResolvedName::HostPath() const {
    return hostName.empty() ? directory : JoinHostPath(directory, hostName);
}

const std::string& ResolvedName::HostPathIn(std::string& buffer) const {
    buffer.assign(directory);
    if (!hostName.empty()) {
        if (buffer.empty() || buffer.back() != '/') buffer += '/';
        buffer += hostName;
    }
    return buffer;
}

std::string ResolvedName::RelativeToBase() const {
    const std::string full = HostPath();
    const std::string& from = Base();
    if (full == from) return ".";
    const std::size_t skip = from.size() + (from.back() == '/' ? 0 : 1);
    return skip < full.size() ? full.substr(skip) : ".";
}

}  // namespace dos
