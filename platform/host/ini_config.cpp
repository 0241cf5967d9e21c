/*
 * Turns INI text into a two-level map of upper-cased names and looks values up in it. ParseIni
 * walks the text line by line, remembers the current section and stores each pair through Set; the
 * first bad line ends it, and the pairs read so far are discarded. Set and Find fold names the
 * same way, which is what makes lookups ignore case.
 */
#include "platform/host/ini_config.h"

namespace host {

namespace {

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

// The view points into the stored string, so it is valid only until that key is set again or the
// configuration goes away.
std::optional<std::string_view> IniConfig::Find(std::string_view section,
                                                std::string_view key) const {
    const auto s = sections_.find(UpperAscii(section));
    if (s == sections_.end()) return std::nullopt;
    const auto k = s->second.find(UpperAscii(key));
    if (k == s->second.end()) return std::nullopt;
    return std::string_view(k->second);
}

void IniConfig::Set(std::string_view section, std::string_view key, std::string value) {
    sections_[UpperAscii(section)][UpperAscii(key)] = std::move(value);
}

platform::Result<IniConfig, IniError> ParseIni(std::string_view text) {
    // A UTF-8 byte-order mark, as many editors write one, is no part of the first line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    IniConfig config;
    std::string section;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++lineNumber;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(start, end - start);
        // After a last line without '\n' this passes size() and ends the loop; a final '\n' adds
        // no extra line.
        start = end + 1;
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        if (raw.find('\0') != std::string_view::npos) {
            return IniError{lineNumber, "holds a NUL byte"};
        }
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // A lone "[" fails this test too, so size() - 2 below cannot wrap around.
            if (line.back() != ']') return IniError{lineNumber, "section line without a closing ]"};
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            if (name.empty()) return IniError{lineNumber, "section without a name"};
            section = std::string(name);
            continue;
        }
        // The first '=' splits, so "a = b=c" gives a the value "b=c". A ';' after a value does not
        // start a comment but belongs to the value.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            return IniError{lineNumber, "neither a section, a key = value line nor a comment"};
        }
        const std::string_view key = Trim(line.substr(0, equals));
        if (key.empty()) return IniError{lineNumber, "key = value line without a key"};
        std::string_view value = Trim(line.substr(equals + 1));
        if (value.starts_with('"')) {
            // The size test catches a single quote character, which both starts and ends the
            // value. Quotes further inside are kept as they are.
            if (value.size() < 2 || !value.ends_with('"')) {
                return IniError{lineNumber, "quoted value without a closing quote"};
            }
            value = value.substr(1, value.size() - 2);
        }
        config.Set(section, key, std::string(value));
    }
    return config;
}

}  // namespace host
