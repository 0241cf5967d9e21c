// DOS file names: which bytes a name may hold, the 8.3 form with its two blank-padded fields,
// and DOS upper-casing (a to z only).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

namespace detail {

// Which bytes a name may hold, one entry per byte: every path and every find judges its names
// byte by byte, so this is a table rather than a search of the forbidden ones.
constexpr std::array<bool, 256> MakeNameCharacterTable() {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 256; ++c) table[static_cast<std::size_t>(c)] = true;
    constexpr std::string_view kForbidden = " \"*+,./:;<=>?[\\]|";
    for (const char c : kForbidden) table[static_cast<unsigned char>(c)] = false;
    return table;
}

inline constexpr std::array<bool, 256> kNameCharacters = MakeNameCharacterTable();

}  // namespace detail

// True for a byte that DOS allows in a file name: no control character (below 20h), no blank
// and none of "*+,/:;<=>?[\]| and the dot (which separates the fields). Bytes 80h-FFh are
// allowed.
inline bool IsNameCharacter(unsigned char c) { return detail::kNameCharacters[c]; }

// DOS upper-casing: a to z become A to Z, every other byte stays as it is.
inline char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperAscii(std::string_view text);
// The same into out, whose room is reused from call to call.
void UpperAsciiInto(std::string_view text, std::string& out);

// An 8.3 name as a DOS directory entry holds it: an 8-byte name field and a 3-byte extension
// field, upper case, padded with blanks.
struct ShortName {
    std::array<char, 8> name;
    std::array<char, 3> extension;
    bool operator==(const ShortName&) const = default;
};

// Splits a host name that fits 8.3 (1-8 name characters, optionally a dot and 1-3 extension
// characters, all of them name characters) into upper-cased fields. Returns nothing when the
// name does not fit.
std::optional<ShortName> SplitShortName(std::string_view hostName);

// The name as find reports it: "NAME.EXT", or "NAME" without an extension.
std::string ShortNameText(const ShortName& name);
// Of a host name that fits 8.3 this is UpperAscii(hostName), and so is it of every other case
// of that name (which fits too): the find, whose searches hold only names that fit, shows
// each by upper-casing it.

// True when text can name a file on this machine: not empty, name characters only and at most
// one dot. Longer names than 8.3 are allowed (they are used as given, never cut).
bool IsValidFileName(std::string_view text);

}  // namespace dos
