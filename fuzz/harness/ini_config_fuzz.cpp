// The host's configuration reader over any text. A refusal names a line of the text; an
// accepted text holds no NUL byte, and every "key = value" line of it can be read back (the
// last line for a key in a section wins, so only a key's last line is checked).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness/fuzz_check.h"
#include "fuzz/harness/fuzz_entries.h"
#include "platform/host/ini_config.h"

namespace fuzz {

int FuzzIniConfig(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = host::ParseIni(text);
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (!result) {
        FUZZ_CHECK(result.Error().line >= 1 && result.Error().line <= lines);
        FUZZ_CHECK(!result.Error().problem.empty());
        return 0;
    }
    FUZZ_CHECK(text.find('\0') == std::string_view::npos);
    const auto& config = result.Value();
    // Every key named on an accepted line is found in the section it stands in.
    std::string section;
    // A UTF-8 byte-order mark at the very start is no part of the first line.
    std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        if (line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            std::string_view name = line.substr(1, line.size() - 2);
            name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
            section = std::string(name);
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
        if (key.empty()) continue;
        FUZZ_CHECK(config.Find(section, key).has_value());
    }
    return 0;
}

}  // namespace fuzz
