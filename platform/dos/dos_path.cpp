#include "dos_path.h"

#include "dos_short_name.h"

namespace dos {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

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
        const auto separator = text.find_first_of("\\/");
        if (separator == std::string_view::npos) break;
        out.directories.emplace_back(text.substr(0, separator));
        text.remove_prefix(separator + 1);
    }
    out.last = std::string(text);
    return out;
}

}  // namespace dos
