// The host's configuration file: INI text read once at start-up.
//
//   [SECTION]        a section; a module reads the section named by the argv[0] it passes
//   key = value      a value, trimmed of surrounding blanks; "quoted" keeps blanks inside
//   ; or # ...       a comment line
//                    blank lines
//
// Section and key names compare without regard to case. Keys before the first section belong to
// the unnamed section. A later line for the same key replaces the earlier value. Anything else
// (a line without '=', an empty key or section name, an unclosed quote, a NUL byte) makes the
// whole file invalid. A UTF-8 byte-order mark at the very start of the text is skipped; one
// anywhere else is part of its line like any other bytes.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace host {

class IniConfig {
public:
    // The value of key in section, or nothing when either is absent.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    void Set(std::string_view section, std::string_view key, std::string value);

private:
    // Keyed by upper-cased section, then upper-cased key.
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

struct IniError {
    std::size_t line;  // 1-based
    std::string problem;
};

// Parses the text of a configuration file. Returns the configuration, or the first bad line.
platform::Result<IniConfig, IniError> ParseIni(std::string_view text);

}  // namespace host
