#include "dos_path.h"

#include <algorithm>

#include "dos_short_name.h"

namespace dos {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string_view WithoutTrailingBlanks(std::string_view field) {
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    return field;
}

// DOS keeps a name's two fields blank-padded to 8 and 3 characters, and its name handling
// drops the blanks at the end of each field: "P1 " is "P1", "P1 .TXT " is "P1.TXT". A blank at
// the start or inside a field stays, and the name is refused later for it.
std::string WithoutFieldPadding(std::string_view component) {
    // Most components hold no blank at all, and so no padding to drop.
    if (component.find(' ') == std::string_view::npos) return std::string(component);
    const auto dot = component.find('.');
    std::string out(WithoutTrailingBlanks(component.substr(0, dot)));
    if (dot != std::string_view::npos) {
        out += '.';
        out += WithoutTrailingBlanks(component.substr(dot + 1));
    }
    // Blanks never turn a name into "." or "..".
    if ((out == "." || out == "..") && out.size() != component.size()) return std::string(component);
    return out;
}

}  // namespace

DosPath SplitDosPath(std::string_view text) {
    DosPath out;
    if (text.size() >= 2 && text[1] == ':' && IsAsciiLetter(text[0])) {
        out.drive = UpperAscii(text[0]);
        text.remove_prefix(2);
    }
    if (!text.empty() && IsSeparator(text.front())) {
        out.rooted = true;
        text.remove_prefix(1);
    }
    for (;;) {
        // A plain scan: find_first_of would search the set of separators once per byte.
        const auto separator = static_cast<std::size_t>(
            std::find_if(text.begin(), text.end(), IsSeparator) - text.begin());
        if (separator == text.size()) break;
        out.directories.push_back(WithoutFieldPadding(text.substr(0, separator)));
        text.remove_prefix(separator + 1);
    }
    out.last = WithoutFieldPadding(text);
    return out;
}

std::string DosDirectoryText(std::string_view name) {
    // A plain scan from the end: find_last_of would search the set of separators once per byte.
    for (std::size_t end = name.size(); end > 0; --end) {
        if (IsSeparator(name[end - 1])) return std::string(name.substr(0, end));
    }
    const bool drive = name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0]);
    return drive ? std::string(name.substr(0, 2)) : std::string();
}

std::optional<DosPath> SplitDosPathUnder(std::string_view base, std::string_view name) {
    if (base.empty()) return std::nullopt;
    std::string prefix(base);
    if (prefix.back() != '/') prefix += '/';
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    // What follows the base is a DOS name relative to it: never a drive, never rooted.
    DosPath out = SplitDosPath(std::string("X\\").append(rest));
    out.directories.erase(out.directories.begin());
    out.hostBase = std::move(prefix);
    return out;
}

}  // namespace dos
