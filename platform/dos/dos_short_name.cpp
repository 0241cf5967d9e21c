/*
 * Converts host names to blank-padded 8.3 fields and back to text, and checks longer names against
 * the same byte table. Splitting tests both parts before filling either field, so a name that does
 * not fit yields no partial result. No state is kept between calls.
 */
#include "dos_short_name.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace dos {

std::string UpperAscii(std::string_view text) {
    std::string out;
    UpperAsciiInto(text, out);
    return out;
}

void UpperAsciiInto(std::string_view text, std::string& out) {
    // Sized first because the loop writes through a bare pointer; text must not view out, whose
    // storage may move here.
    out.resize(text.size());
    char* to = out.data();
    for (const char c : text) *to++ = UpperAscii(c);
}

namespace {

bool AllNameCharacters(std::string_view text) {
    // The cast keeps bytes from 80h up from becoming negative indexes where char is signed. Empty
    // text passes, so SplitShortName tests for that itself.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return detail::kNameCharacters[static_cast<unsigned char>(c)]; });
}

template <std::size_t N>
void FillField(std::array<char, N>& field, std::string_view text) {
    field.fill(' ');
    for (std::size_t i = 0; i < text.size() && i < N; ++i) field[i] = UpperAscii(text[i]);
}

}  // namespace

std::optional<ShortName> SplitShortName(std::string_view hostName) {
    const auto dot = hostName.find('.');
    const std::string_view base = hostName.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : hostName.substr(dot + 1);
    if (base.empty() || base.size() > 8 || !AllNameCharacters(base)) return std::nullopt;
    // "A." fails for its empty extension, and "A.B.C" because "B.C" still holds a dot, which is no
    // name character.
    if (dot != std::string_view::npos &&
        (extension.empty() || extension.size() > 3 || !AllNameCharacters(extension))) {
        return std::nullopt;
    }
    ShortName out{};
    FillField(out.name, base);
    FillField(out.extension, extension);
    return out;
}

std::string ShortNameText(const ShortName& name) {
    // Each field without its padding blanks, joined in one string (a find makes one per entry).
    std::size_t nameLength = name.name.size();
    while (nameLength > 0 && name.name[nameLength - 1] == ' ') --nameLength;
    std::size_t extensionLength = name.extension.size();
    while (extensionLength > 0 && name.extension[extensionLength - 1] == ' ') --extensionLength;
    std::string out(name.name.data(), nameLength);
    if (extensionLength > 0) {
        out += '.';
        out.append(name.extension.data(), extensionLength);
    }
    return out;
}

bool IsValidFileName(std::string_view text) {
    if (text.empty()) return false;
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) return AllNameCharacters(text);
    if (text.find('.', dot + 1) != std::string_view::npos) return false;
    // Either side of the dot may be empty: ".profile" passes here, though SplitShortName refuses
    // it.
    return AllNameCharacters(text.substr(0, dot)) && AllNameCharacters(text.substr(dot + 1));
}

}  // namespace dos
