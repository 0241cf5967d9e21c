// DOS search patterns: the final component of a find, split into the 8-byte name field and the
// 3-byte extension field, and matched against 8.3 names.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "dos_short_name.h"

namespace dos {

// A pattern as DOS keeps it: upper case, blank-padded, '?' for any character.
struct PatternFields {
    std::array<char, 8> name;
    std::array<char, 3> extension;
};

// Parses a pattern. '*' fills the rest of its field with '?' and the characters after it in
// that field are ignored; a trailing dot or no dot leaves the extension blank, so "*" matches
// only names without an extension and "*.*" matches every name. Returns nothing for an empty
// pattern, a byte that DOS forbids in names, more than one dot, or a field that is too long
// without a '*' (a pattern is never cut short).
std::optional<PatternFields> ParsePattern(std::string_view pattern);

// True when text holds '?' or '*'.
bool HasWildcards(std::string_view text);

// True when name matches: each '?' matches any character or the blank padding, every other
// character matches itself.
bool MatchesPattern(const PatternFields& pattern, const ShortName& name);

}  // namespace dos
