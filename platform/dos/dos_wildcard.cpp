#include "dos_wildcard.h"

namespace dos {

namespace {

// Fills one field from its part of the pattern; false when a character is not allowed or the
// part is longer than the field.
template <std::size_t N>
bool FillPatternField(std::array<char, N>& field, std::string_view part) {
    field.fill(' ');
    std::size_t i = 0;
    for (char c : part) {
        if (c == '*') {
            for (; i < N; ++i) field[i] = '?';
            return true;
        }
        if (c != '?' && !IsNameCharacter(static_cast<unsigned char>(c))) return false;
        if (i == N) return false;
        field[i++] = UpperAscii(c);
    }
    return true;
}

template <std::size_t N>
bool FieldMatches(const std::array<char, N>& pattern, const std::array<char, N>& name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<PatternFields> ParsePattern(std::string_view pattern) {
    if (pattern.empty()) return std::nullopt;
    const auto dot = pattern.find('.');
    if (dot != std::string_view::npos && pattern.find('.', dot + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view base = pattern.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
    PatternFields out{};
    if (!FillPatternField(out.name, base) || !FillPatternField(out.extension, extension)) {
        return std::nullopt;
    }
    return out;
}

bool HasWildcards(std::string_view text) {
    // A search for each (find_first_of would ask a memchr of the set for every byte).
    return text.find('?') != std::string_view::npos || text.find('*') != std::string_view::npos;
}

bool MatchesPattern(const PatternFields& pattern, const ShortName& name) {
    return FieldMatches(pattern.name, name.name) && FieldMatches(pattern.extension, name.extension);
}

}  // namespace dos
